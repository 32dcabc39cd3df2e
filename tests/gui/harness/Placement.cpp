// Where a top-level window stands as the X server has it, against what the
// program believes: under a window manager a window is framed, placed and
// sized some time after it is shown or moved.
#include "harness/GuiTest.h"
#include "harness/XDisplay.h"

#include <X11/Xatom.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace kxtest {
namespace {

bool WindowManagerRuns(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data)
        XFree(data);
    return found;
}

// The window of the X server's that holds xid directly under the root (the
// window manager's frame, or xid itself where none frames it), and whether
// any frames it.
Window OutermostOf(Display* display, Window xid, bool& framed)
{
    framed = false;
    for (Window at = xid;;) {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root)
            return at;
        framed = true;
        at = parent;
    }
}

wxRect RectOf(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const int border = 2 * attributes.border_width;
    return {x - attributes.border_width, y - attributes.border_width, attributes.width + border,
            attributes.height + border};
}

// Shown, framed where a window manager runs, and the toolkit's layout, the
// program's place and size of the window and the X server's all one.
bool IsPlaced(Display* display, bool managed, wxWindow* top)
{
    auto* widget = static_cast<GtkWidget*>(top->GetHandle());
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window || !top->IsShown())
        return false;
    const Window xid = GDK_WINDOW_XID(window);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xid, &attributes) || attributes.map_state != IsViewable)
        return false;
    bool framed = false;
    const Window outermost = OutermostOf(display, xid, framed);
    if (outermost == None || framed != managed)
        return false;
    if (gtk_widget_get_allocated_width(widget) != attributes.width ||
        gtk_widget_get_allocated_height(widget) != attributes.height)
        return false;
    const wxRect frame = RectOf(display, outermost);
    // Of a maximised window the toolkit reports the client area's corner as
    // the window's position, though the size is the frame's: the window
    // stands where the X server has it once the sizes agree.
    const auto* topLevel = dynamic_cast<const wxTopLevelWindow*>(top);
    if (topLevel && topLevel->IsMaximized())
        return top->GetSize() == frame.GetSize();
    return top->GetRect() == frame;
}

} // namespace

bool WaitUntilPlaced(wxWindow* top)
{
    const XDisplay display = OpenXDisplay();
    if (!top || !display)
        return false;
    const bool managed = WindowManagerRuns(display.get());
    // The wait runs the program's events, which may close the window: a
    // progress window goes when its work ends.
    const wxWeakRef<wxWindow> window(top);
    // Placed twice, with a round trip to the X server between: a move or
    // size the program asked meanwhile has been answered.
    int held = 0;
    return WaitFor([&] {
        if (!window)
            return true;
        if (!IsPlaced(display.get(), managed, window)) {
            held = 0;
            return false;
        }
        gdk_display_sync(gdk_display_get_default());
        XSync(display.get(), False);
        return ++held > 1;
    }) && window;
}

bool NothingOver(wxWindow* window, wxWindow* top)
{
    const XDisplay display = OpenXDisplay();
    auto* widget = static_cast<GtkWidget*>(top->GetHandle());
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!display || !gdkWindow)
        return false;
    Display* x = display.get();
    bool framed = false;
    const Window frame = OutermostOf(x, GDK_WINDOW_XID(gdkWindow), framed);
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (frame == None || !XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return false;
    const wxRect area = window->GetScreenRect();
    bool above = false, clear = true;
    // The root's children come bottom first.
    for (unsigned i = 0; i < count && clear; ++i) {
        if (children[i] == frame) {
            above = true;
            continue;
        }
        XWindowAttributes attributes{};
        if (above && XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable &&
            area.Intersects(RectOf(x, children[i])))
            clear = false;
    }
    if (children)
        XFree(children);
    return clear && above;
}

} // namespace kxtest
