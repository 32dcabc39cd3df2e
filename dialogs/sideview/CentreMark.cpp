/*
 * Converts a strategy's centre to a pixel, a cross and back from a click, choosing the axis by the
 * view's direction in the same way each time.
 */
#include "dialogs/sideview/CentreMark.h"

namespace kx {

namespace {

constexpr int kArm = 25;
constexpr double kUprightShare = 0.4;

} // namespace

ScreenPoint CentreScreenPoint(const SideViewMapping& m, double cx, double cy, int viewportHeight)
{
    const int d = m.Direction();
    if (IsTopOrBottom(d))
        return {m.ModelToScreenX(cx), m.ModelToScreenY(cy)};
    // A view along X has Y running across the screen, so cy goes through the horizontal mapping.
    return {m.ModelToScreenX(LooksAlongX(d) ? cy : cx), viewportHeight / 2};
}

std::vector<OverlayLine> CentreMarkLines(const SideViewMapping& m, double cx, double cy, int viewportHeight)
{
    const ScreenPoint c = CentreScreenPoint(m, cx, cy, viewportHeight);
    // The share counts for each side: a height of 300 gives 120 up and 120 down.
    const int a = IsTopOrBottom(m.Direction()) ? kArm : static_cast<int>(kUprightShare * viewportHeight);
    return {{{c.x - kArm, c.y}, {c.x + kArm, c.y}}, {{c.x, c.y - a}, {c.x, c.y + a}}};
}

void PickCentre(const SideViewMapping& m, ScreenPoint p, double& cx, double& cy)
{
    const int d = m.Direction();
    if (IsTopOrBottom(d)) {
        cx = m.ScreenToModelX(p.x);
        cy = m.ScreenToModelY(p.y);
    } else if (LooksAlongX(d)) {
        // cx keeps the caller's value, as this view does not show it.
        cy = m.ScreenToModelX(p.x);
    } else {
        cx = m.ScreenToModelX(p.x);
    }
}

} // namespace kx
