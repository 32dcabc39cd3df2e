#pragma once

#include <wx/image.h>
#include <wx/window.h>

#include "ScreenInput.h"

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

} // namespace kxtest
