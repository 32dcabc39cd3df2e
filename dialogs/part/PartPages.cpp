/*
 * Connects the controls of the six pages to the one PartSheetState that the sheet owns and all the
 * pages share. A typical handler runs in three steps: UpdateData(true) reads the controls into the
 * state, a method of the state works out the consequences, and UpdateData(false) shows the result.
 * Skipping the first step would let the last one overwrite what the user has typed. Where a choice
 * on one page affects another, the handler has the sheet refresh that page, and several pages also
 * bring themselves up to date in OnSetActive. When the sheet is applied, the General page gathers
 * and validates the values of the whole sheet, while the other pages store theirs in Write.
 */
#include "dialogs/part/PartPages.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "common/Texts.h"
#include "common/wx/ImageButtonWithStyle.h"
#include "common/wx/LBEditorWnd.h"
#include "common/wx/ToolLibraryControls.h"
#include "kernel/KxKernelApp.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

namespace {

// Positions of the pages in the sheet, as PageAt and RefreshPage take them. They have to match the
// order in which the sheet holds its pages: the Segment page, for example, casts the page at
// kTranslate to CPartTranslatePage and does nothing if the cast fails.
enum PageIndex : std::size_t { kGeneral, kTransform, kSupport, kSegment, kAmbient, kTranslate };

} // namespace

// ---------------------------------------------------------------------------
// General

CPartGeneralPage::CPartGeneralPage(CDlgPartSheet& sheet) : CPartPageBase(sheet, "IDD_PART_GENERAL", 203, kTemplateId)
{
}

// Makes the missing controls, binds the handlers and then fills the page. The later lookups go by
// control name, so the image buttons must exist before the click handlers are attached to them.
void CPartGeneralPage::OnInitDialog()
{
    // The resource holds placeholders of class "unknown" for these two buttons, so they are made
    // here and attached by name. Giving each one the XRCID of its name lets FindWindow, and with
    // it Enable, find it later.
    const std::pair<const char*, wxArtID> moves[] = {{"IDC_MOVE_UP", wxART_GO_UP}, {"IDC_MOVE_DOWN", wxART_GO_DOWN}};
    for (const auto& [name, art] : moves) {
        auto* button = new CImageButtonWithStyle(this, XRCID(name), wxArtProvider::GetBitmap(art, wxART_BUTTON));
        wxXmlResource::Get()->AttachUnknownControl(name, button, this);
    }
    m_list = Control<wxListBox>("IDC_OPERATION_LIST");
    // Without a machine library the choice is neither filled nor given a handler.
    if (auto* machines = Control<wxChoice>("IDC_MACHINE"); machines && TheMachineLibrary) {
        FillComboBox(*TheMachineLibrary, *machines);
        machines->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
            event.Skip();
            OnMachineChange();
        });
    }
    if (auto* name = Control<wxTextCtrl>("IDC_PART_NAME"))
        name->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            // The name goes into the state before the caption is built, so that the caption shows
            // the character just typed.
            UpdateData(true);
            Sheet().UpdateCaption();
        });
    OnClick("IDC_USE_ROTATION_AXIS", [this] {
        auto* box = Control<wxCheckBox>("IDC_USE_ROTATION_AXIS");
        // Saves the other edits first, because the closing UpdateData(false) rewrites the whole
        // page from the state. The three pages refreshed in between show values or controls that
        // depend on the rotation axis.
        UpdateData(true);
        State().General().RotationAxisClicked(box->GetValue());
        for (std::size_t page : {kTransform, kSegment, kTranslate})
            Sheet().RefreshPage(page);
        UpdateData(false);
    });
    OnClick("IDC_USE_5TH_AXIS", [this] {
        UpdateData(true);
        State().General().FifthAxisClicked(State().General().fifthAxis == 1);
        Sheet().RefreshPage(kTranslate);
    });
    OnClick("IDC_MOVE_UP", [this] { ListChanged(State().General().MoveUp()); });
    OnClick("IDC_MOVE_DOWN", [this] { ListChanged(State().General().MoveDown()); });
    OnClick("IDC_ADD_OPERATION", [this] { OnAddOperation(); });
    // The list is filled again before the rename begins, since the editor opens on a row and the
    // row of the copy must exist by then.
    OnClick("IDC_COPY_OPERATION", [this] {
        UpdateData(true);
        if (State().General().CopyOperation()) {
            ListChanged(true);
            BeginRename(State().General().selected);
        }
    });
    OnClick("IDC_REMOVE_OPERATION", [this] { ListChanged(State().General().RemoveOperation()); });
    if (auto* kind = Control<wxChoice>("IDC_ADD_KIND"))
        kind->Bind(wxEVT_CHOICE, [this, kind](wxCommandEvent& event) {
            event.Skip();
            SetLabel("IDC_ADD_OPERATION", kind->GetStringSelection().utf8_string());
        });
    // Two events are needed to notice a click on an operation: wxEVT_LISTBOX reports a changed
    // selection, and the mouse event catches a press on the row already selected.
    if (m_list) {
        m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
            event.Skip();
            OnOperationClick();
        });
        m_list->Bind(wxEVT_LEFT_DOWN, &CPartGeneralPage::OnListClick, this);
    }
    // The order matters. OnMachineChange below starts by reading the controls, so the list and the
    // edits must already show the state; otherwise their empty contents would replace the part's
    // values.
    RefillOperationList();
    UpdateData(false);
    Sheet().UpdateCaption();
    // The machine's axes decide which boxes can be used; nothing is asked
    // before the page is seen.
    OnMachineChange();
    // Comes last, so that filling the controls does not leave the page marked as changed by the
    // user.
    SetModified(false);
}

// The machine is shown here but not read back: on saving, its choice is left to OnMachineChange,
// which passes the name to the state.
void CPartGeneralPage::UpdateData(bool save)
{
    PartGeneralState& g = State().General();
    Exchange("IDC_PART_NAME", g.name, save);
    Exchange("IDC_USE_ROTATION_AXIS", g.rotationAxis, save);
    Exchange("IDC_USE_5TH_AXIS", g.fifthAxis, save);
    // With nothing selected the list returns wxNOT_FOUND, which is -1, so the selected index in
    // the state can be negative. Code that uses it as a row has to check for that.
    if (save && m_list)
        g.selected = m_list->GetSelection();
    if (!save) {
        if (auto* machines = Control<wxChoice>("IDC_MACHINE"); machines && g.SelectedMachine())
            machines->SetStringSelection(wxString::FromUTF8(g.SelectedMachine()->GetName()));
        // Whether the axis boxes can be used is decided in the state, so a new machine takes
        // effect here at the next show.
        Enable("IDC_USE_ROTATION_AXIS", g.rotationAxisEnabled);
        Enable("IDC_USE_5TH_AXIS", g.fifthAxisEnabled);
        UpdateButtons();
    }
}

void CPartGeneralPage::UpdateButtons()
{
    const PartGeneralState::Buttons b = State().General().ButtonStates();
    Enable("IDC_REMOVE_OPERATION", b.remove);
    Enable("IDC_MOVE_UP", b.up);
    Enable("IDC_MOVE_DOWN", b.down);
    Enable("IDC_COPY_OPERATION", b.copy);
}

// Rebuilds the rows from the part's operations, in their order. Each row carries its operation as
// client data, which is how a finished rename finds the operation again.
void CPartGeneralPage::RefillOperationList()
{
    if (!m_list)
        return;
    m_list->Clear();
    Part& part = State().GetPart();
    for (int i = 0; i < part.GetNumberOfOperations(); ++i)
        m_list->Append(wxString::FromUTF8(part.GetOperation(i)->GetName()), part.GetOperation(i));
    // Clear drops the selection, so it is restored from the state. The check covers both ends:
    // with three operations, rows 0 to 2 can be selected, while -1 or 3 leaves the list with no
    // selection.
    const int selected = State().General().selected;
    if (selected >= 0 && selected < static_cast<int>(m_list->GetCount()))
        m_list->SetSelection(selected);
    UpdateButtons();
}

// Takes the result of a list operation of the state. When nothing changed, the rows stay as they
// are and just the buttons are brought up to date.
void CPartGeneralPage::ListChanged(bool changed)
{
    if (changed)
        RefillOperationList();
    UpdateButtons();
}

// Also called once from OnInitDialog. The second argument of MachineChanged tells the state
// whether the page is visible at that moment. A missing choice gives an empty machine name.
void CPartGeneralPage::OnMachineChange()
{
    auto* machines = Control<wxChoice>("IDC_MACHINE");
    UpdateData(true);
    const std::string name = machines ? machines->GetStringSelection().utf8_string() : std::string();
    State().General().MachineChanged(name, IsShownOnScreen());
    UpdateData(false);
}

void CPartGeneralPage::OnOperationClick()
{
    const int index = m_list->GetSelection();
    // The state decides whether this click starts a rename; a true result opens the editor on the
    // row.
    if (State().General().Click(index))
        BeginRename(index);
    UpdateButtons();
}

void CPartGeneralPage::OnListClick(wxMouseEvent& event)
{
    // Skip lets the list handle the press as usual. This handler runs before that, so GetSelection
    // still gives the row selected before the press. A press on another row therefore fails the
    // comparison below and is left to OnOperationClick.
    event.Skip();
    // A click on the item that is selected already renames it; the list
    // reports no selection change for it.
    const int item = m_list->HitTest(event.GetPosition());
    // The editor is opened through CallAfter, once the list has finished with the mouse press;
    // opened at once, it could lose the focus to the list. The order of the conditions keeps Click
    // from being called for rows that were not selected.
    if (item != wxNOT_FOUND && item == m_list->GetSelection() && State().General().Click(item))
        CallAfter([this, item] { BeginRename(item); });
}

void CPartGeneralPage::OnAddOperation()
{
    auto* kind = Control<wxChoice>("IDC_ADD_KIND");
    const int choice = kind ? kind->GetSelection() : 0;
    // Entry 1 gives a 2D operation and entry 2 a bitmap one. Everything else, including entry 0
    // and the -1 of an empty selection, gives a 3D operation.
    const int operationKind = choice == 1 ? OperationKind_2D : choice == 2 ? OperationKind_Bitmap : OperationKind_3D;
    if (State().General().AddOperation(operationKind))
        RefillOperationList();
    BeginRename(State().General().selected);
}

// Opens the in-place editor on a row; a negative index, meaning no selection, is ignored.
void CPartGeneralPage::BeginRename(int index)
{
    if (!m_list || index < 0)
        return;
    // The callback receives the row's client data, not its number, and asks the part for the
    // operation's index when the name is delivered. The name thus reaches the right operation even
    // if its position has changed since the editor was opened.
    auto* editor = new CLBEditorWnd(m_list, [this](void* data, const wxString& name) {
        Part& part = State().GetPart();
        State().General().Rename(part.IndexOfOperation(static_cast<Operation_Base*>(data)), name.utf8_string());
    });
    editor->BeginEdit(index);
}

bool CPartGeneralPage::OnApply()
{
    // Reads the pages that are in the sheet, not just this one, because ValidateAll checks the
    // shared state and would otherwise judge outdated values. Pages without a sheet have no
    // controls to read and are passed over.
    for (std::size_t i = 0; i < Sheet().GetPageCount(); ++i)
        if (CPartPageBase* page = Sheet().PageAt(i); page && page->GetSheet())
            page->UpdateData(true);
    // The transform values may have just been read, so the preview box is updated before the
    // validation. If that fails, the function returns before any General value is written.
    State().Transform().UpdatePreviewBox();
    if (!State().ValidateAll())
        return false;
    State().General().Write();
    Sheet().UpdateCaption();
    return true;
}

void CPartGeneralPage::SetPageDefaults()
{
    State().General().SetDefaults();
    // UpdateData(false) does not rebuild the rows, so the list is filled separately.
    RefillOperationList();
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Transform

CPartTransformPage::CPartTransformPage(CDlgPartSheet& sheet)
    : CPartPageBase(sheet, "IDD_PART_TRANSFORM", 205, kTemplateId)
{
}

void CPartTransformPage::OnInitDialog()
{
    OnClick("IDC_UNIFORM", [this] { OnUniform(); });
    // Changing this option can alter the ambient settings in the state, so the Ambient page is
    // shown again.
    OnClick("IDC_MALE_TO_FEMALE", [this] {
        UpdateData(true);
        State().Transform().MaleToFemale();
        Sheet().RefreshPage(kAmbient);
    });
    // Runs at each change of the X text, so that the state can bring the other scales in line
    // while the user types.
    if (auto* x = Control<wxTextCtrl>("IDC_SCALE_X"))
        x->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            UpdateData(true);
            State().Transform().ScaleXChanged();
            UpdateData(false);
        });
    State().Transform().WindowMade();
}

// The three arrays are parallel to those in the state: index 0 is X, 1 is Y and 2 is Z.
void CPartTransformPage::UpdateData(bool save)
{
    PartTransformState& t = State().Transform();
    const char* scales[] = {"IDC_SCALE_X", "IDC_SCALE_Y", "IDC_SCALE_Z"};
    const char* mirrors[] = {"IDC_MIRROR_X", "IDC_MIRROR_Y", "IDC_MIRROR_Z"};
    const char* rotations[] = {"IDC_ROTATION_X", "IDC_ROTATION_Y", "IDC_ROTATION_Z"};
    for (int i = 0; i < 3; ++i) {
        Exchange(scales[i], t.scale[i], save);
        Exchange(mirrors[i], t.mirror[i], save);
        Exchange(rotations[i], t.rotation[i], save);
    }
    Exchange("IDC_UNIFORM", t.uniform, save);
    Exchange("IDC_MALE_TO_FEMALE", t.inverseMilling, save);
    Exchange("IDC_CENTRE_GEOMETRY", t.centring, save);
    // With uniform scaling on, X is the one scale the user can edit; Y and Z are locked.
    if (!save) {
        Enable("IDC_SCALE_Y", t.uniform == 0);
        Enable("IDC_SCALE_Z", t.uniform == 0);
    }
}

void CPartTransformPage::OnUniform()
{
    UpdateData(true);
    State().Transform().Uniform();
    UpdateData(false);
}

// The rotation axis is set on the General page and may have changed since this page was last seen,
// so it is looked up at each activation. While the axis is in use, the option cannot be clicked.
void CPartTransformPage::OnSetActive()
{
    Enable("IDC_MALE_TO_FEMALE", State().General().rotationAxis == 0);
}

bool CPartTransformPage::OnKillActive()
{
    UpdateData(true);
    // Returning false keeps the user on this page. The controls are not rewritten in that case, so
    // the rejected input stays there to be corrected.
    if (!State().Transform().Leave())
        return false;
    UpdateData(false);
    // The Segment page shows values that depend on the transformation, so it has to follow once
    // the new values are accepted.
    Sheet().RefreshPage(kSegment);
    return true;
}

void CPartTransformPage::Write()
{
    State().Transform().Write();
    Sheet().RefreshPage(kSegment);
}

void CPartTransformPage::SetPageDefaults()
{
    State().Transform().SetDefaults();
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Support

namespace {

// The position in both arrays is the side number: 0 left, 1 right, 2 front, 3 back. The same
// number indexes use and edit in the state and is passed to EditBridge, so the orders must stay
// equal.
const char* const kUse[] = {"IDC_USE_LEFT", "IDC_USE_RIGHT", "IDC_USE_FRONT", "IDC_USE_BACK"};
const char* const kEdit[] = {"IDC_EDIT_LEFT", "IDC_EDIT_RIGHT", "IDC_EDIT_FRONT", "IDC_EDIT_BACK"};

} // namespace

CPartSupportPage::CPartSupportPage(CDlgPartSheet& sheet) : CPartPageBase(sheet, "IDD_PART_SUPPORT", 208, kTemplateId)
{
}

void CPartSupportPage::OnInitDialog()
{
    for (int side = 0; side < 4; ++side) {
        // The side is captured by value, so each button keeps its own number after the loop has
        // moved on.
        OnClick(kEdit[side], [this, side] {
            UpdateData(true);
            State().Support().EditBridge(side);
            UpdateEnabling();
        });
        OnClick(kUse[side], [this] { UpdateEnabling(); });
    }
    OnClick("IDC_SUPPORT_FOUR", [this] {
        UpdateData(true);
        State().Support().AllBridgesUsed();
        UpdateEnabling();
    });
    OnClick("IDC_SUPPORT_FIRST_PART", [this] {
        UpdateData(true);
        State().Support().AllBridgesUsed();
        UpdateEnabling();
    });
    OnClick("IDC_SUPPORT_NONE", [this] {
        UpdateData(true);
        State().Support().NoBridges();
        UpdateEnabling();
    });
    OnClick("IDC_SUPPORT_CUSTOM", [this] { UpdateEnabling(); });
}

void CPartSupportPage::UpdateData(bool save)
{
    PartSupportState& s = State().Support();
    // The order of the names defines the stored type: 0 none, 1 four, 2 custom, 3 first part.
    // Reordering them would change the meaning of the value.
    ExchangeRadios({"IDC_SUPPORT_NONE", "IDC_SUPPORT_FOUR", "IDC_SUPPORT_CUSTOM", "IDC_SUPPORT_FIRST_PART"}, s.type,
                   save);
    for (int side = 0; side < 4; ++side)
        Exchange(kUse[side], s.use[side], save);
    if (!save) {
        const PartSupportState::Enabling e = s.ControlStates();
        for (int side = 0; side < 4; ++side) {
            Enable(kUse[side], e.uses);
            Enable(kEdit[side], e.edit[side]);
        }
        Enable("IDC_SUPPORT_FIRST_PART", e.firstPartBridges);
    }
}

// The controls are enabled in the showing half of UpdateData, so the state's recalculation becomes
// visible through the last call.
void CPartSupportPage::UpdateEnabling()
{
    UpdateData(true);
    State().Support().UpdateEnabling();
    UpdateData(false);
}

void CPartSupportPage::Write()
{
    State().Support().Write();
}

void CPartSupportPage::SetPageDefaults()
{
    State().Support().SetDefaults();
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Segment

CPartSegmentPage::CPartSegmentPage(CDlgPartSheet& sheet) : CPartPageBase(sheet, "IDD_PART_SEGMENT", 204, kTemplateId)
{
}

void CPartSegmentPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_X", "IDC_UNIT_Y", "IDC_UNIT_Z"});
    // Checked once, when the page is made: without geometry the button stays disabled.
    Enable("IDC_SET_GRAPHICALLY", State().Segment().HasGeometry());
    OnClick("IDC_SEGMENT_CUSTOM", [this] { OnCustom(); });
    // The first UpdateData stores the newly checked method; the state then sets the limits for it,
    // and the second shows them.
    OnClick("IDC_SEGMENT_WHOLE", [this] {
        UpdateData(true);
        State().Segment().WholeGeometry();
        UpdateData(false);
    });
    OnClick("IDC_SEGMENT_UPPER", [this] {
        UpdateData(true);
        State().Segment().UpperHalf();
        UpdateData(false);
    });
    OnClick("IDC_DISPLAY_TRANSLATED", [this] {
        PartSegmentState& s = State().Segment();
        const int checked = Control<wxCheckBox>("IDC_DISPLAY_TRANSLATED")->GetValue() ? 1 : 0;
        // The texts are read in the state they were shown in.
        s.displayTranslated = 1 - checked;
        UpdateData(true);
        s.displayTranslated = checked;
        s.DisplayTranslatedToggled();
        UpdateData(false);
    });
    OnClick("IDC_SET_GRAPHICALLY", [this] {
        UpdateData(true);
        State().Segment().SetGraphically();
        UpdateData(false);
    });
}

// The texts in the state stand between values and controls. Showing goes from values to texts to
// edits, saving goes the other way, so ValuesToTexts must come before the exchange and
// TextsToValues after it.
void CPartSegmentPage::UpdateData(bool save)
{
    PartSegmentState& s = State().Segment();
    PartSegmentState::Texts& t = s.texts;
    const std::pair<const char*, std::string*> edits[] = {
        {"IDC_SEGMENT_MIN_X", &t.minX.text}, {"IDC_SEGMENT_MAX_X", &t.maxX.text}, {"IDC_SEGMENT_MIN_Y", &t.minY.text},
        {"IDC_SEGMENT_MAX_Y", &t.maxY.text}, {"IDC_SEGMENT_MIN_Z", &t.minZ.text}, {"IDC_SEGMENT_MAX_Z", &t.maxZ.text},
        {"IDC_SEGMENT_MIN_A", &t.minA}, {"IDC_SEGMENT_MAX_A", &t.maxA}};
    if (!save)
        s.ValuesToTexts();
    for (const auto& [name, text] : edits)
        Exchange(name, *text, save);
    Exchange("IDC_DISPLAY_TRANSLATED", s.displayTranslated, save);
    // The stored method is 0 for the whole geometry, 1 for the upper half and 2 for custom limits;
    // OnCustom relies on the 2.
    ExchangeRadios({"IDC_SEGMENT_WHOLE", "IDC_SEGMENT_UPPER", "IDC_SEGMENT_CUSTOM"}, s.method, save);
    if (save)
        s.TextsToValues();
    else
        OnCustom();
}

// With a rotation axis the limits in Y give way to limits in the angle A. For example, method 2
// with rotationAxis 1 opens X, Z and A and locks Y; without the axis Y is open and A locked.
// Methods 0 and 1 lock all eight edits.
void CPartSegmentPage::OnCustom()
{
    const PartSegmentState& s = State().Segment();
    const bool custom = s.method == 2;
    const bool rotary = State().General().rotationAxis == 1;
    for (const char* name : {"IDC_SEGMENT_MIN_X", "IDC_SEGMENT_MAX_X", "IDC_SEGMENT_MIN_Z", "IDC_SEGMENT_MAX_Z"})
        Enable(name, custom);
    Enable("IDC_SEGMENT_MIN_Y", custom && !rotary);
    Enable("IDC_SEGMENT_MAX_Y", custom && !rotary);
    Enable("IDC_SEGMENT_MIN_A", custom && rotary);
    Enable("IDC_SEGMENT_MAX_A", custom && rotary);
}

// The labels and units of Y and A depend on the rotation axis alone, not on the method, so they
// are set here rather than in OnCustom. The state is refreshed before it is shown, since other
// pages may have changed what the limits are based on.
void CPartSegmentPage::OnSetActive()
{
    const bool rotary = State().General().rotationAxis == 1;
    Enable("IDC_LABEL_Y", !rotary);
    Enable("IDC_UNIT_Y", !rotary);
    Enable("IDC_LABEL_A", rotary);
    Enable("IDC_UNIT_A", rotary);
    State().Segment().Refresh();
    UpdateData(false);
}

// Unlike the Transform page, this one does not hold the user back. It shows the values again as
// Leave has left them.
bool CPartSegmentPage::OnKillActive()
{
    UpdateData(true);
    State().Segment().Leave();
    UpdateData(false);
    return true;
}

void CPartSegmentPage::Write()
{
    State().Segment().Write();
    // The translation shown follows the segment just written.
    if (auto* translate = dynamic_cast<CPartTranslatePage*>(Sheet().PageAt(kTranslate)); translate && translate->GetSheet())
        translate->UpdateControls();
}

void CPartSegmentPage::SetPageDefaults()
{
    State().Segment().SetDefaults();
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Ambient

CPartAmbientPage::CPartAmbientPage(CDlgPartSheet& sheet) : CPartPageBase(sheet, "IDD_PART_AMBIENT", 202, kTemplateId)
{
}

void CPartAmbientPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_AMBIENT"});
    for (const char* name : {"IDC_AMBIENT_BOTTOM", "IDC_AMBIENT_TOP", "IDC_AMBIENT_CUSTOM"})
        OnClick(name, [this] {
            UpdateData(true);
            RefreshLevel();
        });
}

void CPartAmbientPage::UpdateData(bool save)
{
    PartAmbientState& a = State().Ambient();
    // The method is 0 for bottom, 1 for top and 2 for custom; the level can be typed in just for
    // custom.
    ExchangeRadios({"IDC_AMBIENT_BOTTOM", "IDC_AMBIENT_TOP", "IDC_AMBIENT_CUSTOM"}, a.method, save);
    Exchange("IDC_AMBIENT_LEVEL", a.level.text, save);
    if (!save)
        Enable("IDC_AMBIENT_LEVEL", a.method == 2);
}

// Does not read the controls first, so a caller with unsaved input has to call UpdateData(true)
// before it, as the radio buttons do.
void CPartAmbientPage::RefreshLevel()
{
    State().Ambient().RefreshLevel();
    UpdateData(false);
}

void CPartAmbientPage::OnSetActive()
{
    RefreshLevel();
}

void CPartAmbientPage::Write()
{
    State().Ambient().Write();
}

void CPartAmbientPage::SetPageDefaults()
{
    State().Ambient().SetDefaults();
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Translate

namespace {

// One radio button per row and axis; the position in the array is the row number kept in xRow,
// yRow or zRow.
const char* const kXRows[] = {"IDC_X_ROW0", "IDC_X_ROW1", "IDC_X_ROW2", "IDC_X_ROW3", "IDC_X_ROW4"};
const char* const kYRows[] = {"IDC_Y_ROW0", "IDC_Y_ROW1", "IDC_Y_ROW2", "IDC_Y_ROW3", "IDC_Y_ROW4"};
const char* const kZRows[] = {"IDC_Z_ROW0", "IDC_Z_ROW1", "IDC_Z_ROW2", "IDC_Z_ROW3", "IDC_Z_ROW4"};

} // namespace

CPartTranslatePage::CPartTranslatePage(CDlgPartSheet& sheet)
    : CPartPageBase(sheet, "IDD_PART_TRANSLATE", 206, kTemplateId)
{
}

void CPartTranslatePage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_TX", "IDC_UNIT_TY", "IDC_UNIT_TZ", "IDC_UNIT_D"});
    for (const auto* rows : {kXRows, kYRows, kZRows})
        for (int row = 0; row < 5; ++row)
            OnClick(rows[row], [this] { UpdateControls(); });
    // Each change of the distance recalculates the page, so the resulting translation follows the
    // typing.
    if (auto* d = Control<wxTextCtrl>("IDC_TRANSLATE_D"))
        d->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            UpdateControls();
        });
}

void CPartTranslatePage::UpdateData(bool save)
{
    PartTranslateState& t = State().Translate();
    Exchange("IDC_TRANSLATE_X", t.x.text, save);
    Exchange("IDC_TRANSLATE_Y", t.y.text, save);
    Exchange("IDC_TRANSLATE_Z", t.z.text, save);
    Exchange("IDC_TRANSLATE_D", t.d.text, save);
    // Remembered before the exchange, because saving overwrites xRow with the index of the checked
    // radio button.
    const int xRow = t.xRow;
    ExchangeRadios({kXRows[0], kXRows[1], kXRows[2], kXRows[3], kXRows[4]}, t.xRow, save);
    // The distance row has no radio of its own.
    if (save && xRow == 5)
        t.xRow = 5;
    else if (save)
        t.savedXRow = t.xRow;
    ExchangeRadios({kYRows[0], kYRows[1], kYRows[2], kYRows[3], kYRows[4]}, t.yRow, save);
    ExchangeRadios({kZRows[0], kZRows[1], kZRows[2], kZRows[3], kZRows[4]}, t.zRow, save);
    // With the fifth axis on, X is set to the distance row 5, whatever the radio buttons say. Say
    // row 2 is checked: the first save puts 2 in savedXRow and 5 in xRow. The next save finds 5,
    // keeps it and leaves savedXRow at 2, so the user's last choice is not lost.
    if (save && State().General().fifthAxis == 1)
        t.xRow = 5;
}

// Reads the page, has the state work out what can be used in the current situation, applies that
// to the controls and shows the values again. The state returns the decisions as a set of flags
// and text ids, so the rules themselves are not found here.
void CPartTranslatePage::UpdateControls()
{
    UpdateData(true);
    const PartTranslateState::Controls c = State().Translate().UpdateControls();
    for (const char* name : kYRows)
        Enable(name, c.yRadios);
    Enable(kZRows[1], c.zSideRadios);
    Enable(kZRows[2], c.zSideRadios);
    for (int row = 0; row < 4; ++row)
        Enable(kXRows[row], c.xRadios);
    Enable("IDC_TRANSLATE_D", c.distance);
    // The page has two layouts in one window. The fifth-axis layout hides the X and Y rows and the
    // Y value and shows the distance controls instead; the Z rows belong to both.
    const bool fifth = c.fifthAxisLayout;
    for (const char* name : kXRows)
        ShowControl(name, !fifth);
    for (const char* name : kYRows)
        ShowControl(name, !fifth);
    for (const char* name : {"IDC_LABEL_ROW0", "IDC_LABEL_ROW1", "IDC_LABEL_ROW2", "IDC_LABEL_ROW3", "IDC_LABEL_ROW4",
                             "IDC_LABEL_TY", "IDC_UNIT_TY", "IDC_TRANSLATE_Y", "IDC_HEAD_X", "IDC_HEAD_Y"})
        ShowControl(name, !fifth);
    for (const char* name :
         {"IDC_LABEL_DISTANCE", "IDC_LABEL_D", "IDC_UNIT_D", "IDC_TRANSLATE_D", "IDC_LABEL_RESULT"})
        ShowControl(name, fifth);
    // The part under the tilting cutter, or the part at the zero point.
    ShowControl("IDC_PICTURE_835", fifth);
    ShowControl("IDC_PICTURE_158", !fifth);
    // The first two row labels and the group title change with the situation, so their texts are
    // loaded by the ids the state supplies.
    SetLabel("IDC_LABEL_ROW0", LoadStr(c.labelTop));
    SetLabel("IDC_LABEL_ROW1", LoadStr(c.labelBottom));
    if (wxWindow* group = FindWindow(XRCID("IDC_GROUP_XY")))
        group->SetLabel(wxString::FromUTF8(LoadStr(c.group)));
    Enable("IDC_LABEL_X", c.xCustom);
    Enable("IDC_UNIT_TX", c.xCustom);
    // The X edit has a flag of its own, so it can be locked while its label and unit remain
    // enabled.
    Enable("IDC_TRANSLATE_X", c.xEdit);
    for (const char* name : {"IDC_LABEL_TY", "IDC_TRANSLATE_Y", "IDC_UNIT_TY"})
        Enable(name, c.yCustom);
    for (const char* name : {"IDC_LABEL_TZ", "IDC_TRANSLATE_Z", "IDC_UNIT_TZ"})
        Enable(name, c.zCustom);
    UpdateData(false);
    // Showing and hiding controls does not move the others; the sizers share out the space again
    // in Layout.
    Layout();
}

// Picks up a change of axis made on the General page, which can switch the layout.
void CPartTranslatePage::OnSetActive()
{
    UpdateControls();
}

void CPartTranslatePage::Write()
{
    State().Translate().Write();
}

void CPartTranslatePage::SetPageDefaults()
{
    State().Translate().SetDefaults();
    // The defaults have to reach the controls first: UpdateControls starts by reading the controls
    // and would otherwise replace the defaults with the old input.
    UpdateData(false);
    UpdateControls();
}

} // namespace kx
