#pragma once

#include <vector>

#include "dialogs/sideview/SegmentBoxEditing.h"
#include "dialogs/sideview/SideViewMapping.h"

// Where a strategy's centre shows in a side view and what a click there
// makes of it: no window needed.
namespace kx {

// The centre's pixel: in views across Z both coordinates, else the one
// coordinate the view shows at half the viewport's height.
ScreenPoint CentreScreenPoint(const SideViewMapping& mapping, double centreX, double centreY, int viewportHeight);

// The cross of the centre: arms of 25 pixels across; upright, 25 pixels in
// the views across Z, else 0.4 of the viewport's height.
std::vector<OverlayLine> CentreMarkLines(const SideViewMapping& mapping, double centreX, double centreY,
                                         int viewportHeight);

// A click at p: the views across Z set X and Y, the front and back views
// only X, the right and left views only Y.
void PickCentre(const SideViewMapping& mapping, ScreenPoint p, double& centreX, double& centreY);

} // namespace kx
