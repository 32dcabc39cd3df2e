/*
 * Moves values between the operation pages' controls and plain C++ values, looking up each control
 * by its XRC name at the moment of use. The Put functions raise no click or edit events, so a page
 * can fill itself without setting off its own handlers. When a control is missing or of another
 * class, a Get function returns a neutral value: an empty string, false or -1. GetNumber also
 * tells the user about bad input, while RedrawViews works on the application's views instead of a
 * page.
 */
#include "dialogs/operation/OperationPageControls.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include "calc/CalculationDriver.h"
#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/WxUserInterface.h"

namespace kx {

namespace {

constexpr unsigned kEnterInteger = 30950;
constexpr unsigned kEnterIntegerBetween = 30960;
constexpr unsigned kCaptionPropertyError = 280;

template <class T>
T* Find(wxWindow& page, const char* name)
{
    return dynamic_cast<T*>(page.FindWindow(wxXmlResource::GetXRCID(name)));
}

} // namespace

void PutText(wxWindow& page, const char* name, const std::string& text)
{
    auto* field = Find<wxTextCtrl>(page, name);
    const wxString value = wxString::FromUTF8(text);
    if (field && field->GetValue() != value)
        field->ChangeValue(value);
}

std::string GetText(wxWindow& page, const char* name)
{
    auto* field = Find<wxTextCtrl>(page, name);
    return field ? field->GetValue().utf8_string() : std::string();
}

void PutCheck(wxWindow& page, const char* name, bool checked)
{
    if (auto* box = Find<wxCheckBox>(page, name))
        box->SetValue(checked);
}

bool GetCheck(wxWindow& page, const char* name)
{
    auto* box = Find<wxCheckBox>(page, name);
    return box && box->GetValue();
}

void PutRadio(wxWindow& page, std::initializer_list<const char*> names, int index)
{
    // i counts missing buttons too, so an index keeps its meaning when the template lacks one of
    // the names. An index outside the list, such as -1, leaves the present choice alone.
    int i = 0;
    for (const char* name : names) {
        if (auto* radio = Find<wxRadioButton>(page, name))
            if (i == index)
                radio->SetValue(true);
        ++i;
    }
}

int GetRadio(wxWindow& page, std::initializer_list<const char*> names)
{
    int i = 0;
    for (const char* name : names) {
        if (auto* radio = Find<wxRadioButton>(page, name); radio && radio->GetValue())
            return i;
        ++i;
    }
    return -1;
}

void EnableControls(wxWindow& page, std::initializer_list<const char*> names, bool enabled)
{
    for (const char* name : names)
        if (wxWindow* control = page.FindWindow(wxXmlResource::GetXRCID(name)))
            control->Enable(enabled);
}

void ShowControls(wxWindow& page, std::initializer_list<const char*> names, bool shown)
{
    for (const char* name : names)
        if (wxWindow* control = page.FindWindow(wxXmlResource::GetXRCID(name)))
            control->Show(shown);
}

bool GetNumber(wxWindow& page, const char* name, int low, int high, int& value)
{
    auto* field = Find<wxTextCtrl>(page, name);
    // A field the user cannot change keeps the value it shows.
    if (!field || !field->IsEnabled())
        return true;
    long number = 0;
    const bool isNumber = field->GetValue().ToLong(&number);
    // The range is tested on the long, before the cast to int could cut it. With a range of 1 to
    // 10, "12" fails and gets the message with the range, while "abc" is no number and gets the
    // plain one; value stays untouched in both cases.
    if (isNumber && number >= low && number <= high) {
        value = static_cast<int>(number);
        return true;
    }
    const std::string text = isNumber ? FormatText(LoadStr(kEnterIntegerBetween), {low, high}) : LoadStr(kEnterInteger);
    ShowMessage(text, LoadStr(kCaptionPropertyError), kMsgOk | kMsgIconWarning);
    field->SetFocus();
    field->SelectAll();
    return false;
}

void SetNumberRange(wxWindow& page, const char* name, int low, int high)
{
    if (auto* field = Find<wxTextCtrl>(page, name)) {
        // The null pointer ties the validator to no variable, so GetNumber is still needed to
        // fetch the value and check it. SetValidator keeps a clone, so this local object may go
        // out of scope.
        wxIntegerValidator<int> validator(nullptr, wxNUM_VAL_DEFAULT);
        validator.SetRange(low, high);
        field->SetValidator(validator);
    }
}

void RedrawViews()
{
    // The earlier value is put back afterwards, not zero, so a suspension already in force
    // outlasts this call.
    const std::uint8_t previous = CalculationSuspended.exchange(1);
    if (IMessageTarget* target = LinkedMessageTarget(GetMessageOwnerWindow()))
        target->SendMessage(WM_APP, 0, 0);
    CalculationSuspended.store(previous);
}

} // namespace kx
