/*
 * Answers the outline dialog's questions about points and its default button, reading the segments
 * without changing them. Without a reference segment, points are not limited.
 */
#include "dialogs/project/FreeformSegmentValues.h"

#include "geometry/Polygon2D.h"

namespace kx {

FreeformSegmentValues::FreeformSegmentValues(FreeformSegment& segment, const FreeformSegment* reference)
    : segment_(segment), reference_(reference)
{
}

bool FreeformSegmentValues::CanPlacePoint(double x, double y) const
{
    return !reference_ || reference_->ContainsXY(x, y);
}

int FreeformSegmentValues::ClampPoint(double& x, double& y) const
{
    if (!reference_)
        return 0;
    // With a range of 0 to 100 in X and 0 to 50 in Y, the point (120, -5) becomes (100, 0) and the
    // result is 2.
    int clamps = 0;
    auto clamp = [&clamps](double& v, double low, double high) {
        if (v > high)
            v = high, ++clamps;
        if (v < low)
            v = low, ++clamps;
    };
    clamp(x, reference_->minX, reference_->maxX);
    clamp(y, reference_->minY, reference_->maxY);
    return clamps;
}

int FreeformSegmentValues::DefaultButton(bool drawing) const
{
    if (drawing)
        return kCancelButton;
    // One polygon with three points is enough.
    for (int i = 0; i < segment_.GetNumPolygons(); ++i)
        if (segment_.GetPolygon(i)->GetCount() > 2)
            return kOkButton;
    return kCancelButton;
}

} // namespace kx
