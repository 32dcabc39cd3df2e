#pragma once

#include <initializer_list>
#include <string>

class wxWindow;

// The data exchange of the operation pages with their template's controls,
// by the controls' template names. A control the template lacks is left
// alone.
namespace kx {

// Shows text in a text field without sending an edit event; an equal text
// leaves the caret where it is.
void PutText(wxWindow& page, const char* name, const std::string& text);
std::string GetText(wxWindow& page, const char* name);
void PutCheck(wxWindow& page, const char* name, bool checked);
bool GetCheck(wxWindow& page, const char* name);
// The radio button of index among names is selected.
void PutRadio(wxWindow& page, std::initializer_list<const char*> names, int index);
// The index of the selected radio button among names, -1 for none.
int GetRadio(wxWindow& page, std::initializer_list<const char*> names);
void EnableControls(wxWindow& page, std::initializer_list<const char*> names, bool enabled);
void ShowControls(wxWindow& page, std::initializer_list<const char*> names, bool shown);
// Binds a click of each named control (button, check box, radio button)
// to handler.
template <class Handler>
void BindClicks(wxWindow& page, std::initializer_list<const char*> names, Handler handler);
// A whole-number field: false, with a message naming the range and the
// focus in the field, when it holds no number from low to high; a disabled
// field leaves value as it is.
bool GetNumber(wxWindow& page, const char* name, int low, int high, int& value);
// Lets the named field take only the characters of whole numbers.
void SetNumberRange(wxWindow& page, const char* name, int low, int high);
// The views show a file just loaded; its toolpath is calculated once the
// sheet is closed, not under it.
void RedrawViews();

} // namespace kx

#include <wx/event.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

namespace kx {

template <class Handler>
void BindClicks(wxWindow& page, std::initializer_list<const char*> names, Handler handler)
{
    for (const char* name : names)
        if (wxWindow* control = page.FindWindow(wxXmlResource::GetXRCID(name))) {
            control->Bind(wxEVT_BUTTON, handler);
            control->Bind(wxEVT_CHECKBOX, handler);
            control->Bind(wxEVT_RADIOBUTTON, handler);
        }
}

} // namespace kx
