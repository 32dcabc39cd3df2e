/*
 * Ties the controls to one GeometryPlacementValues through validators, so that a transfer in
 * either direction moves them all. Preview and OK first pass Validate, which reads the controls
 * through UpdateControls and checks the scales, and then hand the values with the unit factor to
 * m_preview. Cancel skips the check and only has m_preview undo its work. The parent is redrawn
 * after Preview and Cancel, as its views may show the mesh.
 */
#include "dialogs/project/DlgAddGeometryTransformation.h"

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valgen.h>
#include <wx/valnum.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// These arrays are walked with one index, so entry i must mean the same axis in each of them and
// in the arrays of m_values.
const char* const kScaleEdits[] = {"IDC_SCALE_X", "IDC_SCALE_Y", "IDC_SCALE_Z"};
const char* const kRotationEdits[] = {"IDC_ROTATION_X", "IDC_ROTATION_Y", "IDC_ROTATION_Z"};
const char* const kTranslationEdits[] = {"IDC_TRANSLATION_X", "IDC_TRANSLATION_Y", "IDC_TRANSLATION_Z"};
const char* const kMirrorBoxes[] = {"IDC_MIRROR_X", "IDC_MIRROR_Y", "IDC_MIRROR_Z"};
const char* const kUnitTexts[] = {"IDC_UNIT_X", "IDC_UNIT_Y", "IDC_UNIT_Z"};

} // namespace

CDlgAddGeometryTransformation::CDlgAddGeometryTransformation(TransformationMatrix& matrix, KxProject& project,
                                                             std::string file,
                                                             std::function<void(int)> reportLoadError,
                                                             wxWindow* parent)
    : CKXDialog(kTemplateName, parent),
      m_preview(project, std::move(file), ThePreferences() && ThePreferences()->IsInch(), matrix),
      m_reportLoadError(std::move(reportLoadError))
{
}

// Asked anew at each Preview and OK; without preferences the neutral factor 1.0 is used.
double CDlgAddGeometryTransformation::UnitFactor() const
{
    return ThePreferences() ? ThePreferences()->GetUnitFactor() : 1.0;
}

bool CDlgAddGeometryTransformation::OnInitDialog()
{
    // Numbers as the user's locale writes them, up to 15 significant digits.
    auto number = [this](const char* name, double* value) {
        // SetValidator keeps a clone that holds the value pointer, so the pointer has to lead to a
        // member that lives as long as the dialog is in use, not to a local.
        if (wxWindow* edit = FindWindow(XRCID(name)))
            edit->SetValidator(wxFloatingPointValidator<double>(15, value, wxNUM_VAL_NO_TRAILING_ZEROES));
    };
    for (int i = 0; i < 3; ++i) {
        number(kScaleEdits[i], &m_values.scale[i]);
        number(kRotationEdits[i], &m_values.rotation[i]);
        number(kTranslationEdits[i], &m_values.translation[i]);
        if (wxWindow* box = FindWindow(XRCID(kMirrorBoxes[i])))
            box->SetValidator(wxGenericValidator(&m_values.mirror[i]));
        if (wxWindow* unit = FindWindow(XRCID(kUnitTexts[i])))
            unit->SetLabel(wxString::FromUTF8(ThePreferences() ? ThePreferences()->GetUnitString() : LoadStr(571)));
    }
    if (wxWindow* uniform = FindWindow(XRCID("IDC_UNIFORM"))) {
        uniform->SetValidator(wxGenericValidator(&m_values.uniform));
        uniform->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); });
    }
    // While Uniform is on, leaving the X scale is the moment at which Y and Z take over its new
    // value.
    if (wxWindow* scaleX = FindWindow(XRCID("IDC_SCALE_X")))
        scaleX->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            // Lets the text control do its own focus handling too.
            event.Skip();
            // UpdateControls rewrites the texts and enables or disables fields, so it waits until
            // the focus change is over.
            CallAfter([this] { UpdateControls(); });
        });
    Bind(wxEVT_BUTTON, &CDlgAddGeometryTransformation::OnPreview, this, XRCID("IDC_PREVIEW"));
    Bind(wxEVT_BUTTON, &CDlgAddGeometryTransformation::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgAddGeometryTransformation::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CDlgAddGeometryTransformation::OnHelp, this, wxID_HELP);
    // Has to come before UpdateControls, which starts by reading the controls and would otherwise
    // replace the initial values with whatever the template holds.
    TransferDataToWindow();
    UpdateControls();
    // At the left screen edge, a quarter of the screen down, so that the
    // views stay in sight for the preview.
    const int screen = wxDisplay::GetCount() > 0 ? wxDisplay(0u).GetGeometry().GetHeight() : 0;
    // A screen 1080 high puts the dialog at y 270; with no display the height counts as 0 and it
    // goes to the top.
    Move(0, screen / 4);
    return CKXDialog::OnInitDialog();
}

bool CDlgAddGeometryTransformation::UpdateControls()
{
    // The qualified name matters: this class's own Validate calls UpdateControls, so an
    // unqualified call would recurse without end.
    if (!wxWindow::Validate() || !TransferDataFromWindow())
        return false;
    // Scales of 2, 1 and 3 become 2, 2 and 2; the transfer below then shows them.
    if (m_values.uniform)
        m_values.scale[1] = m_values.scale[2] = m_values.scale[0];
    TransferDataToWindow();
    for (const char* name : {"IDC_SCALE_Y", "IDC_SCALE_Z"})
        if (wxWindow* edit = FindWindow(XRCID(name)))
            edit->Enable(!m_values.uniform);
    return true;
}

bool CDlgAddGeometryTransformation::Validate()
{
    if (!UpdateControls())
        return false;
    // 0 means that the scales are accepted; otherwise the result counts axes from 1, hence the
    // subtraction below. A result of 2 selects kScaleEdits[1], the Y field.
    const int axis = InvalidScaleAxis(m_values);
    if (axis == 0)
        return true;
    ShowMessage(LoadStr(346), LoadStr(275), kMsgOk | kMsgIconWarning);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kScaleEdits[axis - 1])))) {
        edit->SetFocus();
        edit->SelectAll();
    }
    return false;
}

void CDlgAddGeometryTransformation::OnPreview(wxCommandEvent&)
{
    if (!Validate())
        return;
    wxBusyCursor wait;
    const int result = m_preview.Preview(m_values, UnitFactor());
    // Results 0 and 1 are not passed on as load errors; the callback may also be empty.
    if (result != 0 && result != 1 && m_reportLoadError)
        m_reportLoadError(result);
    if (wxWindow* parent = GetParent())
        parent->Refresh(false);
}

void CDlgAddGeometryTransformation::OnOK(wxCommandEvent&)
{
    if (!Validate())
        return;
    wxBusyCursor wait;
    // The values were read again just above, so edits made since the last preview are included.
    m_preview.Ok(m_values, UnitFactor());
    EndModal(wxID_OK);
}

void CDlgAddGeometryTransformation::OnCancel(wxCommandEvent&)
{
    {
        // The inner block ends the busy cursor before the parent is redrawn and the dialog closes.
        wxBusyCursor wait;
        m_preview.Cancel();
    }
    if (wxWindow* parent = GetParent())
        parent->Refresh(false);
    EndModal(wxID_CANCEL);
}

void CDlgAddGeometryTransformation::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
