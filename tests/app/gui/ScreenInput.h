#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

class wxWindow;

// What the GUI tests need of the X server beyond wxUIActionSimulator: wheel
// notches (buttons 4 and 5 through XTest), pixels read back from the screen,
// and the loss of a mouse capture as the toolkit reports it.
namespace kxtest {

// Turns the wheel under the pointer by notches: positive forward (away from
// the user), negative back; one press and release per notch.
void TurnWheel(int notches);

// Presses and releases the key of an X key symbol (XK_Escape) and returns
// at once: unlike wxUIActionSimulator it handles no events of the program
// meanwhile, so the key waits for the program as a user's key does.
void StrikeKey(unsigned long keysym);
// Gives the keyboard to the top-level window top, as a desktop gives it to
// a new dialog, and strikes the key there. wxUIActionSimulator hands the
// keyboard to the window wx holds active first, which a native dialog (the
// desktop's file chooser) may not be yet: its keys then went to the window
// below.
void StrikeKeyIn(wxWindow* top, unsigned long keysym);

// The colour of a point of window (client coordinates) as shown on screen.
wxColour ScreenPixel(wxWindow* window, const wxPoint& clientPoint);

// What the screen shows of window, its frame included when it is a top
// level window; an empty image when the screen cannot be read.
wxImage ScreenImage(wxWindow* window);

// The pointer's position in window's client coordinates.
wxPoint PointerIn(wxWindow* window);

// Tells the window holding the mouse capture that it has lost it, as the
// toolkit does when a grab is broken by another window.
void BreakMouseCapture();

} // namespace kxtest
