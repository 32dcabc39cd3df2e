#pragma once

#include "wizard/steps/DlgWizardSheet.h"

// The pages of the step-by-step wizard's basic 3D job.
namespace kx {

class CDlgWizardPageWelcome : public CKXWizardPage {
public:
    explicit CDlgWizardPageWelcome(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;
    void OnCancel() override;

protected:
    void OnInitDialog() override;

private:
    void Read();
    void Write();
    void UpdateButtons();
    WizardWelcomeState m_state;
};

class CDlgWizardPageLoadGeom : public CKXWizardPage {
public:
    explicit CDlgWizardPageLoadGeom(CDlgWizardSheet& sheet);
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    WizardLoadGeomState m_state;
};

class CDlgWizardPageSegment : public CKXWizardPage {
public:
    explicit CDlgWizardPageSegment(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    void OnCancel() override;
    WizardSegmentState& State() { return m_state; }

protected:
    void OnInitDialog() override;

private:
    void Read();
    void Write();
    WizardSegmentState m_state;
};

// Rotate and Scale share the placement rules.
class CDlgWizardPageRotate : public CKXWizardPage {
public:
    explicit CDlgWizardPageRotate(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    bool OnKillActive() override;
    void OnCancel() override;

protected:
    CDlgWizardPageRotate(CDlgWizardSheet& sheet, const char* name, int templateId, bool scale);
    void Read();
    void Write();
    // The Segment page of the basic wizard takes the placed part's box.
    // The segment and the tree's part state follow the part's new placement.
    void FollowPlacement();
    WizardPlacementState m_state;

private:
    bool m_scale;
};

class CDlgWizardPageScale : public CDlgWizardPageRotate {
public:
    explicit CDlgWizardPageScale(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;

protected:
    void OnInitDialog() override;
    // A factor typed: the part takes it at once when it can; true when it
    // did.
    virtual bool FollowTyped();
};

class CDlgWizardPageCutter : public CKXWizardPage {
public:
    explicit CDlgWizardPageCutter(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;

protected:
    void OnInitDialog() override;

private:
    void FillPrecision();
    WizardCutterState m_state;
};

class CDlgWizardPageCalculate : public CKXWizardPage {
public:
    CDlgWizardPageCalculate(CDlgWizardSheet& sheet, int kind);
    void OnSetActive() override;
    int OnWizardBack() override;

protected:
    void OnInitDialog() override;

private:
    void Calculate();
    WizardCalculateState m_state;
    int m_kind;
};

class CDlgWizardPageWriteNC : public CKXWizardPage {
public:
    CDlgWizardPageWriteNC(CDlgWizardSheet& sheet, int kind);
    void OnSetActive() override;
    const std::string& GetFirstFile() const { return m_state.firstFile; }
    const std::string& GetSecondFile() const { return m_state.secondFile; }

protected:
    void OnInitDialog() override;

private:
    WizardWriteNCState m_state;
};

} // namespace kx
