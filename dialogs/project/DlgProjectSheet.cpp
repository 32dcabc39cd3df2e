/*
 * Lets the user edit a project's geometry file, parts and operation chains on a property sheet of
 * two pages. Each page owns an editor that holds the working state; a handler passes the list
 * selection or control values to it, calls one of its operations and redraws the controls from
 * what the editor then holds. Controls are looked up on a page's init-dialog event, so the
 * pointers to them are null before that. The Chaining page reads its chains at that point but
 * shows them each time it becomes active. On apply the pages call their editor's Apply, the
 * General page only if its check passes.
 */
#include "dialogs/project/DlgProjectSheet.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "calc/CalculationDriver.h"
#include "common/Texts.h"
#include "common/wx/ImageButtonWithStyle.h"
#include "common/wx/LBEditorWnd.h"
#include "files/File_KxProject.h"
#include "kernel/KxKernelApp.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The first three are text ids for captions, the last two are help topics. 886 serves in both
// roles, so changing one of its constants does not call for changing the other.
constexpr unsigned kIdCaption = 161;
constexpr unsigned kIdChainingCaption = 162;
constexpr unsigned kIdGeneralCaption = 886;
constexpr int kHelpGeneral = 886;
constexpr int kHelpChaining = 887;

// Gives null both when the page has no control of that name and when the control is of another
// class, since a dynamic_cast of null is null. Callers test the result before use.
template <class T>
T* Control(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
}

void EnableControl(wxWindow* page, const char* name, bool enable)
{
    if (wxWindow* control = page->FindWindow(XRCID(name)))
        control->Enable(enable);
}

// The move buttons are image buttons in the places the template keeps
// for them.
void AttachMoveButtons(wxWindow* page)
{
    const std::pair<const char*, wxArtID> buttons[] = {{"IDC_MOVE_UP", wxART_GO_UP},
                                                       {"IDC_MOVE_DOWN", wxART_GO_DOWN}};
    for (const auto& [name, art] : buttons) {
        // The button takes the id made from its template name, which is the id that the pages'
        // Bind calls and EnableControl look for. It must be attached before the controls are first
        // enabled or disabled, or that state would miss it.
        auto* button = new CImageButtonWithStyle(page, XRCID(name), wxArtProvider::GetBitmap(art, wxART_BUTTON));
        wxXmlResource::Get()->AttachUnknownControl(name, button, page);
    }
}

// Fills list with one item per operation, the operation as item data, and
// selects selection.
void FillOperations(wxListBox* list, const std::vector<Operation_Base*>& operations, int selection)
{
    // The items carry plain pointers, which the list box does not delete. An index that does not
    // fit leaves the list without a selection: with 3 operations, 0 to 2 select an item, while -1
    // or 3 select none.
    list->Clear();
    for (Operation_Base* operation : operations)
        list->Append(wxString::FromUTF8(ProjectChainEditor::OperationText(*operation)), operation);
    if (selection >= 0 && selection < static_cast<int>(list->GetCount()))
        list->SetSelection(selection);
}

// The path is taken by value, so whatever the call does to it leaves the caller's text as it was.
std::string CompactedFor(wxWindow* page, const char* name, std::string path)
{
    SetCompactPathText(path, page, XRCID(name));
    return path;
}

} // namespace

// ---------------------------------------------------------------------------
// CDlgProjectPageBase

CDlgProjectPageBase::CDlgProjectPageBase(const wxString& templateName, unsigned captionId, KxProject& project,
                                         CProject* object, bool editingDefaults)
    : CKXPropertyPage(templateName, captionId), m_project(project), m_object(object), m_editingDefaults(editingDefaults)
{
}

// ---------------------------------------------------------------------------
// CDlgProject

CDlgProject::CDlgProject(KxProject& project, CProject* object, bool editingDefaults)
    : CDlgProjectPageBase(kTemplateName, kIdGeneralCaption, project, object, editingDefaults),
      m_editor(project, object, editingDefaults, ThePreferences() && ThePreferences()->IsInch())
{
    Bind(wxEVT_INIT_DIALOG, &CDlgProject::OnInitDialog, this);
}

CDlgProject::~CDlgProject()
{
    // The part and operation sheets open where this one was left.
    if (GetHandle() && ThePreferences()) {
        // Without a native window there is no position to keep. The window still exists at this
        // point, since the wxWindow base is destroyed only after this body has run.
        const wxPoint corner = GetScreenPosition();
        ThePreferences()->StoreDialogStartPosition(corner.x, corner.y);
    }
    // The views draw and calculate again after the sheet.
    CalculationSuspended = false;
}

void CDlgProject::OnInitDialog(wxInitDialogEvent&)
{
    m_parts = Control<wxListBox>(this, "IDC_PART_LIST");
    AttachMoveButtons(this);
    Bind(wxEVT_BUTTON, &CDlgProject::OnAddPart, this, XRCID("IDC_ADD_PART"));
    Bind(wxEVT_BUTTON, &CDlgProject::OnCopyPart, this, XRCID("IDC_COPY_PART"));
    Bind(wxEVT_BUTTON, &CDlgProject::OnRemovePart, this, XRCID("IDC_REMOVE_PART"));
    Bind(wxEVT_BUTTON, &CDlgProject::OnBrowse, this, XRCID("IDC_BROWSE"));
    Bind(wxEVT_BUTTON, &CDlgProject::OnReload, this, XRCID("IDC_RELOAD"));
    Bind(wxEVT_BUTTON, &CDlgProject::OnMoveUp, this, XRCID("IDC_MOVE_UP"));
    Bind(wxEVT_BUTTON, &CDlgProject::OnMoveDown, this, XRCID("IDC_MOVE_DOWN"));
    // The list's handlers are bound only when the list was found, so they use m_parts without
    // testing it.
    if (m_parts) {
        m_parts->Bind(wxEVT_LISTBOX, &CDlgProject::OnPartSelChange, this);
        m_parts->Bind(wxEVT_LEFT_DOWN, &CDlgProject::OnListClick, this);
    }
    if (auto* path = Control<wxStaticText>(this, "IDC_PROJECT_PATH"))
        path->SetLabel(wxString::FromUTF8(CompactedFor(this, "IDC_PROJECT_PATH", m_project.GetPath())));
    // The init event is not skipped, so the default wxWindow handler, which would fill the
    // controls, does not run. This call does it, after m_parts is set.
    TransferDataToWindow();
}

// Overwrites whatever the user has set in the controls with the editor's state. A handler that
// needs the check boxes as they stand calls TransferDataFromWindow first.
bool CDlgProject::TransferDataToWindow()
{
    if (auto* geometry = Control<wxStaticText>(this, "IDC_GEOMETRY_FILE"))
        geometry->SetLabel(
            wxString::FromUTF8(CompactedFor(this, "IDC_GEOMETRY_FILE", m_editor.ShownGeometryFileName())));
    if (auto* flip = Control<wxCheckBox>(this, "IDC_FLIP_NORMALS"))
        flip->SetValue(m_editor.flipNormals);
    if (auto* skip = Control<wxCheckBox>(this, "IDC_SKIP_BACKFACES"))
        skip->SetValue(m_editor.skipBackfaces);
    FillPartList();
    UpdateButtons();
    return true;
}

bool CDlgProject::TransferDataFromWindow()
{
    if (auto* flip = Control<wxCheckBox>(this, "IDC_FLIP_NORMALS"))
        m_editor.flipNormals = flip->GetValue();
    if (auto* skip = Control<wxCheckBox>(this, "IDC_SKIP_BACKFACES"))
        m_editor.skipBackfaces = skip->GetValue();
    // With nothing selected the list gives wxNOT_FOUND, which is -1, and the editor receives it as
    // it is.
    if (m_parts)
        m_editor.Select(m_parts->GetSelection());
    m_editor.TakeValues();
    return true;
}

void CDlgProject::FillPartList()
{
    if (!m_parts)
        return;
    m_parts->Clear();
    // Items are added in the editor's order, so list index i and PartAt(i) mean the same part. The
    // selection passed between list and editor rests on this.
    for (int i = 0; i < m_editor.PartCount(); ++i) {
        Part* part = m_editor.PartAt(i);
        m_parts->Append(wxString::FromUTF8(part->GetName()), part);
    }
    if (m_editor.Selected() >= 0 && m_editor.Selected() < static_cast<int>(m_parts->GetCount()))
        m_parts->SetSelection(m_editor.Selected());
}

// The states depend on the parts and the selection, so this has to run after either has changed.
void CDlgProject::UpdateButtons()
{
    const ProjectGeneralEditor::Controls c = m_editor.ControlStates();
    EnableControl(this, "IDC_PART_LIST", c.list);
    EnableControl(this, "IDC_BROWSE", c.browse);
    EnableControl(this, "IDC_RELOAD", c.reload);
    EnableControl(this, "IDC_ADD_PART", c.add);
    EnableControl(this, "IDC_REMOVE_PART", c.remove);
    EnableControl(this, "IDC_COPY_PART", c.copy);
    EnableControl(this, "IDC_MOVE_UP", c.up);
    EnableControl(this, "IDC_MOVE_DOWN", c.down);
}

bool CDlgProject::ValidatePage()
{
    return m_editor.ValidatePage();
}

// Only the base class can make this return false; a failed check merely skips the editor's Apply.
bool CDlgProject::OnApply()
{
    if (!CDlgProjectPageBase::OnApply())
        return false;
    // A project that fails its check still closes the sheet.
    if (ValidatePage())
        m_editor.Apply();
    return true;
}

void CDlgProject::OnCancel()
{
    m_editor.Cancel();
    CDlgProjectPageBase::OnCancel();
}

void CDlgProject::OnAddPart(wxCommandEvent&)
{
    // Takes over the check boxes before the redraw below would reset them to the editor's older
    // values. The rename comes after the redraw because it works on the index of the new list
    // item.
    TransferDataFromWindow();
    m_editor.Add();
    TransferDataToWindow();
    BeginRename(m_editor.Selected());
    SetModified();
}

void CDlgProject::OnCopyPart(wxCommandEvent&)
{
    TransferDataFromWindow();
    if (m_editor.Copy()) {
        TransferDataToWindow();
        BeginRename(m_editor.Selected());
    }
    SetModified();
}

void CDlgProject::OnRemovePart(wxCommandEvent&)
{
    if (m_parts)
        m_editor.Select(m_parts->GetSelection());
    if (m_editor.Remove())
        TransferDataToWindow();
    SetModified();
}

void CDlgProject::OnBrowse(wxCommandEvent&)
{
    TransferDataFromWindow();
    m_editor.Browse();
    TransferDataToWindow();
}

void CDlgProject::OnReload(wxCommandEvent&)
{
    m_editor.Reload();
    TransferDataToWindow();
}

void CDlgProject::OnMoveUp(wxCommandEvent&)
{
    MovePart(&ProjectGeneralEditor::MoveUp);
}

void CDlgProject::OnMoveDown(wxCommandEvent&)
{
    MovePart(&ProjectGeneralEditor::MoveDown);
}

// Both directions share this method, with the editor's operation passed as a member pointer. Just
// the list and the buttons are redrawn, so check boxes not yet taken over keep what the user set.
void CDlgProject::MovePart(bool (ProjectGeneralEditor::*move)())
{
    if (m_parts)
        m_editor.Select(m_parts->GetSelection());
    if ((m_editor.*move)()) {
        FillPartList();
        UpdateButtons();
    }
    SetModified();
}

void CDlgProject::OnPartSelChange(wxCommandEvent&)
{
    m_editor.Click(m_parts->GetSelection());
    UpdateButtons();
}

void CDlgProject::OnListClick(wxMouseEvent& event)
{
    // Lets the list box handle the press as well; without this it would not select the item.
    event.Skip();
    // A click on the part that is selected already renames it; the list
    // reports no selection change for it.
    const int item = m_parts->HitTest(event.GetPosition());
    // The press arrives before the list changes its selection. With item 2 selected, a press on
    // item 1 still finds 2 as the selection and renames nothing, while a press on item 2 renames
    // it if the editor's Click agrees. CallAfter opens the edit box once the list has finished
    // with the press.
    if (item != wxNOT_FOUND && item == m_parts->GetSelection() && m_editor.Click(item))
        CallAfter([this, item] { BeginRename(item); });
}

void CDlgProject::BeginRename(int index)
{
    if (!m_parts || index < 0)
        return;
    // The callback works from the item data that FillPartList attached, so the new name goes to
    // the part itself and not to a list position.
    auto* editor = new CLBEditorWnd(m_parts, [this](void* data, const wxString& name) {
        m_editor.Rename(static_cast<Part*>(data), name.utf8_string());
    });
    editor->BeginEdit(index);
}

// ---------------------------------------------------------------------------
// CDlgProjectChainPage

CDlgProjectChainPage::CDlgProjectChainPage(KxProject& project, CProject* object, bool editingDefaults)
    : CDlgProjectPageBase(kTemplateName, kIdChainingCaption, project, object, editingDefaults), m_editor(project)
{
    Bind(wxEVT_INIT_DIALOG, &CDlgProjectChainPage::OnInitDialog, this);
}

void CDlgProjectChainPage::OnInitDialog(wxInitDialogEvent&)
{
    m_combo = Control<wxChoice>(this, "IDC_CHAIN");
    m_chained = Control<wxListBox>(this, "IDC_CHAINED");
    m_unchained = Control<wxListBox>(this, "IDC_UNCHAINED");
    AttachMoveButtons(this);
    // Without all three lists the chain controls are disabled and the handlers stay unbound. The
    // move buttons are attached before this test so that they are disabled too.
    if (!m_combo || !m_chained || !m_unchained) {
        EnableChainControls(false);
        return;
    }
    Bind(wxEVT_BUTTON, &CDlgProjectChainPage::OnNewChain, this, XRCID("IDC_NEW_CHAIN"));
    Bind(wxEVT_BUTTON, &CDlgProjectChainPage::OnDeleteChain, this, XRCID("IDC_DELETE_CHAIN"));
    Bind(wxEVT_BUTTON, &CDlgProjectChainPage::OnAddToChain, this, XRCID("IDC_ADD_TO_CHAIN"));
    Bind(wxEVT_BUTTON, &CDlgProjectChainPage::OnRemoveFromChain, this, XRCID("IDC_REMOVE_FROM_CHAIN"));
    Bind(wxEVT_BUTTON, &CDlgProjectChainPage::OnMoveUp, this, XRCID("IDC_MOVE_UP"));
    Bind(wxEVT_BUTTON, &CDlgProjectChainPage::OnMoveDown, this, XRCID("IDC_MOVE_DOWN"));
    m_combo->Bind(wxEVT_CHOICE, &CDlgProjectChainPage::OnChainSelChange, this);
    m_chained->Bind(wxEVT_LISTBOX, &CDlgProjectChainPage::OnListSelect, this);
    m_unchained->Bind(wxEVT_LISTBOX, &CDlgProjectChainPage::OnListSelect, this);
    m_editor.Read();
}

void CDlgProjectChainPage::OnSetActive()
{
    // The General page may have removed parts since the chains were read.
    m_editor.DropRemovedOperations();
    // The redraw reads the text of each listed operation through its pointer, so the dropped ones
    // must be gone by now.
    ShowChains();
}

// Rebuilds everything from the editor. Setting a selection from code raises no wxEVT_CHOICE or
// wxEVT_LISTBOX, so the selection handler can call this without being entered again.
void CDlgProjectChainPage::ShowChains()
{
    if (!m_combo)
        return;
    m_combo->Clear();
    for (InternalChain* chain : m_editor.ComboChains())
        m_combo->Append(wxString::FromUTF8(ProjectChainEditor::ChainText(*chain)), chain);
    m_combo->SetSelection(m_editor.ComboIndexOf(m_editor.SelectedChain()));
    FillOperations(m_chained, m_editor.Chained(), m_editor.ChainedSelection());
    FillOperations(m_unchained, m_editor.Unchained(), m_editor.UnchainedSelection());
    EnableChainControls(m_editor.ChainControlsEnabled());
}

// IDC_NEW_CHAIN is left out, so this never disables it.
void CDlgProjectChainPage::EnableChainControls(bool enable)
{
    for (const char* name :
         {"IDC_CHAIN", "IDC_DELETE_CHAIN", "IDC_ADD_TO_CHAIN", "IDC_REMOVE_FROM_CHAIN", "IDC_MOVE_UP", "IDC_MOVE_DOWN"})
        EnableControl(this, name, enable);
}

// Callers pass the editor's answer as the argument, so the operation has already run when the page
// is redrawn here.
void CDlgProjectChainPage::Changed(bool changed)
{
    ShowChains();
    if (changed)
        SetModified();
}

void CDlgProjectChainPage::OnChainSelChange(wxCommandEvent&)
{
    // No selection, index -1, becomes a null chain. Both operation lists depend on the chain,
    // hence the full redraw.
    const int index = m_combo->GetSelection();
    m_editor.SelectChain(index >= 0 ? static_cast<InternalChain*>(m_combo->GetClientData(index)) : nullptr);
    ShowChains();
}

// Serves both lists and so reads both. The editor keeps the two indices for its add, remove and
// move operations, which take no arguments, and ShowChains restores them after a rebuild.
void CDlgProjectChainPage::OnListSelect(wxCommandEvent&)
{
    m_editor.SelectChained(m_chained->GetSelection());
    m_editor.SelectUnchained(m_unchained->GetSelection());
}

void CDlgProjectChainPage::OnNewChain(wxCommandEvent&)
{
    Changed(m_editor.NewChain());
}

void CDlgProjectChainPage::OnDeleteChain(wxCommandEvent&)
{
    Changed(m_editor.DeleteChain());
}

void CDlgProjectChainPage::OnAddToChain(wxCommandEvent&)
{
    Changed(m_editor.AddToChain());
}

void CDlgProjectChainPage::OnRemoveFromChain(wxCommandEvent&)
{
    Changed(m_editor.RemoveFromChain());
}

void CDlgProjectChainPage::OnMoveUp(wxCommandEvent&)
{
    Changed(m_editor.MoveUp());
}

void CDlgProjectChainPage::OnMoveDown(wxCommandEvent&)
{
    Changed(m_editor.MoveDown());
}

bool CDlgProjectChainPage::OnApply()
{
    if (!CDlgProjectPageBase::OnApply())
        return false;
    // Changed is not used here, because an apply has to clear the page's modified mark and not set
    // it.
    m_editor.Apply();
    ShowChains();
    SetModified(false);
    return true;
}

// ---------------------------------------------------------------------------
// CDlgProjectSheet

namespace {

// A project without a file gets an empty title. This is a free function because the base class
// needs its result before any member of the sheet exists.
wxString SheetCaption(const KxProject& project)
{
    const File_KxProject* file = project.GetProjectFile();
    const std::string title = file ? file->GetTitleWithoutExtension() : std::string();
    return wxString::FromUTF8(FormatText(LoadStr(kIdCaption), {title}));
}

} // namespace

CDlgProjectSheet::CDlgProjectSheet(KxProject& project, CProject* object, bool editingDefaults, wxWindow* parent)
    : CKXPropertySheet(SheetCaption(project), parent),
      m_project(project),
      m_object(object),
      m_editingDefaults(editingDefaults)
{
    AddPages();
    AddHelpButton();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_HELP);
}

// OnHelp tells the pages apart by index, so this order must match it: 0 is General, 1 is Chaining,
// and any other index gives topic 0.
void CDlgProjectSheet::AddPages()
{
    AddPage(new CDlgProject(m_project, m_object, m_editingDefaults));
    AddPage(new CDlgProjectChainPage(m_project, m_object, m_editingDefaults));
}

void CDlgProjectSheet::OnHelp()
{
    const int active = GetActiveIndex();
    const int topic = active == 0 ? kHelpGeneral : active == 1 ? kHelpChaining : 0;
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, topic);
}

} // namespace kx
