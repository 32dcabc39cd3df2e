/*
 * Cuts a window rectangle into the views of a chosen layout with whole-number division and tells
 * how many views each layout shows. Neighbouring views share an edge coordinate, so no gap opens
 * between them, and the last column and row end at the rectangle's own right and bottom edges,
 * which gives them what the division leaves over.
 */
#include "model/ViewLayout.h"

namespace kx {

bool PlaceLayoutViews(int layout, const ViewRect& r, ViewRect out[4])
{
    if (layout < 0 || layout > 5)
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = {};
    const int width = r.Width(), height = r.Height();
    if (width < 0 || height < 0)
        return true;
    const int l = r.left, t = r.top, x2 = l + width / 2, y2 = t + height / 2;
    switch (layout) {
    case 0: out[0] = r; break;
    case 1:
        out[0] = {x2, t, r.right, y2};
        out[1] = {l, t, x2, y2};
        out[2] = {l, y2, x2, r.bottom};
        out[3] = {x2, y2, r.right, r.bottom};
        break;
    case 2: {
        // Multiplying before dividing keeps the cuts even: a height of 101 gives rows of 33, 34
        // and 34.
        const int x4 = l + width / 4, y3 = t + height / 3, y23 = t + 2 * height / 3;
        out[0] = {x4, t, r.right, r.bottom};
        out[1] = {l, t, x4, y3};
        out[2] = {l, y3, x4, y23};
        out[3] = {l, y23, x4, r.bottom};
        break;
    }
    case 3:
        out[0] = {l, t, x2, r.bottom};
        out[1] = {x2, t, r.right, r.bottom};
        break;
    case 4:
        out[0] = {l, t, r.right, y2};
        out[1] = {l, y2, r.right, r.bottom};
        break;
    default: {
        const int x3 = l + width / 3, x23 = l + 2 * width / 3;
        out[0] = {l, t, x3, r.bottom};
        out[1] = {x3, t, x23, r.bottom};
        out[2] = {x23, t, r.right, r.bottom};
        break;
    }
    }
    return true;
}

int ViewsShownInLayout(int layout)
{
    static constexpr int kViewsShown[6] = {1, 4, 4, 2, 2, 3};
    return layout >= 0 && layout <= 5 ? kViewsShown[layout] : 0;
}

} // namespace kx
