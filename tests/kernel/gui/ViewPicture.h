#pragma once

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include "ScreenInput.h"
#include "dialogs/sideview/SideView.h"
#include "harness/GuiTest.h"

namespace kxtest {

// The colours of a view's client area as on screen.
struct ViewPicture {
    explicit ViewPicture(wxWindow* view)
    {
        image = kxtest::ScreenImage(view);
        offset = view->ClientToScreen(wxPoint(0, 0)) - view->GetScreenRect().GetTopLeft();
    }
    wxColour At(int x, int y) const
    {
        const int px = x + offset.x, py = y + offset.y;
        if (!image.IsOk() || px < 0 || py < 0 || px >= image.GetWidth() || py >= image.GetHeight())
            return wxNullColour;
        return wxColour(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py));
    }
    wxImage image;
    wxPoint offset;
};

// Waits until an editor is on screen with its final size (the frame is
// fitted again once the toolkit knows its controls' sizes) and its view has
// drawn.
inline bool EditorReady(wxDialog& dialog, kx::CSideView* view)
{
    return view && WaitFor([&] {
               return view->IsShownOnScreen() && dialog.GetClientSize().y >= dialog.GetSizer()->GetMinSize().y &&
                      view->DrawNow();
           }) &&
           WaitUntilDrawn(&dialog) && WaitUntilDrawn(view);
}

} // namespace kxtest
