/*
 * Turns a view's rotation, panning and zoom into editable texts and back, where
 * ApplyViewpointTexts reads each text through ReadTypedNumber so that a bad one becomes 0 before
 * the scene sees it.
 */
#include "dialogs/project/ViewpointValues.h"

#include <cmath>
#include <limits>

#include "common/NumberText.h"
#include "model/Drawing_Scene.h"

namespace kx {

namespace {

std::string WholePixels(double v)
{
    const double cut = std::trunc(v);
    constexpr double kLimit = static_cast<double>(std::numeric_limits<int>::max());
    // The negated test also catches NaN, which fails both comparisons and must not reach the
    // integer cast below. NaN then gives the smallest int, since NaN > 0 is false.
    if (!(cut > -kLimit && cut < kLimit))
        return IntToText(cut > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
    // The cut goes towards zero: -3.7 becomes -3.
    return IntToText(static_cast<long long>(cut));
}

} // namespace

double ReadTypedNumber(std::string_view text)
{
    const double value = ParseDouble(text);
    return std::isfinite(value) ? value : 0.0;
}

ViewpointTexts ViewpointTextsOf(const Drawing_Scene& scene)
{
    ViewpointTexts texts;
    texts.rotation[0] = FormatFixed(scene.GetRotationX(), 2);
    texts.rotation[1] = FormatFixed(scene.GetRotationY(), 2);
    texts.rotation[2] = FormatFixed(scene.GetRotationZ(), 2);
    texts.panning[0] = WholePixels(scene.GetPanningX());
    texts.panning[1] = WholePixels(scene.GetPanningY());
    texts.zooming = FormatFixed(scene.GetZooming(), 2);
    return texts;
}

void ApplyViewpointTexts(Drawing_Scene& scene, const ViewpointTexts& texts)
{
    scene.SetRotation(ReadTypedNumber(texts.rotation[0]), ReadTypedNumber(texts.rotation[1]),
                      ReadTypedNumber(texts.rotation[2]));
    const double zoom = ReadTypedNumber(texts.zooming);
    // A text such as "abc" reads as 0 and so leaves the zoom alone too.
    if (zoom > 0.0)
        scene.SetZooming(zoom);
    scene.SetPanning(ReadTypedNumber(texts.panning[0]), ReadTypedNumber(texts.panning[1]));
}

} // namespace kx
