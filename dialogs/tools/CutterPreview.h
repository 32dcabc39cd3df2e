#pragma once

#include <vector>

// The drawing of a cutter's profile in the settings dialog, computed
// without a window: lines, polylines and elliptic arcs in the pixels of a
// control of the given size, with the pen each takes.
namespace kx {

struct CutterSettingsValues;

struct PreviewPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PreviewPoint&) const = default;
};

struct PreviewStroke {
    enum Kind { Polyline, Arc };
    Kind kind = Polyline;
    bool dotted = false;
    // Polyline: the corners, first to last.
    std::vector<PreviewPoint> points;
    // Arc: the box of its ellipse (right and bottom outside it) and the
    // angles in degrees, counter-clockwise from 3 o'clock, of the radial
    // lines through its start and end points; drawn counter-clockwise.
    int left = 0, top = 0, right = 0, bottom = 0;
    double startAngle = 0, endAngle = 0;
    PreviewPoint start, end;
};

// The strokes for a control of width x height pixels. invalid draws the
// cross; so do values the drawing would divide by when they are 0 or less
// (free length, diameters, flute length) or angles outside (0, 90].
std::vector<PreviewStroke> CutterPreviewStrokes(int width, int height, const CutterSettingsValues& values,
                                                bool invalid);

} // namespace kx
