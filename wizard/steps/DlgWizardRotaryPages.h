/*
 * Declares the pages for jobs on a rotation axis, each owning the state object that its handlers
 * fill, run and show. The state lives as long as its page, so entries last while the user moves
 * between pages.
 */
#pragma once

#include "wizard/steps/DlgWizardSheet.h"
#include "wizard/steps/WizardRotaryStates.h"

// The pages of the step-by-step wizard's jobs on a rotation axis.
namespace kx {

class CDlgWizardPageRotationAxis : public CKXWizardPage {
public:
    explicit CDlgWizardPageRotationAxis(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;

private:
    WizardRotationAxisState m_state;
};

// Has no Next handler: the checkbox is applied in OnKillActive.
class CDlgWizardPageAdjustAxis : public CKXWizardPage {
public:
    explicit CDlgWizardPageAdjustAxis(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    WizardAdjustAxisState m_state;
};

class CDlgWizardPageBottom : public CKXWizardPage {
public:
    explicit CDlgWizardPageBottom(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    void OnCancel() override;

protected:
    void OnInitDialog() override;

private:
    // Only copies controls to the state. Read also runs the state's own Read and redraws, and
    // Write copies the other way.
    void ReadControls();
    void Read();
    void Write();
    WizardBottomState m_state;
};

class CDlgWizardPageSetSides : public CKXWizardPage {
public:
    explicit CDlgWizardPageSetSides(CDlgWizardSheet& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;

private:
    WizardSetSidesState m_state;
};

} // namespace kx
