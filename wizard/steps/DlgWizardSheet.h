#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/xrc/xmlres.h>

#include "common/wx/KXPropertySheet.h"
#include "wizard/steps/WizardPageStates.h"
#include "wizard/steps/WizardSequence.h"

// The step-by-step wizard: a modal sheet in wizard mode whose pages run the
// steps of a job on the project at once.
namespace kx {

class CDlgWizardSheet;
class CDlgWizardPageSegment;
class CDlgWizardPageWriteNC;
class CDlgWizardPageDimensions;
class Operation;

// The base of every wizard page: its template and help topic, the picture
// strip, the hint line and the helpers the pages share.
class CKXWizardPage : public CKXPropertyPage {
public:
    CKXWizardPage(CDlgWizardSheet& sheet, const char* templateName, int templateId);

    int GetTemplateId() const { return m_templateId; }
    // Where the page stands in its job, shown by the dots of its strip.
    void SetStep(const WizardStep& step) { m_step = step; }
    CDlgWizardSheet& GetParentSheet() const { return m_sheet; }
    CProject& GetProject() const;
    WizardSheetState& Shared() const;

    void SetWizardButtons(unsigned flags);
    std::int64_t SendToMainWindow(std::uint32_t message, std::uint64_t wParam = 0);
    void RedrawViews();
    int GetActiveView();
    // TRUE hides a shown geometry-information window, FALSE shows a hidden one.
    void SetGeometryInfoHidden(bool hide);
    // The keyboard focus to a control once the page is active.
    void FocusLater(const char* control);
    // The last 3D operation of the default part.
    static Operation* GetDefaultOperation3D();

protected:
    virtual void OnInitDialog() {}
    template <class T>
    T* Control(const char* name) const
    {
        return dynamic_cast<T*>(FindWindow(XRCID(name)));
    }
    void OnClick(const char* name, std::function<void()> handler);
    // Runs a step of the kernel: one that throws is reported and false.
    bool Step(const std::function<void()>& step);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);

    CDlgWizardSheet& m_sheet;
    int m_templateId;
    WizardStep m_step;
};

class CDlgWizardSheet : public CKXPropertySheet {
public:
    // The Welcome page alone until its Next appends the job's pages.
    CDlgWizardSheet(CProject& project, bool newProject, const IWizardList& scripts = NoScriptWizards());
    ~CDlgWizardSheet() override;

    CProject& GetProject() const { return m_project; }
    WizardSheetState& Shared() { return m_shared; }
    bool IsNewProject() const { return m_newProject; }
    const IWizardList& Scripts() const { return m_scripts; }
    int GetWizardType() const { return m_shared.type; }
    int GetScriptWizardIndex() const { return m_shared.scriptIndex; }

    // Appends the pages of type; the script wizard's index is kept.
    void AddPagesForType(int type, int scriptIndex);
    CDlgWizardPageSegment* SegmentPage() const { return m_segment; }
    // The pages of a two-sided job whose results later pages read.
    CDlgWizardPageWriteNC* WriteNCPage(bool secondSide) const { return secondSide ? m_writeNCSecond : m_writeNC; }
    CDlgWizardPageDimensions* DimensionsPage() const { return m_dimensions; }

    // Runs the sheet at (0, a quarter of the screen height).
    int DoModal();

private:
    void OnHelp(wxCommandEvent& event);

    CProject& m_project;
    bool m_newProject;
    const IWizardList& m_scripts;
    WizardSheetState m_shared;
    CDlgWizardPageSegment* m_segment = nullptr;
    CDlgWizardPageWriteNC* m_writeNC = nullptr;
    CDlgWizardPageWriteNC* m_writeNCSecond = nullptr;
    CDlgWizardPageDimensions* m_dimensions = nullptr;
};

} // namespace kx
