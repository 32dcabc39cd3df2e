/*
 * Edits a ViewSubjects copy of what a view draws and hands it back on OK. Values travel in two
 * directions: TransferToControls shows m_values in the boxes, and TransferFromControls reads the
 * boxes, the title and the list back. The handlers read the controls first, then let m_values
 * compute, then refresh what depends on the result. The list rows and m_values.items share their
 * indexes, so the list must stay in the order in which OnInitDialog fills it.
 */
#include "dialogs/project/DlgViewSubjects.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/project/LampListBox.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

// The boxes of the view's fixed drawings and the values they stand for.
struct SceneBox {
    const char* name;
    bool SceneSubjects::*value;
};

// Both transfer methods walk this table, so a box added here is shown and read back without
// further code. A box the template lacks is skipped, and its value stays as it was.
constexpr SceneBox kSceneBoxes[] = {
    {"IDC_SUBJECTS_TITLE", &SceneSubjects::showTitle},
    {"IDC_SUBJECTS_ORIENTATOR", &SceneSubjects::orientator},
    {"IDC_SUBJECTS_ORIGIN_ORIENTATOR", &SceneSubjects::originOrientator},
    {"IDC_SUBJECTS_WORKING_AREA", &SceneSubjects::workingArea},
    {"IDC_SUBJECTS_RENDERED", &SceneSubjects::rendered},
    {"IDC_SUBJECTS_DOWNWARD", &SceneSubjects::downwardFaces},
    {"IDC_SUBJECTS_WIREFRAME", &SceneSubjects::wireframe},
    {"IDC_SUBJECTS_HIDDEN_LINES", &SceneSubjects::removeHiddenLines},
    {"IDC_SUBJECTS_POINTS", &SceneSubjects::points},
    {"IDC_SUBJECTS_SEGMENT", &SceneSubjects::segment},
    {"IDC_SUBJECTS_SEGMENT_TRANSLUCENT", &SceneSubjects::segmentTranslucent},
};

// The three-state boxes of the operations, in the order of the subjects.
constexpr const char* kSubjectBoxes[kSubjectCount] = {
    "IDC_SUBJECTS_2D_CONTOURS",
    "IDC_SUBJECTS_BITMAPS",
    "IDC_SUBJECTS_ZGRIDS",
    "IDC_SUBJECTS_ZGRIDS_RENDERED",
    "IDC_SUBJECTS_TOOLPATHS",
    "IDC_SUBJECTS_SIMULATIONS",
    "IDC_SUBJECTS_SUBSEGMENTS",
    "IDC_SUBJECTS_SUBSEGMENTS_TRANSLUCENT",
};

// Indexed by a subject's state: 0 unticked, 1 ticked, 2 mixed. TransferFromControls goes back by a
// plain cast, so this order must match the numeric values of wxCheckBoxState.
constexpr wxCheckBoxState kBoxStates[] = {wxCHK_UNCHECKED, wxCHK_CHECKED, wxCHK_UNDETERMINED};

} // namespace

wxRect CDlgViewSubjects::s_lastPlace;

CDlgViewSubjects::CDlgViewSubjects(Drawing_Scene& view, wxWindow* parent)
    : CKXDialog(kTemplateName, parent), m_values(view)
{
}

int CDlgViewSubjects::DoModal()
{
    const int result = CKXDialog::DoModal();
    // The place is kept whichever button ended the dialog, but only while the window still exists
    // to be asked for it.
    if (GetHandle())
        s_lastPlace = GetScreenRect();
    return result;
}

bool CDlgViewSubjects::OnInitDialog()
{
    m_list = new CLampListBox(this, wxID_ANY);
    wxXmlResource::Get()->AttachUnknownControl("IDC_SUBJECTS_OPERATIONS", m_list, this);
    // Row i of the list becomes item i of m_values; TransferFromControls relies on that.
    for (const SubjectItem& item : m_values.items)
        m_list->Append(wxString::FromUTF8(item.name), item.ticked, item.operation);
    // The dialog opens with all operations selected, so the boxes first show the states merged
    // over the whole list.
    m_list->SelectAll();
    m_values.MergeSelection();
    TransferToControls();
    UpdateControlStates();
    m_list->Bind(wxEVT_LISTBOX, &CDlgViewSubjects::OnSelectionChanged, this);
    for (const char* name : kSubjectBoxes)
        Bind(wxEVT_CHECKBOX, &CDlgViewSubjects::ApplyToSelection, this, XRCID(name));
    for (const char* name : {"IDC_SUBJECTS_RENDERED", "IDC_SUBJECTS_WIREFRAME", "IDC_SUBJECTS_SEGMENT"})
        Bind(wxEVT_CHECKBOX, &CDlgViewSubjects::OnSceneBox, this, XRCID(name));
    Bind(wxEVT_BUTTON, &CDlgViewSubjects::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgViewSubjects::OnHelp, this, wxID_HELP);
    Layout();
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    // The rectangle is empty until a first dialog has closed, and then the default position stays.
    // Only the corner is reused, as the size has just been fitted to the content.
    if (!s_lastPlace.IsEmpty())
        Move(s_lastPlace.GetTopLeft());
    return CKXDialog::OnInitDialog();
}

void CDlgViewSubjects::TransferToControls()
{
    for (const SceneBox& box : kSceneBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(box.name))))
            check->SetValue(m_values.scene.*box.value);
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    if (auto* title = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("IDC_SUBJECTS_TITLE_TEXT"))))
        title->ChangeValue(wxString::FromUTF8(m_values.scene.title));
    for (int s = 0; s < kSubjectCount; ++s)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(kSubjectBoxes[s]))))
            check->Set3StateValue(kBoxStates[m_values.states[s]]);
}

void CDlgViewSubjects::TransferFromControls()
{
    for (const SceneBox& box : kSceneBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(box.name))))
            m_values.scene.*box.value = check->GetValue();
    if (auto* title = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("IDC_SUBJECTS_TITLE_TEXT"))))
        m_values.scene.title = title->GetValue().utf8_string();
    for (int s = 0; s < kSubjectCount; ++s)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(kSubjectBoxes[s]))))
            m_values.states[s] = static_cast<int>(check->Get3StateValue());
    // Ticks and selection are copied together, so m_values knows which operations the merged
    // states belong to.
    for (std::size_t i = 0; i < m_values.items.size(); ++i) {
        m_values.items[i].ticked = m_list->IsChecked(i);
        m_values.items[i].selected = m_list->IsSelected(i);
    }
}

void CDlgViewSubjects::UpdateControlStates()
{
    const ViewSubjectsEnabled enabled = m_values.Enabled();
    // Only boxes named here are ever enabled or disabled; others, such as the Z-grid and toolpath
    // boxes, stay as the template has them. Enabled works on m_values, so the controls must have
    // been transferred before this is called.
    const std::pair<const char*, bool> states[] = {
        {"IDC_SUBJECTS_2D_CONTOURS", enabled.contours2D},
        {"IDC_SUBJECTS_BITMAPS", enabled.bitmaps},
        {"IDC_SUBJECTS_SUBSEGMENTS", enabled.subsegments},
        {"IDC_SUBJECTS_SIMULATIONS", enabled.simulations},
        {"IDC_SUBJECTS_DOWNWARD", enabled.downwardFaces},
        {"IDC_SUBJECTS_HIDDEN_LINES", enabled.removeHiddenLines},
        {"IDC_SUBJECTS_SEGMENT_TRANSLUCENT", enabled.segmentTranslucent},
        {"IDC_SUBJECTS_SUBSEGMENTS_TRANSLUCENT", enabled.subsegmentsTranslucent},
    };
    for (const auto& [name, on] : states)
        if (wxWindow* box = FindWindow(XRCID(name)))
            box->Enable(on);
}

void CDlgViewSubjects::OnSelectionChanged(wxCommandEvent&)
{
    // Reading comes first for two reasons: MergeSelection needs the new selection, and
    // TransferToControls rewrites all boxes and the title. A title just typed, which has no
    // handler of its own, would otherwise be overwritten with the old one.
    TransferFromControls();
    m_values.MergeSelection();
    TransferToControls();
    UpdateControlStates();
}

void CDlgViewSubjects::ApplyToSelection(wxCommandEvent& event)
{
    // This must come before the transfer, so that the clicked box is read as 0 and not as 2. Other
    // boxes may still be mixed and are read as 2.
    if (auto* box = dynamic_cast<wxCheckBox*>(event.GetEventObject());
        box && box->Get3StateValue() == wxCHK_UNDETERMINED)
        box->Set3StateValue(wxCHK_UNCHECKED);
    TransferFromControls();
    m_values.ApplyToSelection();
    UpdateControlStates();
}

void CDlgViewSubjects::OnSceneBox(wxCommandEvent&)
{
    // These boxes decide whether others can be used, so their new values must be in m_values
    // before the states are worked out.
    TransferFromControls();
    UpdateControlStates();
}

void CDlgViewSubjects::OnOK(wxCommandEvent&)
{
    // The last read catches a title or tick changed since the previous event. Apply is called only
    // here, so Cancel never reaches it.
    TransferFromControls();
    m_values.Apply();
    EndModal(wxID_OK);
}

void CDlgViewSubjects::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
