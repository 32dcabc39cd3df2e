/*
 * Edits a copy of the default part's view settings. The constructor fills m_values from the first
 * scene, the two transfer methods move it to and from the controls, and only OK writes it into the
 * part, so leaving any other way changes nothing there. Handlers that alter m_values first pull in
 * the controls and then push everything back, which keeps edits made since the last transfer.
 */
#include "dialogs/project/DlgDefaultView.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "kernel/KxKernelApp.h"
#include "model/Drawing_Scene.h"
#include "model/Part.h"

namespace kx {

namespace {

// The check boxes and the values they stand for.
struct SubjectBox {
    const char* name;
    // A pointer to member of DefaultViewValues can also name a field inherited from SceneSubjects,
    // so one table covers both kinds.
    bool DefaultViewValues::*value;
};

// Both transfer methods walk this table, so a row is enough to load and store a further check box;
// its enabling is decided separately in UpdateControlStates.
constexpr SubjectBox kBoxes[] = {
    {"IDC_DEFVIEW_TITLE", &DefaultViewValues::showTitle},
    {"IDC_DEFVIEW_ORIENTATOR", &DefaultViewValues::orientator},
    {"IDC_DEFVIEW_WORKING_AREA", &DefaultViewValues::workingArea},
    {"IDC_DEFVIEW_RENDERED", &DefaultViewValues::rendered},
    {"IDC_DEFVIEW_DOWNWARD", &DefaultViewValues::downwardFaces},
    {"IDC_DEFVIEW_WIREFRAME", &DefaultViewValues::wireframe},
    {"IDC_DEFVIEW_HIDDEN_LINES", &DefaultViewValues::removeHiddenLines},
    {"IDC_DEFVIEW_POINTS", &DefaultViewValues::points},
    {"IDC_DEFVIEW_SEGMENT", &DefaultViewValues::segment},
    {"IDC_DEFVIEW_SEGMENT_TRANSLUCENT", &DefaultViewValues::segmentTranslucent},
    {"IDC_DEFVIEW_ORIGIN_ORIENTATOR", &DefaultViewValues::originOrientator},
    {"IDC_DEFVIEW_2D_CONTOURS", &DefaultViewValues::contours2D},
    {"IDC_DEFVIEW_BITMAPS", &DefaultViewValues::bitmaps},
    {"IDC_DEFVIEW_SUBSEGMENTS", &DefaultViewValues::subsegments},
    {"IDC_DEFVIEW_SUBSEGMENTS_TRANSLUCENT", &DefaultViewValues::subsegmentsTranslucent},
};

constexpr const char* kRotation[3] = {"IDC_DEFVIEW_ROTATION_X", "IDC_DEFVIEW_ROTATION_Y", "IDC_DEFVIEW_ROTATION_Z"};

} // namespace

// The part is kept by reference and must outlive the dialog, and it must have a scene at index 0
// to read from. The active angles are copied, so a later turn of that view is not noticed.
CDlgDefaultView::CDlgDefaultView(Part& defaultPart, double activeX, double activeY, double activeZ,
                                 wxWindow* parent)
    : CKXDialog("IDD_DEFAULT_VIEW", parent), m_part(defaultPart), m_active{activeX, activeY, activeZ},
      m_values(DefaultViewValuesOf(*defaultPart.GetDrawingScene(0)))
{
}

bool CDlgDefaultView::OnInitDialog()
{
    TransferToControls();
    // Runs after the transfer because it reads the controls back into m_values.
    UpdateControlStates();
    // The boxes that others depend on.
    for (const char* name : {"IDC_DEFVIEW_RENDERED", "IDC_DEFVIEW_WIREFRAME", "IDC_DEFVIEW_SEGMENT",
                             "IDC_DEFVIEW_SUBSEGMENTS"})
        Bind(wxEVT_CHECKBOX, &CDlgDefaultView::OnSubject, this, XRCID(name));
    Bind(wxEVT_BUTTON, &CDlgDefaultView::OnKxDefaults, this, XRCID("IDC_DEFVIEW_KX_DEFAULTS"));
    Bind(wxEVT_BUTTON, &CDlgDefaultView::OnActiveView, this, XRCID("IDC_DEFVIEW_ACTIVE_VIEW"));
    Bind(wxEVT_BUTTON, &CDlgDefaultView::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgDefaultView::OnHelp, this, wxID_HELP);
    Layout();
    // Makes the size needed by the laid-out controls the smallest size of the dialog and fits the
    // dialog to it.
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    return CKXDialog::OnInitDialog();
}

void CDlgDefaultView::TransferToControls()
{
    // Setting a check box from code sends no wxEVT_CHECKBOX, so this loop does not set off
    // OnSubject. A control that the template lacks is passed over.
    for (const SubjectBox& box : kBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(box.name))))
            check->SetValue(m_values.*box.value);
    if (auto* title = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("IDC_DEFVIEW_TITLE_TEXT"))))
        title->ChangeValue(wxString::FromUTF8(m_values.title));
    for (int i = 0; i < 3; ++i)
        if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kRotation[i]))))
            text->ChangeValue(wxString::FromUTF8(m_values.rotation[i]));
}

void CDlgDefaultView::TransferFromControls()
{
    // A box that is disabled is read as well, so its tick survives while its subject is off and is
    // stored on OK.
    for (const SubjectBox& box : kBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(box.name))))
            m_values.*box.value = check->GetValue();
    if (auto* title = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("IDC_DEFVIEW_TITLE_TEXT"))))
        m_values.title = title->GetValue().utf8_string();
    for (int i = 0; i < 3; ++i)
        if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kRotation[i]))))
            m_values.rotation[i] = text->GetValue().utf8_string();
}

void CDlgDefaultView::UpdateControlStates()
{
    // EnabledBoxes decides from m_values, so the click just made has to be read first.
    TransferFromControls();
    const DefaultViewEnabled enabled = EnabledBoxes(m_values);
    // With Rendered off and the other three subjects on, only the downward faces box is disabled;
    // its tick stays as it was.
    const std::pair<const char*, bool> states[] = {
        {"IDC_DEFVIEW_DOWNWARD", enabled.downwardFaces},
        {"IDC_DEFVIEW_HIDDEN_LINES", enabled.removeHiddenLines},
        {"IDC_DEFVIEW_SEGMENT_TRANSLUCENT", enabled.segmentTranslucent},
        {"IDC_DEFVIEW_SUBSEGMENTS_TRANSLUCENT", enabled.subsegmentsTranslucent},
    };
    for (const auto& [name, on] : states)
        if (wxWindow* box = FindWindow(XRCID(name)))
            box->Enable(on);
}

void CDlgDefaultView::OnSubject(wxCommandEvent&)
{
    UpdateControlStates();
}

void CDlgDefaultView::OnKxDefaults(wxCommandEvent&)
{
    // Without this, TransferToControls below would put back the ticks and the title of the last
    // transfer.
    TransferFromControls();
    const auto& rotation = Drawing_Scene::kDefaultRotation;
    SetRotationTexts(m_values, rotation[0], rotation[1], rotation[2]);
    // Only the rotation texts have changed, so the enabled states still hold and need no update.
    TransferToControls();
}

void CDlgDefaultView::OnActiveView(wxCommandEvent&)
{
    TransferFromControls();
    // Goes through the same text form as the defaults, so the fields show the angles with two
    // decimals.
    SetRotationTexts(m_values, m_active[0], m_active[1], m_active[2]);
    TransferToControls();
}

void CDlgDefaultView::OnOK(wxCommandEvent&)
{
    // Typing in a text field triggers no transfer of its own, so the last edits reach m_values
    // only here.
    TransferFromControls();
    ApplyDefaultView(m_part, m_values);
    EndModal(wxID_OK);
}

void CDlgDefaultView::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
