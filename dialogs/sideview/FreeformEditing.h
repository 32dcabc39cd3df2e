#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dialogs/sideview/SegmentBoxEditing.h"
#include "geometry/FreeformSegment.h"

// The editing rules of a freeform segment in a side view: polygons drawn
// point by point, rectangles and ellipses, points, edges and polygons moved
// and deleted, the Z range dragged in the side views, and an undo list of
// segment copies. No window: the view feeds it pixels and draws its lines.
namespace kx {

// What the freeform view asks of its dialog.
class IFreeformDialog {
public:
    virtual ~IFreeformDialog() = default;
    virtual bool CanPlacePoint(double x, double y) = 0;
    // Clamps a dragged point into the allowed range.
    virtual void ClampPoint(double& x, double& y) = 0;
    // copy, when given, becomes the edited segment; the texts follow it.
    virtual void UpdateBoundaryTexts(const FreeformSegment* copy) = 0;
    virtual void UpdateButtons() = 0;
    virtual bool VerticalEdgesAllowed() const = 0;
    // Message textId as a question with OK and Cancel: true for OK.
    virtual bool Ask(int textId) = 0;
    // Message textId with OK.
    virtual void Tell(int textId) = 0;
    // The warning sound of a refused click.
    virtual void Beep() = 0;
};

// The pointer shapes of the freeform view, by what a click would do there.
enum class FreeformCursor {
    Arrow,
    SizeNS,        // over a Z edge
    Cross,         // while a rectangle or ellipse is dragged
    MovePoint,     // over a polygon point
    MoveEdge,      // over a polygon edge
    AddPoint,
    DeletePointAt, // over a point that a click deletes
    DeletePoint,   // deleting points, not over one
    Pen,           // drawing a new polyline
    DeletePolygon, // over a polygon that a click deletes
    NoPolygon,     // picking a polygon, not over one
    MovePolygon    // a picked polygon that a drag moves
};

class FreeformEditing {
public:
    enum Tool {
        kPan = 0,
        kZoom = 1,
        kZoomWindow = 2,
        kRectangle = 3,
        kEllipse = 4,
        kResize = 5,
        kAddPoint = 6,
        kDeletePoint = 7,
        kNewPolyline = 8,
        kDeletePolyline = 9,
        kMovePolyline = 10
    };
    enum Handle { kNone = 0, kTopEdge = 2, kBottomEdge = 4, kPoint = 13, kEdge = 14 };
    static constexpr int kUndoDepth = 10;
    static constexpr int kEdgeTolerance = 4;  // pixels, the Z edges
    static constexpr int kPointTolerance = 2; // pixels
    static constexpr int kPolygonEdgeTolerance = 3; // pixels
    static constexpr int kShapePoints = 32;
    // Questions and notes.
    static constexpr int kAskDeletePolygon = 793;
    static constexpr int kTellNoPolygon = 794;
    static constexpr int kAskTwoPointPolygon = 795;

    // The first undo copy is taken here.
    FreeformEditing(IFreeformDialog& dialog, FreeformSegment& segment);

    void SetView(const SideViewMapping& mapping, const ViewRect& viewport);
    void UpdateOutline();
    const ViewRect& Outline() const { return outline_; }
    // The lines drawn over the picture: the Z range in the side views, the
    // polygons (but the picked one) in the views across Z.
    std::vector<OverlayLine> OutlineLines() const;
    // The picked polygon's closed outline, drawn red.
    std::vector<OverlayLine> PickedLines() const;

    int GetTool() const { return tool_; }
    // Ends a polyline in progress and drops a pick.
    void SetMouseTool(int tool);
    bool IsDrawing() const { return drawing_; }
    bool IsPicked() const { return picked_; }
    int Handle() const { return handle_; }
    // The pointer shape for the state the last press, move or release left.
    FreeformCursor Cursor() const;

    // The mouse, in pixels. shift: the left Shift key is down. The answers
    // tell the view whether the picture changed.
    void LeftDown(ScreenPoint p, bool shift = false);
    // The pointer moved to p, with or without the left button.
    void Move(ScreenPoint p, bool leftDown, bool shift = false);
    void LeftUp();
    void RightDown();
    // A lost capture ends a gesture as the release would.
    void CaptureLost();
    // Where the pointer is to go after a press or a refused move, if
    // anywhere.
    const std::optional<ScreenPoint>& PointerTo() const { return pointerTo_; }

    void SaveUndoState();
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    int UndoCount() const { return static_cast<int>(copies_.size()); }
    // Ends any drawing, shaping or pick and drops every reference into the
    // segment: before the segment is replaced (undo, redo, an import).
    void EndGestures();

private:
    bool AcrossZ() const { return IsTopOrBottom(mapping_.Direction()); }
    Point2D ModelAt(ScreenPoint p) const;
    Point2D ClampedAt(ScreenPoint p) const;
    ScreenPoint ScreenOf(const Point2D& m) const;
    // The polygon point whose pixel lies within kPointTolerance of p,
    // nearest first.
    bool PointNear(ScreenPoint p, ScreenPoint* at = nullptr) const;
    void Changed();
    void Hover(ScreenPoint p);
    void SetZRangeFromScreen(int top, int bottom, bool setTop, bool setBottom);

    IFreeformDialog& dialog_;
    FreeformSegment& segment_;
    SideViewMapping mapping_;
    ViewRect viewport_;
    ViewRect outline_;
    int tool_ = kResize;
    int handle_ = kNone;
    bool leftDown_ = false;
    bool drawing_ = false;
    bool shaping_ = false;
    bool picked_ = false;
    bool overPoint_ = false;
    bool ignoreClick_ = false;
    ScreenPoint pressPoint_;
    ScreenPoint lastPoint_;
    Polygon2D* currentPolygon_ = nullptr;
    Point2D* currentPoint_ = nullptr;
    Point2D* edgeStart_ = nullptr;
    Point2D* edgeEnd_ = nullptr;
    std::optional<ScreenPoint> pointerTo_;
    std::vector<std::unique_ptr<FreeformSegment>> copies_;
    int position_ = -1;
};

} // namespace kx
