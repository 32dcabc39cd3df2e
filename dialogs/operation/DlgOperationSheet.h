#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <wx/xrc/xmlres.h>

#include "common/wx/KXPropertySheet.h"
#include "dialogs/operation/OperationSheetState.h"

class wxButton;
class wxCommandEvent;
class wxInitDialogEvent;

// The sheet in which the user edits one 3D operation, the base of its
// pages, and the small data-exchange helpers the parameter dialogs share.
namespace kx {

class CDlgOperationSheet;
class COperation5thAxisPage;
class COperationAdvancedPage;
class COperationBordersPage;
class Cutter;
class COperationGeneralPage;
class COperationMovementPage;
class COperationRoughingPage;
class COperationSegmentPage;
class COperationSimulationPage;
class COperationStrategyPage;
class CProject;
class Operation;

// Takes the values of dialog's controls (the data exchange towards the
// values); its result.
bool UpdateDataHandler(wxWindow& dialog);
// Takes the values of the controls and shows them again at once, so that
// values and enable rules computed on the way are shown; the result of
// showing them.
bool UpdateControls(wxWindow& dialog);

// What the operation sheets do as they open and close: the stored start
// position is taken (unless unset), every page's window is made once, so
// that each is applied, with startPage shown at the end; the position the
// sheet is left at becomes the start position.
void OpenAtStartPosition(CKXPropertySheet& sheet, std::size_t startPage);
void StoreStartPosition(const CKXPropertySheet& sheet);
// What an operation sheet's page does once it has applied: when it is the
// last page, the geometry information of project (when there is one) and
// the window behind the sheet show the new values at once.
void ShowAppliedValues(const CKXPropertyPage& page, const CKXPropertySheet& sheet, CProject* project);
// The cutters of the kernel's cutter library in library order, and its
// default: what the General pages' defaults choose from.
std::vector<Cutter*> LibraryCutters();
Cutter* LibraryDefaultCutter();

class CDlgOperationPageBase : public CKXPropertyPage {
public:
    CDlgOperationPageBase(const wxString& templateName, unsigned captionId, int templateId, CDlgOperationSheet& sheet);

    int TemplateId() const { return m_templateId; }

    // The page's values to its defaults (the controls not yet).
    virtual void SetPageDefaults() = 0;
    // The page's checks: the first failure warns, false.
    virtual bool ValidatePage() = 0;
    // Exchanges the page's values with its controls: save takes them from
    // the controls. False when a control holds no value of its kind.
    virtual bool UpdateData(bool save) = 0;

    bool TransferDataToWindow() override { return UpdateData(false); }
    bool TransferDataFromWindow() override { return UpdateData(true); }
    // Suspends the drawing and calculation of operations until the sheet
    // ends; the last page has the views drawn again.
    bool OnApply() override;

protected:
    // What every page's apply ends with: the last page has the geometry
    // information and the views brought up to date.
    bool FinishApply();
    // The page's window exists: fill its controls. Once, before it shows.
    virtual void OnInitDialog();

    CDlgOperationSheet& Sheet() const { return m_sheet; }
    OperationSheetState& State() const;
    const DisplayUnits& Units() const;
    // A control of the page by its template name.
    template <class T>
    T* Control(const char* name) const;
    void SetUnitLabels(std::initializer_list<const char*> names);

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnEdit(wxCommandEvent& event);

    int m_templateId;
    CDlgOperationSheet& m_sheet;
};

class CDlgOperationSheet : public CKXPropertySheet {
public:
    // project: the project object of operation, null for the default
    // operation (defaults set).
    CDlgOperationSheet(Operation& operation, CProject* project, bool defaults, std::size_t startPage,
                       wxWindow* parent);
    ~CDlgOperationSheet() override;

    OperationSheetState& State() const { return *m_state; }
    CProject* Project() const { return m_project; }
    COperationGeneralPage* GeneralPage() const { return m_general; }
    COperationStrategyPage* StrategyPage() const { return m_strategy; }
    COperationRoughingPage* RoughingPage() const { return m_roughing; }
    COperationSegmentPage* SegmentPage() const { return m_segment; }
    COperationBordersPage* BordersPage() const { return m_borders; }
    COperationMovementPage* MovementPage() const { return m_movement; }
    COperationAdvancedPage* AdvancedPage() const { return m_advanced; }
    COperationSimulationPage* SimulationPage() const { return m_simulation; }
    COperation5thAxisPage* FifthAxisPage() const { return m_fifthAxis; }
    CDlgOperationPageBase* PageAt(std::size_t index) const;

    // The caption follows the operation's name as typed.
    virtual void UpdateTitle(const std::string& name);
    // The General page rebuilds its precision lists.
    virtual void RefreshPrecisionLists();
    // An edit on any page: "Apply to chain" comes on.
    void EnableApplyToChain();
    void DisableApplyToChain();
    // Another cutter or precision: the layer of the cutting length and the
    // borders follow.
    void CutterOrPrecisionChanged();
    // Another strategy: the borders and the meander rule follow.
    void StrategyChanged(bool meanderChanged);

protected:
    // A sheet without pages or state: the derived sheet attaches the state
    // its pages share, then adds its pages.
    CDlgOperationSheet(const wxString& caption, CProject* project, std::size_t startPage, wxWindow* parent);
    void AttachState(OperationSheetState& state) { m_state = &state; }
    // Makes the pages after general (Strategy to 5th axis) and adds general
    // and those among them whose template ids shown lists; the others are
    // kept, never shown.
    void AddOperationPages(CDlgOperationPageBase& general, const std::vector<int>& shown);
    CDlgOperationPageBase* ActivePage() const;
    // The button left in the button row by its kind.
    virtual OperationSheetState::ExtraButton ExtraKind() const;
    // The help topic of the page shown.
    virtual int HelpTopic() const;

    COperationGeneralPage* m_general = nullptr;
    COperationStrategyPage* m_strategy = nullptr;
    COperationRoughingPage* m_roughing = nullptr;
    COperationSegmentPage* m_segment = nullptr;
    COperationBordersPage* m_borders = nullptr;
    COperationMovementPage* m_movement = nullptr;
    COperationAdvancedPage* m_advanced = nullptr;
    COperationSimulationPage* m_simulation = nullptr;
    COperation5thAxisPage* m_fifthAxis = nullptr;

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    // The Help button and the button ExtraKind asks for.
    void AddExtraButton();
    void OnHelp(wxCommandEvent& event);
    void OnRestoreDefaults(wxCommandEvent& event);
    void OnApplyToChain(wxCommandEvent& event);

    std::unique_ptr<OperationSheetState> m_ownState;
    OperationSheetState* m_state = nullptr;
    CProject* m_project;
    std::size_t m_startPage;
    // The suspension of drawing and calculation as the sheet found it: a
    // sheet opened over another leaves the other's in force.
    int m_suspendedAtOpen;
    // The pages the part's machining type leaves out: never shown, never
    // applied, deleted with the sheet.
    std::vector<std::unique_ptr<CDlgOperationPageBase>> m_unused;
    wxButton* m_extra = nullptr;
};

template <class T>
T* CDlgOperationPageBase::Control(const char* name) const
{
    return dynamic_cast<T*>(FindWindow(wxXmlResource::GetXRCID(name)));
}

} // namespace kx
