#pragma once

#include <string>
#include <string_view>

// The viewpoint of one view as the user types it, apart from any window so
// that it can be checked without a display: rotation about X, Y and Z in
// degrees, panning in X and Y in pixels and the zoom in percent.
namespace kx {

class Drawing_Scene;

struct ViewpointTexts {
    std::string rotation[3];
    std::string panning[2];
    std::string zooming;
};

// A typed number in the "C" locale; a text that is no number, or that reads
// as infinite or not a number, is 0, so that no such value reaches the
// drawing or a saved file.
double ReadTypedNumber(std::string_view text);

// Rotations and zoom with two decimals, panning cut to whole pixels.
ViewpointTexts ViewpointTextsOf(const Drawing_Scene& scene);

// Sets the rotation, then the zoom (0 or below keeps the zoom), then the
// panning.
void ApplyViewpointTexts(Drawing_Scene& scene, const ViewpointTexts& texts);

} // namespace kx
