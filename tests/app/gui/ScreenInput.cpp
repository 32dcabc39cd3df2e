/*
 * Plays the user's wheel and keys through the X server's XTest extension and reads back what the
 * screen shows. Input and pixel reads each open the display for the call and do nothing, or return
 * an empty result, when it can't be opened. Window positions are turned into screen coordinates
 * first, because pixels are read from the root window.
 */
#include "ScreenInput.h"

#include "harness/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/utils.h>
#include <wx/window.h>

namespace kxtest {

void TurnWheel(int notches)
{
    auto display = OpenXDisplay();
    if (!display)
        return;
    // X reports the wheel as buttons: 4 is up, 5 is down. So -3 clicks button 5 three times, and 0
    // clicks nothing.
    const unsigned button = notches > 0 ? 4 : 5;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        XTestFakeButtonEvent(display.get(), button, True, CurrentTime);
        XTestFakeButtonEvent(display.get(), button, False, CurrentTime);
    }
    XSync(display.get(), False);
}

namespace {

// No modifier is pressed, so a keysym that needs Shift gives its key's unshifted character.
void Strike(Display* display, unsigned long keysym)
{
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

} // namespace

void StrikeKey(unsigned long keysym)
{
    if (auto display = OpenXDisplay())
        Strike(display.get(), keysym);
}

void StrikeKeyIn(wxWindow* top, unsigned long keysym)
{
    GdkWindow* window = top ? gtk_widget_get_window(static_cast<GtkWidget*>(top->GetHandle())) : nullptr;
    auto display = OpenXDisplay();
    if (!window || !display)
        return;
    // Focus and key go over one connection, so the server moves the focus before it handles the
    // key.
    XSetInputFocus(display.get(), GDK_WINDOW_XID(window), RevertToPointerRoot, CurrentTime);
    Strike(display.get(), keysym);
}

wxColour ScreenPixel(wxWindow* window, const wxPoint& clientPoint)
{
    auto display = OpenXDisplay();
    if (!display)
        return wxNullColour;
    const wxPoint at = window->ClientToScreen(clientPoint);
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return wxNullColour;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Takes red from the top byte of 24-bit colour: 0x336699 gives 51, 102, 153.
    return wxColour((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

wxImage ScreenImage(wxWindow* window)
{
    auto display = OpenXDisplay();
    if (!display)
        return {};
    // The whole window, not only its client area, including whatever covers it on screen.
    const wxRect rect = window->GetScreenRect();
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), rect.x, rect.y,
                              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    wxImage result(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            result.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        }
    XDestroyImage(image);
    return result;
}

wxPoint PointerIn(wxWindow* window)
{
    return window->ScreenToClient(wxGetMousePosition());
}

void BreakMouseCapture()
{
    // What the toolkit does when another window breaks its grab.
    if (wxWindow* holder = wxWindow::GetCapture())
        holder->GTKReleaseMouseAndNotify();
}

} // namespace kxtest
