#pragma once

#include "geometry/FreeformSegment.h"

// The rules of the freeform segment dialog apart from its window: where a
// point may go, the default button, the typed Z range.
namespace kx {

class FreeformSegmentValues {
public:
    static constexpr int kOkButton = 1872;
    static constexpr int kCancelButton = 2;

    // reference: the segment the outline must stay in, none in part mode.
    FreeformSegmentValues(FreeformSegment& segment, const FreeformSegment* reference);

    // Inside the reference segment in X and Y (always without one).
    bool CanPlacePoint(double x, double y) const;
    // Into the reference's X and Y range; how many of the four limits
    // applied.
    int ClampPoint(double& x, double& y) const;
    // OK once a polygon has more than two points and none is being drawn,
    // else Cancel.
    int DefaultButton(bool drawing) const;

private:
    FreeformSegment& segment_;
    const FreeformSegment* reference_;
};

} // namespace kx
