#pragma once

#include <optional>
#include <vector>

#include "dialogs/sideview/SideViewMapping.h"
#include "geometry/BoundingBox.h"
#include "model/SceneView.h"

// The editing rules of the segment box in a side view: its outline on
// screen, what lies under the pointer, and what a drag or a rubber band does
// to the box. No window: the view feeds it pixels and draws its outline.
namespace kx {

// What the segment view asks of its dialog.
class ISegmentBoxDialog {
public:
    virtual ~ISegmentBoxDialog() = default;
    // The box changed to these values: store and show them.
    virtual void UpdateBoxTexts(double minX, double minY, double minZ, double maxX, double maxY, double maxZ,
                                double minAngle, double maxAngle) = 0;
    // Whether the top and bottom edges (and so the corners) may be dragged.
    virtual bool VerticalEdgesAllowed() const = 0;
};

// Handles under the pointer.
enum SegmentHandle {
    kHandleNone = 0,
    kHandleLeft = 1,
    kHandleTop = 2,
    kHandleRight = 3,
    kHandleBottom = 4,
    kHandleTopLeft = 5,
    kHandleTopRight = 6,
    kHandleBottomLeft = 7,
    kHandleBottomRight = 8,
    kHandleStartAngle = 9,
    kHandleEndAngle = 10,
    kHandleInnerRadius = 11,
    kHandleOuterRadius = 12
};

// The pointer shape that goes with a handle.
enum class HandleCursor { Arrow, SizeWE, SizeNS, SizeNWSE, SizeNESW, AngleLine, Radius };
HandleCursor CursorOfHandle(int handle);

struct OverlayLine {
    ScreenPoint from, to;
};

// a lies within (from, to) on the circle of degrees; the range may run
// across 0 or 360 or be given with to below from.
bool AngleWithin(double a, double from, double to);
// Degrees brought into [0, 360).
double NormalizedDegrees(double a);

class SegmentBoxEditing {
public:
    static constexpr int kRadiusTolerance = 4; // pixels
    static constexpr int kAngleTolerance = 2;  // degrees
    static constexpr int kEdgeTolerance = 4;   // pixels
    // Bands of this size or less either way are no box.
    static constexpr int kSmallestBand = 8;

    // box: the dialog's box, changed only through the dialog.
    SegmentBoxEditing(ISegmentBoxDialog& dialog, const SegmentBox& box, bool rotary);

    // The mapping and viewport of the picture shown; recomputes the outline.
    void SetView(const SideViewMapping& mapping, const ViewRect& viewport);
    void UpdateOutline();
    const SideViewMapping& Mapping() const { return mapping_; }
    const ViewRect& Viewport() const { return viewport_; }

    // A rotary segment seen along its axis: the box is an annular sector.
    bool IsAnnular() const;
    // The box's rectangle on screen (left, top, right, bottom).
    const ViewRect& Outline() const { return outline_; }
    // The lines of the outline as drawn.
    std::vector<OverlayLine> OutlineLines() const;
    // The points of the sector's outer and inner arcs.
    const std::vector<ScreenPoint>& OuterArc() const { return outer_; }
    const std::vector<ScreenPoint>& InnerArc() const { return inner_; }

    // The handle under p (hovering with the resize tool); kept as Handle().
    int HitTest(ScreenPoint p);
    int Handle() const { return handle_; }
    void ClearHandle() { handle_ = kHandleNone; }

    // The left button went down at p on the current handle: where the
    // pointer goes (onto the grabbed edge or corner).
    ScreenPoint Grab(ScreenPoint p);
    // The pointer moved from last to p with the button down: the handle is
    // moved. When the move is refused the pointer is to go back onto the
    // handle: that place is answered.
    std::optional<ScreenPoint> Drag(ScreenPoint p, ScreenPoint last);
    // A rubber band from a to b: a box when both sides exceed
    // kSmallestBand, else nothing (false).
    bool SelectBand(ScreenPoint a, ScreenPoint b);

    // Flagged outline values (pixels) become the box's limits by the
    // direction's axes.
    void SetBoxFromScreen(int left, int top, int right, int bottom, bool setLeft, bool setTop, bool setRight,
                          bool setBottom);
    // In the views along the axis, the flagged radii and angles of the
    // sector.
    void SetSectorValues(double inner, double outer, double start, double end, bool setInner, bool setOuter,
                         bool setStart, bool setEnd);

    // The radius and the angle (from +Z towards +Y, degrees in [0, 360)) of
    // a pixel in a view along X.
    double RadiusAt(ScreenPoint p) const;
    double AngleAt(ScreenPoint p) const;

private:
    bool VerticalEdges() const;
    void Send(const SegmentBox& copy);

    ISegmentBoxDialog& dialog_;
    const SegmentBox& box_;
    bool rotary_;
    SideViewMapping mapping_;
    ViewRect viewport_;
    ViewRect outline_;
    std::vector<ScreenPoint> outer_, inner_;
    int handle_ = kHandleNone;
    double grabAngle_ = 0.0;
    bool grabOpposite_ = false;
};

} // namespace kx
