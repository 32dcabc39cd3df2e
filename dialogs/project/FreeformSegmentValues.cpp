#include "dialogs/project/FreeformSegmentValues.h"

#include "dialogs/sideview/MouseTexts.h"
#include "geometry/Polygon2D.h"

namespace kx {

FreeformSegmentValues::FreeformSegmentValues(FreeformSegment& segment, const FreeformSegment* reference,
                                             double unitFactor)
    : segment_(segment), reference_(reference), unitFactor_(unitFactor)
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
    for (int i = 0; i < segment_.GetNumPolygons(); ++i)
        if (segment_.GetPolygon(i)->GetCount() > 2)
            return kOkButton;
    return kCancelButton;
}

bool FreeformSegmentValues::TypeZ(int which, const std::string& text)
{
    const double value = ReadTypedNumber(text) / unitFactor_;
    if (which == 0 ? !(value < segment_.maxZ) : !(value > segment_.minZ))
        return false;
    if (which == 0)
        segment_.SetZRange(value, segment_.maxZ);
    else
        segment_.SetZRange(segment_.minZ, value);
    return true;
}

} // namespace kx
