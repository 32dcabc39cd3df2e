#include "kernel/ViewCanvas.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>

namespace kx {

namespace {

class CanvasContext : public ViewRenderContext {
public:
    explicit CanvasContext(wxGLCanvas* canvas) : context(canvas) {}
    wxGLContext context;
};

struct WaitingSearch {
    int inputExtension = -1; // the XInput extension's major opcode
    bool found = false;
};

// Whether the X event is one the user waits on: a key or a button pressed
// (core or XInput 2), or a window to map or paint. Called by Xlib for every
// queued event; answering False leaves each in the queue.
Bool NoteWaitingEvent(Display*, XEvent* event, XPointer argument)
{
    auto& search = *reinterpret_cast<WaitingSearch*>(argument);
    switch (event->type) {
    case KeyPress:
    case ButtonPress:
    case MapNotify:
    case Expose:
        search.found = true;
        break;
    case GenericEvent:
        if (event->xcookie.extension == search.inputExtension &&
            (event->xcookie.evtype == XI_KeyPress || event->xcookie.evtype == XI_ButtonPress))
            search.found = true;
        break;
    default:
        break;
    }
    return False;
}

bool WaitingGdkEvent(GdkDisplay* display)
{
    GdkEvent* next = gdk_display_peek_event(display);
    if (!next)
        return false;
    const GdkEventType type = next->type;
    gdk_event_free(next);
    return type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_EXPOSE || type == GDK_MAP;
}

// Whether a window of the program other than the one the canvas lies in
// has a part to paint: a dialog that has just come up waits for it.
bool OtherWindowToPaint(wxGLCanvas* canvas)
{
    wxWindow* top = canvas ? wxGetTopLevelParent(canvas) : nullptr;
    GdkWindow* own = top && top->GetHandle() ? gtk_widget_get_window(top->GetHandle()) : nullptr;
    GList* windows = gdk_screen_get_toplevel_windows(gdk_screen_get_default());
    bool found = false;
    for (GList* at = windows; at && !found; at = at->next) {
        GdkWindow* window = GDK_WINDOW(at->data);
        if (window == own || !gdk_window_is_viewable(window))
            continue;
        // Taking the area clears it: it is given back at once.
        if (cairo_region_t* area = gdk_window_get_update_area(window)) {
            found = !cairo_region_is_empty(area);
            gdk_window_invalidate_region(window, area, TRUE);
            cairo_region_destroy(area);
        }
    }
    g_list_free(windows);
    return found;
}

} // namespace

std::unique_ptr<ViewRenderContext> CanvasViewSurface::CreateRenderContext()
{
    if (!canvas)
        return nullptr;
    auto context = std::make_unique<CanvasContext>(canvas);
    if (!context->context.IsOK())
        return nullptr;
    return context;
}

bool CanvasViewSurface::MakeCurrent(ViewRenderContext* context)
{
    auto* made = dynamic_cast<CanvasContext*>(context);
    // A canvas that is not shown yet has no window to draw on.
    return canvas && made && canvas->IsShownOnScreen() && canvas->SetCurrent(made->context);
}

ViewRect CanvasViewSurface::ClientRect() const
{
    if (!canvas)
        return {};
    // GL counts in physical pixels.
    const wxSize size = canvas->GetClientSize();
    const double scale = canvas->GetContentScaleFactor();
    return {0, 0, static_cast<int>(size.x * scale), static_cast<int>(size.y * scale)};
}

void CanvasViewSurface::SwapBuffers()
{
    if (canvas)
        canvas->SwapBuffers();
}


bool CanvasViewSurface::UserWaiting() const
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    if (WaitingGdkEvent(display) || OtherWindowToPaint(canvas))
        return true;
    if (!GDK_IS_X11_DISPLAY(display))
        return false;
    // What the server has sent meanwhile, read without waiting; the events
    // stay queued for the toolkit. The program's own requests (a dialog to
    // map) go out first.
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XFlush(x);
    if (XEventsQueued(x, QueuedAfterReading) == 0)
        return false;
    // The program has one display, asked once.
    static const int inputExtension = [x] {
        int opcode = -1, firstEvent = 0, firstError = 0;
        return XQueryExtension(x, "XInputExtension", &opcode, &firstEvent, &firstError) ? opcode : -1;
    }();
    WaitingSearch search;
    search.inputExtension = inputExtension;
    XEvent unused;
    XCheckIfEvent(x, &unused, NoteWaitingEvent, reinterpret_cast<XPointer>(&search));
    return search.found;
}

void CanvasViewSurface::DrawAgainLater()
{
    // A paint comes after the events that are waiting.
    if (canvas)
        canvas->Refresh(false);
}

} // namespace kx
