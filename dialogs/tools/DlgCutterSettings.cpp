/*
 * Runs the cutter settings dialog and its live preview around one set of values, m_values. Control
 * events read the fields into it with FromControls, and a change of shape or box then switches
 * fields and refills them with ToControls. Validate checks the values and sets the flag that the
 * preview reads, together with the values, when it paints. The cutter and the file title are
 * written only in OnOK, after a check that passes.
 */
#include "dialogs/tools/DlgCutterSettings.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/tools/CutterPreview.h"
#include "dialogs/tools/DlgToolLibrary.h"
#include "kernel/KxKernelApp.h"
#include "model/Cutter.h"
#include "model/Preferences.h"

namespace kx {

namespace {

struct Field {
    const char* name;
    int control;
    std::string CutterSettingsValues::*member;
    // Extra labels that follow the field's enabled state.
    const char* labels[2];
};

// Drives filling, reading, enabling and focusing alike, so a text field left out here would be
// neither shown nor read. The names must match the XRC resource; a name not found there is skipped
// silently.
constexpr Field kFields[] = {
    {"IDC_CUTTER_NAME", kCutterName, &CutterSettingsValues::name, {}},
    {"IDC_CUTTER_FILE_NAME", kCutterFileName, &CutterSettingsValues::fileName, {}},
    {"IDC_CUTTER_DIAMETER", kCutterDiameter, &CutterSettingsValues::cuttingDiameter, {}},
    {"IDC_CUTTER_TIP_DIAMETER", kCutterTipDiameter, &CutterSettingsValues::tipDiameter,
     {"IDC_LABEL_1870", "IDC_UNIT_1006"}},
    {"IDC_CUTTER_TIP_ANGLE", kCutterTipAngle, &CutterSettingsValues::tipAngle, {"IDC_LABEL_1869", "IDC_LABEL_1868"}},
    {"IDC_CUTTER_CUTTING_LENGTH", kCutterCuttingLength, &CutterSettingsValues::cuttingLength, {}},
    {"IDC_CUTTER_FREE_LENGTH", kCutterFreeLength, &CutterSettingsValues::freeLength, {}},
    {"IDC_CUTTER_SHAFT_DIAMETER", kCutterShaftDiameter, &CutterSettingsValues::shaftDiameter,
     {"IDC_LABEL_1633", "IDC_UNIT_1002"}},
    {"IDC_CUTTER_FLUTE_LENGTH", kCutterFluteLength, &CutterSettingsValues::fluteLength,
     {"IDC_LABEL_1634", "IDC_UNIT_1003"}},
    {"IDC_CUTTER_SLOPE_ANGLE", kCutterSlopeAngle, &CutterSettingsValues::slopeAngle,
     {"IDC_LABEL_1871", "IDC_LABEL_1872"}},
    {"IDC_CUTTER_NUMBER", kCutterNumberInMachine, &CutterSettingsValues::numberInMachine, {}},
    {"IDC_CUTTER_MAX_SPINDLE", kCutterMaximumSpindlespeed, &CutterSettingsValues::maximumSpindlespeed, {}},
    {"IDC_CUTTER_AUTO_FEEDRATE", kCutterAutoFeedrate, &CutterSettingsValues::autoFeedrate, {}},
    {"IDC_CUTTER_AUTO_SPINDLE", kCutterAutoSpindlespeed, &CutterSettingsValues::autoSpindlespeed, {}},
};

constexpr const char* kRadios[6] = {"IDC_CUTTER_FLAT",  "IDC_CUTTER_BALL",           "IDC_CUTTER_BALL_FLAT_TIP",
                                    "IDC_CUTTER_CONIC", "IDC_CUTTER_CONIC_FLAT_TIP", "IDC_CUTTER_CONIC_BALL_TIP"};

const char* NameOfControl(int control)
{
    for (const Field& field : kFields)
        if (field.control == control)
            return field.name;
    return nullptr;
}

} // namespace

// ----------------------------------------------------------------- preview

CStaticCutterPreview::CStaticCutterPreview(wxWindow* parent, const CDlgCutterSettings& dialog)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(120, 200), wxBORDER_NONE), m_dialog(dialog)
{
    // Needed for painting the whole area in OnPaint: the system does not erase the background
    // first, which avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStaticCutterPreview::OnPaint, this);
}

void CStaticCutterPreview::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetClippingRegion(0, 0, size.x, size.y);
    const wxPen solid(wxColour(255, 0, 0), 1, wxPENSTYLE_SOLID);
    const wxPen dotted(wxColour(255, 0, 0), 1, wxPENSTYLE_DOT);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const PreviewStroke& stroke :
         CutterPreviewStrokes(size.x, size.y, m_dialog.Values(), m_dialog.PreviewInvalid())) {
        dc.SetPen(stroke.dotted ? dotted : solid);
        if (stroke.kind == PreviewStroke::Arc) {
            // The stroke holds the edges of its box while wx wants width and height: left 10 and
            // right 50 give a width of 40.
            dc.DrawEllipticArc(stroke.left, stroke.top, stroke.right - stroke.left, stroke.bottom - stroke.top,
                               stroke.startAngle, stroke.endAngle);
            continue;
        }
        // Starting at 1 joins each point to the one before it, so a stroke with fewer than two
        // points draws nothing.
        for (std::size_t i = 1; i < stroke.points.size(); ++i)
            dc.DrawLine(stroke.points[i - 1].x, stroke.points[i - 1].y, stroke.points[i].x, stroke.points[i].y);
    }
}

// ------------------------------------------------------------------ dialog

CDlgCutterSettings::CDlgCutterSettings(Cutter& cutter, std::string& fileTitle, int mode, wxWindow* owner)
    : CKXDialog(kTemplateName, owner), m_cutter(cutter), m_fileTitle(fileTitle), m_mode(mode)
{
    // Both copies start equal; m_shown is not touched again, so that OnOK can tell which texts
    // were edited. Without preferences both stay empty.
    if (const Preferences* prefs = ThePreferences())
        m_shown = m_values = CutterSettingsFrom(cutter, fileTitle, *prefs);
}

bool CDlgCutterSettings::OnInitDialog()
{
    m_preview = new CStaticCutterPreview(this, *this);
    // If the resource has no place for the preview, the window is destroyed and the pointer
    // cleared, which Redraw tests for.
    if (!wxXmlResource::Get()->AttachUnknownControl("IDC_CUTTER_PREVIEW", m_preview, this)) {
        m_preview->Destroy();
        m_preview = nullptr;
    }
    const std::string unit = ThePreferences() ? ThePreferences()->GetUnitString() : std::string("mm");
    for (const char* label : {"IDC_UNIT_1001", "IDC_UNIT_1002", "IDC_UNIT_1003", "IDC_UNIT_1004", "IDC_UNIT_1005",
                              "IDC_UNIT_1006"})
        if (wxWindow* control = FindWindow(XRCID(label)))
            control->SetLabel(wxString::FromUTF8(unit));
    // Set once, here: ApplyEnabling passes over the file name, so a later change of shape cannot
    // switch it back on.
    if (wxWindow* file = FindWindow(XRCID("IDC_CUTTER_FILE_NAME")))
        file->Enable(m_mode == 1);
    ApplyEnabling();
    ToControls();
    Validate(false);

    // Handlers are bound after the first fill, so filling the controls does not call them.
    for (const char* radio : kRadios)
        Bind(wxEVT_RADIOBUTTON, &CDlgCutterSettings::OnShapeChanged, this, XRCID(radio));
    Bind(wxEVT_CHECKBOX, &CDlgCutterSettings::OnShapeChanged, this, XRCID("IDC_CUTTER_MULTIPLE"));
    Bind(wxEVT_CHECKBOX, &CDlgCutterSettings::OnAutoSpeeds, this, XRCID("IDC_CUTTER_AUTO"));
    // The four fields left out do not change the drawing. Their texts are picked up by the next
    // FromControls, at the latest on OK.
    for (const Field& field : kFields)
        if (field.control != kCutterName && field.control != kCutterFileName && field.control != kCutterNumberInMachine &&
            field.control != kCutterMaximumSpindlespeed)
            Bind(wxEVT_TEXT, &CDlgCutterSettings::OnFieldChanged, this, XRCID(field.name));
    Bind(wxEVT_BUTTON, &CDlgCutterSettings::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgCutterSettings::OnHelp, this, wxID_HELP);
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

// Answers from m_values, not from the controls, so the result is only as recent as the last
// FromControls.
bool CDlgCutterSettings::FieldEnabled(int control) const
{
    switch (control) {
    case kCutterTipDiameter: return CutterTipDiameterEnabled(m_values.radio);
    case kCutterTipAngle: return CutterTipAngleEnabled(m_values.radio);
    case kCutterShaftDiameter:
    case kCutterFluteLength:
    case kCutterSlopeAngle: return m_values.multipleDiameter;
    case kCutterAutoFeedrate:
    case kCutterAutoSpindlespeed: return m_values.autoSpeeds;
    default: return true;
    }
}

void CDlgCutterSettings::ApplyEnabling()
{
    for (const Field& field : kFields) {
        if (field.control == kCutterFileName)
            continue;
        const bool enabled = FieldEnabled(field.control);
        if (wxWindow* control = FindWindow(XRCID(field.name)))
            control->Enable(enabled);
        for (const char* label : field.labels)
            if (label)
                if (wxWindow* control = FindWindow(XRCID(label)))
                    control->Enable(enabled);
    }
}

void CDlgCutterSettings::FromControls()
{
    // Texts must be read before the radios and boxes below, while FieldEnabled still answers for
    // the old state. Going from flat to conic, the tip angle field is still empty; radio 0 says it
    // is off, so the stored angle is kept and ToControls can show it. Read the other way round,
    // the empty text would replace it.
    for (const Field& field : kFields)
        if (field.control == kCutterFileName || FieldEnabled(field.control))
            if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(field.name))))
                m_values.*field.member = text->GetValue().utf8_string();
    for (int i = 0; i < 6; ++i)
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(kRadios[i]))); radio && radio->GetValue())
            m_values.radio = i;
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("IDC_CUTTER_MULTIPLE"))))
        m_values.multipleDiameter = box->GetValue();
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("IDC_CUTTER_AUTO"))))
        m_values.autoSpeeds = box->GetValue();
}

void CDlgCutterSettings::ToControls()
{
    m_filling = true;
    for (const Field& field : kFields)
        if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(field.name)))) {
            const bool shown = field.control == kCutterFileName || FieldEnabled(field.control);
            const wxString value = shown ? wxString::FromUTF8(m_values.*field.member) : wxString();
            // A text that is already right is not set again, which leaves the caret and selection
            // in it alone.
            if (text->GetValue() != value)
                text->ChangeValue(value);
        }
    if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(kRadios[m_values.radio % 6]))))
        radio->SetValue(true);
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("IDC_CUTTER_MULTIPLE"))))
        box->SetValue(m_values.multipleDiameter);
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("IDC_CUTTER_AUTO"))))
        box->SetValue(m_values.autoSpeeds);
    m_filling = false;
    Redraw();
}

void CDlgCutterSettings::Redraw()
{
    if (m_preview)
        m_preview->Refresh();
}

bool CDlgCutterSettings::Validate(bool messages)
{
    const CutterCheck check = CheckCutterSettings(m_values);
    // Set before any return and before the redraw, so the preview follows the check even when no
    // message is wanted.
    m_previewInvalid = check.PreviewInvalid();
    Redraw();
    if (!messages || check.code == 0)
        return check.Passes();
    // The warning is shown as information and still returns true, so OK goes on to close the
    // dialog without moving the focus.
    const unsigned icon = check.Passes() ? kMsgIconInformation : kMsgIconWarning;
    ShowMessage(LoadStr(check.MessageId()), LoadStr(check.CaptionId()), kMsgOk | icon);
    if (!check.Passes())
        if (const char* name = NameOfControl(check.control))
            FocusWithTextSelected(this, name);
    return check.Passes();
}

void CDlgCutterSettings::OnShapeChanged(wxCommandEvent&)
{
    // The order matters: enabling depends on the values just read, and filling shows or blanks
    // each field by that same state.
    FromControls();
    ApplyEnabling();
    ToControls();
    Validate(false);
}

void CDlgCutterSettings::OnAutoSpeeds(wxCommandEvent&)
{
    // No new check is needed: the speed checks, codes 20 to 22, never set the preview flag.
    FromControls();
    ApplyEnabling();
    ToControls();
}

void CDlgCutterSettings::OnFieldChanged(wxCommandEvent&)
{
    if (m_filling)
        return;
    // The fields are not refilled here, so nothing is written into the one being typed in.
    FromControls();
    Validate(false);
}

void CDlgCutterSettings::OnOK(wxCommandEvent&)
{
    FromControls();
    if (!Validate(true))
        return;
    m_fileTitle = m_values.fileName;
    // The factor must be the one CutterSettingsFrom multiplied by, as the lengths are divided by
    // it here. The file title and cutter are references, so the caller sees both changes once the
    // dialog closes.
    WriteCutterSettings(m_values, m_shown, ThePreferences() ? ThePreferences()->GetUnitFactor() : 1.0, m_cutter);
    EndModal(wxID_OK);
}

void CDlgCutterSettings::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
