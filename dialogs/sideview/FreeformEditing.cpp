/*
 * Turns mouse input in a side view into edits of a segment's polygons or Z range, and keeps the
 * undo list. SetView supplies the mapping that the pixel conversions need. Move without the button
 * goes to Hover, which finds what lies under the pointer; LeftDown starts the chosen tool, Move
 * with the button drags, and LeftUp ends the gesture and usually saves an undo state. The current
 * polygon, point and edge pointers refer into the segment, so they have to be dropped before its
 * contents are replaced or the polygon is removed.
 */
#include "dialogs/sideview/FreeformEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/Polygon2D.h"

namespace kx {

namespace {

// Both bounds are excluded: 5 is not inside 5 to 10.
bool Inside(int v, int low, int high) { return low < v && v < high; }

void AddClosed(std::vector<OverlayLine>& lines, const std::vector<ScreenPoint>& points)
{
    // Written as i + 1 because size() - 1 would wrap round for an empty list. Two points give one
    // line, since a closing line would cover it again; three points give three.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        lines.push_back({points[i], points[i + 1]});
    if (points.size() > 2)
        lines.push_back({points.back(), points.front()});
}

} // namespace

FreeformEditing::FreeformEditing(IFreeformDialog& dialog, FreeformSegment& segment)
    : dialog_(dialog), segment_(segment)
{
    // The state at opening becomes the first entry, the furthest that Undo can go back while the
    // list is not full.
    SaveUndoState();
}

void FreeformEditing::SetView(const SideViewMapping& mapping, const ViewRect& viewport)
{
    mapping_ = mapping;
    viewport_ = viewport;
    UpdateOutline();
}

// Keeps the segment's box in pixels. Hovering and dragging compare the pointer with it, so it must
// be renewed whenever the mapping or the segment changes.
void FreeformEditing::UpdateOutline()
{
    const ScreenAxesBox b = BoxOnScreenAxes(mapping_.Direction(), segment_);
    outline_ = {mapping_.ModelToScreenX(b.left), mapping_.ModelToScreenY(b.top), mapping_.ModelToScreenX(b.right),
                mapping_.ModelToScreenY(b.bottom)};
}

Point2D FreeformEditing::ModelAt(ScreenPoint p) const
{
    return {mapping_.ScreenToModelX(p.x), mapping_.ScreenToModelY(p.y)};
}

Point2D FreeformEditing::ClampedAt(ScreenPoint p) const
{
    Point2D m = ModelAt(p);
    // ClampPoint changes the coordinates in place, so a dragged point stays where the dialog
    // allows it.
    dialog_.ClampPoint(m.x, m.y);
    return m;
}

ScreenPoint FreeformEditing::ScreenOf(const Point2D& m) const
{
    return {mapping_.ModelToScreenX(m.x), mapping_.ModelToScreenY(m.y)};
}

std::vector<OverlayLine> FreeformEditing::OutlineLines() const
{
    std::vector<OverlayLine> lines;
    if (!AcrossZ()) {
        const ViewRect& o = outline_;
        lines.push_back({{o.left + 1, o.top}, {o.right, o.top}});
        lines.push_back({{o.left, o.bottom}, {o.right + 1, o.bottom}});
        lines.push_back({{o.left, o.bottom}, {o.left, o.top}});
        lines.push_back({{o.right, o.bottom}, {o.right, o.top}});
        return lines;
    }
    for (int i = 0; i < segment_.GetNumPolygons(); ++i) {
        const Polygon2D* polygon = segment_.GetPolygon(i);
        // PickedLines returns this polygon, so that it can be drawn apart from the others.
        if (picked_ && polygon == currentPolygon_)
            continue;
        std::vector<ScreenPoint> points;
        for (int j = 0; j < polygon->GetCount(); ++j)
            points.push_back(ScreenOf(*polygon->GetPoint(j)));
        AddClosed(lines, points);
    }
    return lines;
}

std::vector<OverlayLine> FreeformEditing::PickedLines() const
{
    std::vector<OverlayLine> lines;
    if (!picked_ || !currentPolygon_)
        return lines;
    std::vector<ScreenPoint> points;
    for (int j = 0; j < currentPolygon_->GetCount(); ++j)
        points.push_back(ScreenOf(*currentPolygon_->GetPoint(j)));
    AddClosed(lines, points);
    return lines;
}

bool FreeformEditing::PointNear(ScreenPoint p, ScreenPoint* at) const
{
    // Starting one above the tolerance lets a point at exactly the tolerance count, while anything
    // further is ignored. Of equally near points the first one wins, and *at stays untouched when
    // none is near.
    int best = kPointTolerance + 1;
    for (int i = 0; i < segment_.GetNumPolygons(); ++i) {
        const Polygon2D* polygon = segment_.GetPolygon(i);
        for (int j = 0; j < polygon->GetCount(); ++j) {
            const ScreenPoint s = ScreenOf(*polygon->GetPoint(j));
            // The larger of the two offsets is the distance, so the catching area is a square: 3
            // across and 2 down count as 3.
            const int d = std::max(std::abs(s.x - p.x), std::abs(s.y - p.y));
            if (d < best) {
                best = d;
                if (at)
                    *at = s;
            }
        }
    }
    return best <= kPointTolerance;
}

void FreeformEditing::SetMouseTool(int tool)
{
    tool_ = tool;
    drawing_ = false;
    picked_ = false;
}

// Has to follow an edit of the polygons; otherwise outline_ would still describe the box from
// before it.
void FreeformEditing::Changed()
{
    dialog_.UpdateBoundaryTexts(nullptr);
    UpdateOutline();
}

// Needed before the segment is overwritten, as the polygon, point and edge pointers would
// otherwise refer to replaced contents.
void FreeformEditing::EndGestures()
{
    drawing_ = shaping_ = picked_ = false;
    currentPolygon_ = nullptr;
    currentPoint_ = edgeStart_ = edgeEnd_ = nullptr;
    handle_ = kNone;
}

void FreeformEditing::LeftDown(ScreenPoint p, bool)
{
    // pointerTo_ asks for the pointer to be put on a pixel and holds for one event. Where it is
    // set, lastPoint_ gets the same pixel, so that Move ignores the movement this causes.
    pointerTo_.reset();
    leftDown_ = true;
    // Forgets the target of an earlier press, unless a gesture is under way or hovering has found
    // an edge, whose polygon the drag needs. A point is looked up again below.
    if (!drawing_ && !picked_ && !shaping_ && handle_ != kEdge) {
        currentPolygon_ = nullptr;
        currentPoint_ = nullptr;
    }
    if (tool_ != kDeletePolyline && tool_ != kMovePolyline)
        picked_ = false;
    ignoreClick_ = false;
    lastPoint_ = p;
    const Point2D m = ModelAt(p);
    // Beeps for a place the dialog does not allow; ignoreClick_ then keeps LeftUp from saving an
    // undo state.
    auto refused = [&] {
        if (dialog_.CanPlacePoint(m.x, m.y))
            return false;
        dialog_.Beep();
        ignoreClick_ = true;
        return true;
    };
    switch (tool_) {
    case kResize:
        // The drag starts exactly on the edge: with the edge at 100, a press at 102 sends the
        // pointer to 100. Move relies on this, as it refuses to drag when lastPoint_ is off the
        // edge.
        if (handle_ == kTopEdge)
            pointerTo_ = ScreenPoint{p.x, outline_.top};
        else if (handle_ == kBottomEdge)
            pointerTo_ = ScreenPoint{p.x, outline_.bottom};
        else if (handle_ == kPoint) {
            ScreenPoint at;
            if (PointNear(p, &at)) {
                lastPoint_ = at;
                pointerTo_ = at;
                // The search starts from the point's own pixel, not from the press, so it picks
                // the point that PointNear found.
                segment_.FindNearestPointObject(ModelAt(at).x, ModelAt(at).y, currentPolygon_, currentPoint_);
            }
        }
        if (pointerTo_)
            lastPoint_ = *pointerTo_;
        break;
    case kAddPoint:
        if (!AcrossZ() || refused())
            break;
        if (segment_.GetNumPolygons() == 0) {
            dialog_.Tell(kTellNoPolygon);
            ignoreClick_ = true;
            break;
        }
        // Leaves the new point as the current one, so that Move can drag it while the button is
        // held.
        segment_.AddPointNear(m.x, m.y, currentPoint_, currentPolygon_);
        Changed();
        break;
    case kDeletePoint: {
        if (!AcrossZ() || !PointNear(p))
            break;
        int polygonIndex = 0, pointIndex = 0;
        // 0 means there is nothing to delete and 1 that the point alone can go. With any other
        // result the whole polygon goes, after a question.
        const int r = segment_.FindNearestPoint(m.x, m.y, polygonIndex, pointIndex);
        if (r == 0)
            break;
        currentPolygon_ = segment_.GetPolygon(polygonIndex);
        if (r == 1) {
            segment_.DeletePolygonPoint(polygonIndex, pointIndex);
        } else if (dialog_.Ask(kAskDeletePolygon)) {
            segment_.DeletePolygon(polygonIndex);
            currentPolygon_ = nullptr;
        } else {
            break;
        }
        Changed();
        // Saved at once, because LeftUp skips a current polygon of three points or fewer. If
        // LeftUp saves as well, the equal state is not added twice.
        SaveUndoState();
        break;
    }
    case kNewPolyline:
        if (!AcrossZ() || refused())
            break;
        if (drawing_) {
            // The previous loose end stays where it is, and a new one is added to follow the
            // pointer.
            currentPoint_ = segment_.AddPolygonPoint(currentPolygon_, m.x, m.y, true);
        } else {
            currentPolygon_ = segment_.AddPolygon();
            // The first click adds two points at the same place: the first is fixed, the second is
            // the loose end that Hover moves along until the next click.
            segment_.AddPolygonPoint(currentPolygon_, m.x, m.y, true);
            currentPoint_ = segment_.AddPolygonPoint(currentPolygon_, m.x, m.y, true);
            drawing_ = true;
        }
        Changed();
        break;
    case kDeletePolyline: {
        if (!AcrossZ()) {
            picked_ = false;
            break;
        }
        Polygon2D* found = nullptr;
        segment_.FindPolygonAt(m.x, m.y, found);
        // Deletes just the polygon that was picked beforehand, normally by hovering. If none was
        // picked, this press picks one and a further press deletes it.
        if (picked_ && found && found == currentPolygon_) {
            segment_.RemovePolygon(found);
            currentPolygon_ = nullptr;
            picked_ = false;
            Changed();
            SaveUndoState();
        } else if (!picked_ && found) {
            currentPolygon_ = found;
            picked_ = true;
        }
        break;
    }
    case kMovePolyline: {
        if (!AcrossZ()) {
            picked_ = false;
            break;
        }
        Polygon2D* found = nullptr;
        // This tool picks at the press, not while hovering, and LeftUp lets the polygon go again.
        if (!picked_ && segment_.FindPolygonAt(m.x, m.y, found) && found) {
            currentPolygon_ = found;
            picked_ = true;
        }
        break;
    }
    case kRectangle:
    case kEllipse: {
        if (!AcrossZ() || refused())
            break;
        shaping_ = true;
        pressPoint_ = p;
        // The shape starts with a size of 10 by 10 pixels, and the pointer is sent to its far
        // corner: a press at (100, 80) continues from (110, 90).
        const ScreenPoint corner{p.x + 10, p.y + 10};
        const Point2D c = ModelAt(corner);
        currentPolygon_ = segment_.AddShapedPolygon(tool_ == kRectangle ? "RECTANGLE" : "ELLIPSE", m.x, m.y, c.x, c.y,
                                                    kShapePoints, true);
        pointerTo_ = corner;
        lastPoint_ = corner;
        Changed();
        break;
    }
    default: break;
    }
}

void FreeformEditing::Move(ScreenPoint p, bool leftDown, bool shift)
{
    pointerTo_.reset();
    // Drops events without movement, among them the one caused by putting the pointer on
    // lastPoint_.
    if (p == lastPoint_)
        return;
    // Both are needed: the button must be down now and its press must have come through LeftDown.
    // Otherwise the move counts as hovering.
    if (leftDown && leftDown_) {
        const Point2D m = ClampedAt(p);
        switch (tool_) {
        case kRectangle:
        case kEllipse:
            if (shaping_ && currentPolygon_) {
                int dx = p.x - pressPoint_.x, dy = p.y - pressPoint_.y;
                // Shift makes both sides as long as the shorter one and keeps their directions:
                // (-40, 25) becomes (-25, 25). With one side at 0 it is ignored, since the shape
                // would shrink to a point.
                if (shift && dx != 0 && dy != 0) {
                    const int side = std::min(std::abs(dx), std::abs(dy));
                    dx = dx < 0 ? -side : side;
                    dy = dy < 0 ? -side : side;
                }
                const Point2D corner = ClampedAt({pressPoint_.x + dx, pressPoint_.y + dy});
                const Point2D first = ModelAt(pressPoint_);
                // Fits the shape between the pressed corner and the present one each time, so
                // dragging past the pressed corner works in every direction.
                segment_.FitPolygonToRect(currentPolygon_, first.x, first.y, corner.x, corner.y, true);
                Changed();
            }
            break;
        case kResize:
            if (handle_ == kTopEdge || handle_ == kBottomEdge) {
                const bool top = handle_ == kTopEdge;
                const int edge = top ? outline_.top : outline_.bottom;
                if (p.y != edge) {
                    // The two edges may not meet or cross: with the top at 100 and the bottom at
                    // 300, the top can go to 299 but not to 300.
                    const bool beyond = top ? p.y >= outline_.bottom : p.y <= outline_.top;
                    if (beyond || lastPoint_.y != edge || !Inside(p.y, viewport_.top, viewport_.bottom)) {
                        // A refused move puts the pointer back on the edge, and the return skips
                        // the update of lastPoint_ below, which would take it off again.
                        pointerTo_ = ScreenPoint{lastPoint_.x, edge};
                        lastPoint_ = *pointerTo_;
                        return;
                    }
                    SetZRangeFromScreen(p.y, p.y, top, !top);
                }
            } else if (handle_ == kPoint && currentPoint_) {
                segment_.MovePolygonPoint(currentPolygon_, currentPoint_, m.x, m.y, true);
                Changed();
            } else if (handle_ == kEdge && currentPolygon_) {
                segment_.MoveEdge(currentPolygon_, edgeStart_, edgeEnd_, m.x, m.y, true);
                Changed();
            }
            break;
        case kAddPoint:
            if (AcrossZ() && currentPoint_) {
                segment_.MovePolygonPoint(currentPolygon_, currentPoint_, m.x, m.y, true);
                Changed();
            }
            break;
        case kMovePolyline:
            if (AcrossZ() && picked_ && currentPolygon_) {
                // Moves the polygon by the step since the last event, so it keeps its distance
                // from the pointer wherever it was grabbed.
                const Point2D from = ModelAt(lastPoint_), to = ModelAt(p);
                segment_.TranslatePolygon(currentPolygon_, to.x - from.x, to.y - from.y, true);
                Changed();
            }
            break;
        default: break;
        }
        lastPoint_ = p;
        const ViewRect& v = viewport_;
        // right and bottom lie just outside the view, so a view from 0 to 400 ends at 399. The
        // inner max keeps the upper limit from falling below the lower one in an empty view, where
        // std::clamp would be undefined.
        const ScreenPoint clamped{std::clamp(lastPoint_.x, v.left, std::max(v.left, v.right - 1)),
                                  std::clamp(lastPoint_.y, v.top, std::max(v.top, v.bottom - 1))};
        if (!(clamped == lastPoint_)) {
            lastPoint_ = clamped;
            pointerTo_ = clamped;
        }
        return;
    }
    Hover(p);
    lastPoint_ = p;
}

void FreeformEditing::Hover(ScreenPoint p)
{
    const Point2D m = ModelAt(p);
    switch (tool_) {
    case kResize: {
        // Found anew at each move, so a press acts on what the last hover saw.
        handle_ = kNone;
        if (!AcrossZ()) {
            const ViewRect& o = outline_;
            const int e = kEdgeTolerance;
            if (Inside(p.y, o.top + e, o.bottom - e))
                break;
            // The corners are left out: the pointer must be further than the tolerance from the
            // left and right sides. If both edges are within reach, the top one wins.
            if (Inside(p.x, o.left + e, o.right - e) && dialog_.VerticalEdgesAllowed()) {
                if (std::abs(p.y - o.top) <= e)
                    handle_ = kTopEdge;
                else if (std::abs(p.y - o.bottom) <= e)
                    handle_ = kBottomEdge;
            }
        } else if (PointNear(p)) {
            // Points are tried before edges, because an edge also passes through its end points
            // and would hide them.
            handle_ = kPoint;
        } else if (mapping_.Scale() > 0.0 &&
                   segment_.FindEdgeAt(m.x, m.y, currentPolygon_, edgeStart_, edgeEnd_,
                                       kPolygonEdgeTolerance / mapping_.Scale())) {
            handle_ = kEdge;
        }
        break;
    }
    case kDeletePoint: overPoint_ = AcrossZ() && PointNear(p); break;
    case kNewPolyline:
        if (drawing_ && currentPoint_) {
            // The loose end of the polyline follows the pointer between clicks, with no button
            // held.
            segment_.MovePolygonPoint(currentPolygon_, currentPoint_, m.x, m.y, true);
            Changed();
        }
        break;
    case kDeletePolyline: {
        Polygon2D* found = nullptr;
        // Picks the polygon that a press would delete; moving off it drops the pick, so an old one
        // cannot be deleted by a click elsewhere.
        if (AcrossZ() && segment_.FindPolygonAt(m.x, m.y, found) && found) {
            currentPolygon_ = found;
            picked_ = true;
        } else {
            currentPolygon_ = nullptr;
            picked_ = false;
        }
        break;
    }
    default: break;
    }
}

FreeformCursor FreeformEditing::Cursor() const
{
    // Comes first because the rectangle and ellipse tools would otherwise fall through to the
    // arrow.
    if (shaping_)
        return FreeformCursor::Cross;
    if (tool_ == kResize) {
        switch (handle_) {
        case kTopEdge:
        case kBottomEdge: return FreeformCursor::SizeNS;
        case kPoint: return FreeformCursor::MovePoint;
        case kEdge: return FreeformCursor::MoveEdge;
        default: return FreeformCursor::Arrow;
        }
    }
    // The tools that work on polygons do nothing in the side views.
    if (!AcrossZ())
        return FreeformCursor::Arrow;
    switch (tool_) {
    case kAddPoint: return FreeformCursor::AddPoint;
    case kDeletePoint: return overPoint_ ? FreeformCursor::DeletePointAt : FreeformCursor::DeletePoint;
    case kNewPolyline: return FreeformCursor::Pen;
    case kDeletePolyline: return picked_ ? FreeformCursor::DeletePolygon : FreeformCursor::NoPolygon;
    case kMovePolyline: return picked_ ? FreeformCursor::MovePolygon : FreeformCursor::NoPolygon;
    default: return FreeformCursor::Arrow;
    }
}

void FreeformEditing::LeftUp()
{
    // A release and a lost capture can both arrive for one press; the second finds leftDown_ false
    // and does nothing.
    if (!leftDown_)
        return;
    leftDown_ = false;
    // A refused click saves nothing, nor does a current polygon of three points or fewer. While a
    // polyline is drawn its loose end counts too, so saving starts with the third fixed point.
    if (!ignoreClick_ && (!currentPolygon_ || currentPolygon_->GetCount() > 3))
        SaveUndoState();
    ignoreClick_ = false;
    if (shaping_) {
        shaping_ = false;
        currentPolygon_ = nullptr;
        UpdateOutline();
    }
    // A pick for moving lasts for one drag; the delete tool keeps its pick.
    if (picked_ && tool_ == kMovePolyline) {
        currentPolygon_ = nullptr;
        picked_ = false;
        UpdateOutline();
    }
}

void FreeformEditing::CaptureLost()
{
    // Handled as a release, so the edit stays as far as it got and the next press starts afresh.
    LeftUp();
}

void FreeformEditing::RightDown()
{
    if (tool_ != kNewPolyline || !AcrossZ() || !drawing_ || !currentPolygon_)
        return;
    // The count includes the loose end, so 3 means two fixed points. Answering no leaves the
    // drawing going on.
    if (currentPolygon_->GetCount() <= 3) {
        if (!dialog_.Ask(kAskTwoPointPolygon))
            return;
        segment_.RemovePolygon(currentPolygon_);
    } else {
        // Takes away the loose end: of four points the three that were clicked remain.
        segment_.DeletePointObject(currentPolygon_, currentPoint_);
    }
    drawing_ = false;
    currentPoint_ = nullptr;
    currentPolygon_ = nullptr;
    Changed();
}

// Shows the new range through a copy and leaves segment_ itself unchanged here. outline_ moves at
// once, so that the next step of the drag starts from the new edge.
void FreeformEditing::SetZRangeFromScreen(int top, int bottom, bool setTop, bool setBottom)
{
    if (setTop)
        outline_.top = top;
    if (setBottom)
        outline_.bottom = bottom;
    FreeformSegment copy;
    copy.CopyFrom(segment_);
    // The upper edge on the screen holds the larger model value, so top becomes the maximum and
    // bottom the minimum.
    const double t = mapping_.ScreenToModelY(outline_.top), b = mapping_.ScreenToModelY(outline_.bottom);
    if (AcrossZ()) {
        copy.maxY = t;
        copy.minY = b;
    } else {
        copy.maxZ = t;
        copy.minZ = b;
    }
    dialog_.UpdateBoundaryTexts(&copy);
}

void FreeformEditing::SaveUndoState()
{
    // A state equal to the present one is not added, so a click that changed nothing costs no undo
    // step.
    if (position_ >= 0 && position_ < UndoCount() && segment_.IsEqual(*copies_[position_]))
        return;
    // A negative position_ means that nothing has been saved yet; the dialog's buttons are not
    // updated for that first state.
    const bool first = position_ < 0;
    auto copy = std::make_unique<FreeformSegment>();
    copy->CopyFrom(segment_);
    // The undone states go first, so that a full list never loses the
    // state the user stepped back to.
    copies_.resize(static_cast<std::size_t>(std::max(position_ + 1, 0)));
    // Makes room for the new state by dropping the oldest ones, so the list stays within
    // kUndoDepth.
    while (UndoCount() >= kUndoDepth) {
        copies_.erase(copies_.begin());
        --position_;
    }
    copies_.push_back(std::move(copy));
    // The new state is the last one, with nothing to redo: if state 2 of 0 to 4 was current, the
    // list kept 0 to 2 and this becomes 3, provided it was not full.
    position_ = UndoCount() - 1;
    if (!first)
        dialog_.UpdateButtons();
}

// The entry at position_ is the present state, so undoing needs one before it.
bool FreeformEditing::CanUndo() const { return position_ > 0 && position_ < UndoCount(); }

bool FreeformEditing::CanRedo() const { return UndoCount() >= 2 && position_ >= 0 && position_ < UndoCount() - 1; }

void FreeformEditing::Undo()
{
    if (!CanUndo())
        return;
    EndGestures();
    // Stepping back leaves the list as it is, so Redo can return; the later states go when a
    // different one is saved.
    --position_;
    segment_.CopyFrom(*copies_[position_]);
    Changed();
    dialog_.UpdateButtons();
}

void FreeformEditing::Redo()
{
    if (!CanRedo())
        return;
    // As in Undo, the pointers into the segment must be gone before CopyFrom.
    EndGestures();
    ++position_;
    segment_.CopyFrom(*copies_[position_]);
    Changed();
    dialog_.UpdateButtons();
}

} // namespace kx
