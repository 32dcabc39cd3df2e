/*
 * Runs the dialog that sets the X and Y centre of an operation's strategy, by typing or with a
 * tool in a view of the part. StrategyCentreValues holds the numbers and their display form.
 * SetCentre takes a new centre and refills the fields, while OnTyped passes text to the values and
 * redraws the view. Both directions share m_filling, which stops filled-in text from being read as
 * typing.
 */
#include "dialogs/project/DlgSetStrategyCentre.h"

#include "dialogs/project/SegmentDialogFields.h"

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "kernel/KxKernelApp.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Indexed by axis, 0 for X and 1 for Y, the same numbers that m_values takes.
const char* const kCentreFields[] = {"IDC_CENTRE_X", "IDC_CENTRE_Y"};
constexpr int kSetCentreButton = 1579;

// The part's translation is passed on in both cases; the relative flag goes with it to
// FromPreferences.
EditorNumbers NumbersOf(Part& part, bool relative)
{
    double t[3] = {0.0, 0.0, 0.0};
    part.GetTranslation(&t[0], &t[1], &t[2]);
    return EditorNumbers::FromPreferences(relative, t);
}

wxString Text(const std::string& s) { return wxString::FromUTF8(s); }

} // namespace

// Both pointers are read here without a check and again in OnInitDialog, so they must not be null
// and must still be valid when the dialog opens.
CDlgSetStrategyCentre::CDlgSetStrategyCentre(Part& part, Operation_Base& operation, bool relative, double* centreX,
                                             double* centreY, wxWindow* parent)
    : CGraphicalEditorDialog(kTemplateName, parent), m_part(part), m_operation(operation), m_centreX(centreX),
      m_centreY(centreY), m_values(*centreX, *centreY, NumbersOf(part, relative))
{
}

int CDlgSetStrategyCentre::ButtonOfTool(int tool) const
{
    // The base class is asked first; a negative answer means that it has no button for the tool,
    // which leaves the centre tool.
    const int shared = CGraphicalEditorDialog::ButtonOfTool(tool);
    return shared >= 0 ? shared : kSetCentreButton;
}

int CDlgSetStrategyCentre::ToolOfButton(int id) const
{
    return id == kSetCentreButton ? CStrategyCentreView::kToolSetCentre : CGraphicalEditorDialog::ToolOfButton(id);
}

bool CDlgSetStrategyCentre::OnInitDialog()
{
    m_centreView = new CStrategyCentreView(this, *this, *this, &m_part, *m_centreX, *m_centreY);
    m_centreView->SetMinSize(wxSize(200, 200));
    InitFrame(m_centreView);
    // Without preferences, the unit label falls back to text 571.
    const wxString unit = Text(ThePreferences() ? ThePreferences()->GetUnitString() : LoadStr(571));
    for (const char* name : {"IDC_UNIT1", "IDC_UNIT2"})
        if (wxWindow* label = FindWindow(XRCID(name)))
            label->SetLabel(unit);
    SetTitle(Text(m_values.Title(m_part.GetName(), m_operation.GetName())));
    for (int axis = 0; axis < 2; ++axis)
        if (wxWindow* edit = FindWindow(XRCID(kCentreFields[axis])))
            edit->Bind(wxEVT_TEXT, [this, axis](wxCommandEvent&) { OnTyped(axis); });
    Bind(wxEVT_BUTTON, &CDlgSetStrategyCentre::OnHelp, this, wxID_HELP);
    ShowValues();
    FinishFrame();
    return CGraphicalEditorDialog::OnInitDialog();
}

// Refreshes the mouse texts as well as the two centre fields, so one call brings the displayed
// numbers up to date.
void CDlgSetStrategyCentre::ShowValues()
{
    m_filling = true;
    for (int axis = 0; axis < 2; ++axis)
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kCentreFields[axis]))))
            edit->ChangeValue(Text(m_values.Shown(axis)));
    ShowMouseTexts(*this, [this](int axis) { return m_values.ShownMouse(axis); });
    m_filling = false;
}

void CDlgSetStrategyCentre::OnTyped(int axis)
{
    if (m_filling)
        return;
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kCentreFields[axis])));
    // Text that Type turns down causes no redraw, so a half-typed number can stay in the field.
    if (edit && m_values.Type(axis, edit->GetValue().utf8_string()) && m_centreView)
        m_centreView->Redraw();
}

// Does not ask for a redraw, unlike OnTyped; it updates the numbers and their fields.
void CDlgSetStrategyCentre::SetCentre(double x, double y)
{
    m_values.SetCentre(x, y);
    ShowValues();
}

void CDlgSetStrategyCentre::SetMousePosition(double x, double y, double z, bool valid)
{
    m_values.SetMousePosition(x, y, z, valid, m_centreView ? m_centreView->GetViewDirection() : kSideTop);
    ShowMouseTexts(*this, [this](int axis) { return m_values.ShownMouse(axis); });
}

void CDlgSetStrategyCentre::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, StrategyCentreValues::kHelpTopic);
}

} // namespace kx
