/*
 * Carries segment values from SetSegmentValues to the controls of a dialog. SegmentSetupOf
 * condenses the caller's arguments and the preferences into the setup from which a
 * SetSegmentValues is made. LabelSegmentDialog then writes the texts that follow from that setup,
 * and ShowSegmentFields can be called again whenever the values change. Controls are looked up by
 * resource name, and a name the dialog does not have is passed over.
 */
#include "dialogs/project/SegmentDialogFields.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Indexed by field number. SetSegmentValues takes field % 3 as the axis and field + 3 as the
// matching maximum, so a changed order would tie controls to the wrong values.
const char* const kEditedFields[] = {"IDC_SEG_MIN_X", "IDC_SEG_MIN_Y", "IDC_SEG_MIN_Z",
                                     "IDC_SEG_MAX_X", "IDC_SEG_MAX_Y", "IDC_SEG_MAX_Z"};
const char* const kReferenceFields[] = {"IDC_REF_MIN_X", "IDC_REF_MIN_Y", "IDC_REF_MIN_Z",
                                        "IDC_REF_MAX_X", "IDC_REF_MAX_Y", "IDC_REF_MAX_Z"};
const char* const kMouseTexts[] = {"IDC_MOUSE_X", "IDC_MOUSE_Y", "IDC_MOUSE_Z"};
constexpr int kAngleLabel = 629;

wxString Text(const std::string& s) { return wxString::FromUTF8(s); }

void Label(wxWindow& dialog, const char* name, const wxString& text)
{
    if (wxWindow* label = dialog.FindWindow(XRCID(name)))
        label->SetLabel(text);
}

} // namespace

const char* EditedFieldName(int field) { return kEditedFields[field]; }

SetSegmentSetup SegmentSetupOf(Operation_Base* operation, bool relative, double tx, double ty, double tz,
                               bool rotary, bool support, bool freeform)
{
    SetSegmentSetup s;
    // Support wins even when an operation is given; without either, the part itself is edited.
    s.mode = support ? SetSegmentMode::Support : operation ? SetSegmentMode::Operation : SetSegmentMode::Part;
    s.rotary = rotary;
    s.relative = relative;
    s.freeform = freeform;
    s.translation[0] = tx, s.translation[1] = ty, s.translation[2] = tz;
    // The cast also yields null for a null operation, so part mode and operations of other kinds
    // keep zEditable true.
    if (auto* bitmap = dynamic_cast<OperationBitmap*>(operation))
        s.zEditable = bitmap->GetRelativeToPart();
    // Without preferences the setup keeps its defaults, factor 1.0 and two decimals.
    if (const Preferences* prefs = ThePreferences()) {
        s.unitFactor = prefs->GetUnitFactor();
        s.format = prefs->GetFormatString();
    }
    return s;
}

void LabelSegmentDialog(wxDialog& dialog, const SetSegmentValues& values, const Part& part,
                        const Operation_Base* operation)
{
    const wxString unit = Text(ThePreferences() ? ThePreferences()->GetUnitString() : LoadStr(571));
    for (int i = 1; i <= 6; ++i)
        Label(dialog, wxString::Format("IDC_UNIT%d", i).c_str(), unit);
    const auto titles = values.GroupTitles();
    Label(dialog, "IDC_PARENT_TEXT", Text(LoadStr(titles[0])));
    Label(dialog, "IDC_SEGMENT_TEXT", Text(LoadStr(titles[1])));
    // Only the angle case writes a label; otherwise the text from the resource stays.
    if (values.EditedRowIsAngle())
        Label(dialog, "IDC_SEG_Y_LABEL", Text(LoadStr(kAngleLabel)));
    if (values.ReferenceRowIsAngle())
        Label(dialog, "IDC_REF_Y_LABEL", Text(LoadStr(kAngleLabel)));
    dialog.SetTitle(Text(values.Title(part.GetName(), operation ? operation->GetName() : std::string())));
}

void ShowSegmentFields(wxWindow& dialog, const SetSegmentValues& values)
{
    for (int i = 0; i < SetSegmentValues::kFieldCount; ++i) {
        // ChangeValue sends no text event, unlike SetValue, so filling a field does not come back
        // as if the user had typed.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID(kEditedFields[i]))))
            if (edit->GetValue() != Text(values.ShownField(i)))
                edit->ChangeValue(Text(values.ShownField(i)));
        // No comparison is needed here, since the user does not type in the reference fields.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(XRCID(kReferenceFields[i]))))
            edit->ChangeValue(Text(values.ShownReference(i)));
    }
    ShowMouseTexts(dialog, [&values](int axis) { return values.ShownMouse(axis); });
}

void ShowMouseTexts(wxWindow& dialog, const std::function<std::string(int)>& shown)
{
    for (int axis = 0; axis < 3; ++axis)
        Label(dialog, kMouseTexts[axis], Text(shown(axis)));
}

} // namespace kx
