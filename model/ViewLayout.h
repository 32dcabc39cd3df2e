#pragma once

#include "model/SceneView.h"

namespace kx {

// The four view rectangles of window layout 0 to 5 within r, in window
// coordinates (rows counted from the top): 0 one view, 1 four quarters, 2 a
// large view at the right with three small ones stacked at the left, 3 two
// side by side, 4 two stacked, 5 three side by side. Views the layout does
// not show, and all four when r has a negative size, are (0, 0, 0, 0).
// False, with out untouched, for any other layout.
bool PlaceLayoutViews(int layout, const ViewRect& r, ViewRect out[4]);

// How many views layout 0 to 5 shows.
int ViewsShownInLayout(int layout);

} // namespace kx
