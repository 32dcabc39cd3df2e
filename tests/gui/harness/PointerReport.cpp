// What the X server holds under the pointer, for the message of a failed
// wait for input: a window above the one the test meant, or one that takes
// no input, explains a click that never arrived.
#include "harness/GuiTest.h"
#include "harness/XDisplay.h"

#include <sstream>
#include <utility>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace kxtest {
namespace {

using Tops = std::vector<std::pair<Window, wxTopLevelWindow*>>;

// Only an exact id finds a title. A window that is not in tops is reported by its id in
// hexadecimal, so it can still be looked up on the X server.
std::string NameOf(const Tops& tops, Window xid)
{
    for (const auto& [id, top] : tops)
        if (id == xid)
            return "\"" + top->GetTitle().utf8_string() + "\"" + (top->IsEnabled() ? "" : " (disabled)");
    std::ostringstream text;
    text << "window 0x" << std::hex << xid << " of no wx window";
    return text.str();
}

} // namespace

std::string DescribePointer()
{
    const XDisplay display = OpenXDisplay();
    if (!display)
        return "no X display to ask";
    Tops tops;
    // Hidden windows are passed over, and so is one that GTK has not realized yet: it has no
    // GdkWindow and therefore no X id to compare.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(window); top && top->IsShown())
            if (GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(top->GetHandle())))
                tops.emplace_back(GDK_WINDOW_XID(gdk), top);
    const Window root = DefaultRootWindow(display.get());
    std::ostringstream text;
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    // Asked of the root, the query gives as child the root's direct child under the pointer, the
    // same level XQueryTree lists below, so both parts of the message name windows alike. It fails
    // when the pointer is on another screen, and then this part is left out.
    if (XQueryPointer(display.get(), root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
        text << "the pointer at " << rootX << "," << rootY << " is over "
             << (child ? NameOf(tops, child) : std::string("no window"))
             << ((mask & (Button1Mask | Button2Mask | Button3Mask)) != 0 ? " with a button held" : "");
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display.get(), root, &rootReturn, &parent, &children, &count)) {
        text << "; the mapped windows from the bottom up:";
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // The position counts from the parent, which is the root here, so it compares directly
            // with the pointer's coordinates above.
            if (XGetWindowAttributes(display.get(), children[i], &attributes) && attributes.map_state == IsViewable)
                text << ' ' << NameOf(tops, children[i]) << " at " << attributes.x << ',' << attributes.y << ' '
                     << attributes.width << 'x' << attributes.height << ';';
        }
        XFree(children);
    }
    // A captured mouse sends its events to the capturing window wherever the pointer is, which the
    // stacking order alone would not show.
    if (wxWindow* capture = wxWindow::GetCapture())
        text << " the mouse is captured by " << capture->GetName().utf8_string() << ';';
    // A modal dialog keeps input from the program's other windows even where nothing covers them.
    if (wxDialog* modal = ActiveModalDialog())
        text << " the modal dialog \"" << modal->GetTitle().utf8_string() << "\" runs;";
    return text.str();
}

} // namespace kxtest
