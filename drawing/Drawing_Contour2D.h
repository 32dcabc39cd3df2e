#pragma once

#include <cstdint>

#include "model/Preferences.h"

namespace kx {

class Operation2D;

// The colour of a 2D operation's outlines.
inline constexpr ColorRef kContour2DColor = 0x000000;

// A 2D operation's outlines as placed by the operation, each chain one line
// strip from its last point to its first (a one-point chain a 2-pixel dot),
// at machine Z 0 on flat parts and wrapped round the cylinder of the part's
// top on parts on the rotation axis, where Y is a length along the
// circumference. A fast draw takes at most limit chains.
void DrawContour2D(const Operation2D& operation, bool fast, std::int64_t limit);

} // namespace kx
