#pragma once

#include "wizard/steps/DlgWizardSheet.h"
#include "wizard/steps/WizardTwoSidedStates.h"

// The pages of the step-by-step wizard's two-sided job.
namespace kx {

class CDlgWizardPageBridges : public CKXWizardPage {
public:
    explicit CDlgWizardPageBridges(CDlgWizardSheet& sheet);
    int OnWizardBack() override;
    int OnWizardNext() override;

protected:
    void OnInitDialog() override;

private:
    WizardBridgesState m_state;
};

class CDlgWizardPageDimensions : public CKXWizardPage {
public:
    explicit CDlgWizardPageDimensions(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;
    // The back reference plane's Y, mm, once Next has set the block.
    double GetReferenceY() const { return m_state.referenceY; }

protected:
    void OnInitDialog() override;

private:
    void ReadMaterial();
    WizardDimensionsState m_state;
};

class CDlgWizardPageSecondPart : public CKXWizardPage {
public:
    explicit CDlgWizardPageSecondPart(CDlgWizardSheet& sheet);
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    WizardSecondPartState m_state;
};

class CDlgWizardPageTwoSidedDone : public CKXWizardPage {
public:
    explicit CDlgWizardPageTwoSidedDone(CDlgWizardSheet& sheet);
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    // The NC files the two WriteNC pages wrote (empty: not written).
    std::string FirstFile() const;
    std::string SecondFile() const;

    WizardTwoSidedDoneState m_state;
};

} // namespace kx
