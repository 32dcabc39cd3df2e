#pragma once

class wxDialog;
class wxWindow;

// The help keys and the context help mode of every window of the program.
namespace kx {

// F1 in dialog asks for help on the focused control: the request
// (wxEVT_HELP) rises through the control's page, which may answer it, to the
// dialog, which presses its Help button. Shift+F1 starts the context help
// mode. A dialog without a Help button lets the request go on.
void BindDialogHelp(wxDialog& dialog);

// F1 in top: a help request (wxEVT_HELP) to its focused control, or to top
// itself when none of its controls has the focus; it rises to top.
void AskHelpOfFocus(wxWindow& top);

// The context help mode: the pointer becomes the help cursor until the next
// click. The clicked window then gets a help request at the click's point
// instead of the click; a chosen menu item or tool bar button gets one with
// the command's id and the menu or tool bar as its object, and its command
// does not run. Escape or another mouse button ends the mode without help.
void BeginContextHelp();
bool InContextHelp();

} // namespace kx
