/*
 * Declares the wizard pages that add or remove 2D operations, load and scale an outline, set the
 * pen depth, choose a cutter, calculate and write the NC program. The pages hold their state
 * objects by value, so what was entered or done lasts as long as the page object. The sheet passed
 * to the constructors supplies the project, and for some pages the shared wizard data.
 */
#pragma once

#include "wizard/steps/DlgWizardPages.h"
#include "wizard/steps/Wizard2DStates.h"

// The pages of the step-by-step wizard's basic 2D job.
namespace kx {

// 2DAdd and 2DRemove: one button that runs the page's step.
class CDlgWizardPage2DStep : public CKXWizardPage {
public:
    void OnSetActive() override;

protected:
    CDlgWizardPage2DStep(CDlgWizardSheet& sheet, const char* templateName, int templateId, const char* button,
                         Wizard2DStepState::Step step);
    void OnInitDialog() override;

private:
    // Keeps the pointer and no copy of the name, so it must outlive the page. The string literals
    // passed by both derived classes do.
    const char* m_button;
    Wizard2DStepState m_state;
};

class CDlgWizardPage2DAdd : public CDlgWizardPage2DStep {
public:
    explicit CDlgWizardPage2DAdd(CDlgWizardSheet& sheet);
};

class CDlgWizardPage2DRemove : public CDlgWizardPage2DStep {
public:
    explicit CDlgWizardPage2DRemove(CDlgWizardSheet& sheet);
};

class CDlgWizardPage2DLoadGeom : public CKXWizardPage {
public:
    explicit CDlgWizardPage2DLoadGeom(CDlgWizardSheet& sheet);
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    Wizard2DLoadGeomState m_state;
};

// The Scale page with two fields, setting the outline's scale.
class CDlgWizardPageScale2D : public CDlgWizardPageScale {
public:
    explicit CDlgWizardPageScale2D(CDlgWizardSheet& sheet);
    bool OnKillActive() override;

protected:
    void OnInitDialog() override;
    bool FollowTyped() override;

private:
    // Used together with the inherited m_state, which holds the typed factors and is passed to it
    // on each call.
    Wizard2DScaleState m_scale2D;
};

class CDlgWizardPage2DSetZDepth : public CKXWizardPage {
public:
    explicit CDlgWizardPage2DSetZDepth(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    // Returns 0 to go on, or -1 to stay when the level is refused.
    int OnWizardNext() override;

protected:
    void OnInitDialog() override;

private:
    Wizard2DPenDownState m_state;
};

class CDlgWizardPage2DCutter : public CKXWizardPage {
public:
    explicit CDlgWizardPage2DCutter(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    bool OnKillActive() override;

protected:
    void OnInitDialog() override;

private:
    // Its cutter index follows the list as soon as the user chooses.
    Wizard2DCutterState m_state;
};

class CDlgWizardPage2DCalculate : public CKXWizardPage {
public:
    explicit CDlgWizardPage2DCalculate(CDlgWizardSheet& sheet);
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    Wizard2DCalculateState m_state;
};

class CDlgWizardPage2DWriteNC : public CKXWizardPage {
public:
    explicit CDlgWizardPage2DWriteNC(CDlgWizardSheet& sheet);
    void OnSetActive() override;

protected:
    void OnInitDialog() override;

private:
    Wizard2DWriteNCState m_state;
};

} // namespace kx
