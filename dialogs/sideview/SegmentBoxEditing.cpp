/*
 * Lets the mouse reshape a segment's box, shown as a rectangle or, for a rotary segment seen along
 * X, as a ring sector. SetView supplies the mapping and builds the outline in pixels; HitTest then
 * picks a handle, Grab prepares the drag and Drag applies each move, all sharing handle_. Changes
 * are made on a copy of the box and handed to the dialog through Send; box_ itself is never
 * written here. Radii may be negative, which puts them on the opposite side of the axis, and much
 * of the sector code deals with that.
 */
#include "dialogs/sideview/SegmentBoxEditing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Both limits are excluded, so a point on the viewport's border counts as outside.
bool Inside(int v, int low, int high) { return low < v && v < high; }

// The angular distance of two angles, at most 180.
double AngleDistance(double a, double b)
{
    // The long way round is turned into the short one: 350 and 10 differ by 340, which gives 20.
    const double d = NormalizedDegrees(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

} // namespace

HandleCursor CursorOfHandle(int handle)
{
    switch (handle) {
    case kHandleLeft:
    case kHandleRight: return HandleCursor::SizeWE;
    case kHandleTop:
    case kHandleBottom: return HandleCursor::SizeNS;
    case kHandleTopLeft:
    case kHandleBottomRight: return HandleCursor::SizeNWSE;
    case kHandleTopRight:
    case kHandleBottomLeft: return HandleCursor::SizeNESW;
    case kHandleStartAngle:
    case kHandleEndAngle: return HandleCursor::AngleLine;
    case kHandleInnerRadius:
    case kHandleOuterRadius: return HandleCursor::Radius;
    default: return HandleCursor::Arrow;
    }
}

double NormalizedDegrees(double a)
{
    // fmod keeps the sign, so -90 stays -90 and becomes 270 below. A tiny negative value plus 360
    // can round to exactly 360, which the last line turns into 0 to keep the result below 360.
    double r = std::fmod(a, 360.0);
    if (r < 0.0)
        r += 360.0;
    return r >= 360.0 ? 0.0 : r;
}

// Whether a lies strictly between from and to, going upwards and across 0 if needed. For 10 in 350
// to 20, to becomes 380 and t becomes 370, which is inside. Equal limits contain nothing, a full
// turn or more contains every angle.
bool AngleWithin(double a, double from, double to)
{
    while (to < from)
        to += 360.0;
    if (to - from >= 360.0)
        return true;
    const double t = from + NormalizedDegrees(a - from);
    return from < t && t < to;
}

SegmentBoxEditing::SegmentBoxEditing(ISegmentBoxDialog& dialog, const SegmentBox& box, bool rotary)
    : dialog_(dialog), box_(box), rotary_(rotary)
{
}

void SegmentBoxEditing::SetView(const SideViewMapping& mapping, const ViewRect& viewport)
{
    mapping_ = mapping;
    viewport_ = viewport;
    UpdateOutline();
}

// In this view the box's Z limits serve as the radii and the angles bound the sector.
bool SegmentBoxEditing::IsAnnular() const { return rotary_ && LooksAlongX(mapping_.Direction()); }

// Whether the top and bottom edges, and with them the corners, can be dragged. For a rotary
// segment this holds only from the front or back.
bool SegmentBoxEditing::VerticalEdges() const
{
    const int d = mapping_.Direction();
    return dialog_.VerticalEdgesAllowed() && (!rotary_ || d == kSideFront || d == kSideBack);
}

void SegmentBoxEditing::UpdateOutline()
{
    const ScreenAxesBox b = BoxOnScreenAxes(mapping_.Direction(), box_);
    outline_ = {mapping_.ModelToScreenX(b.left), mapping_.ModelToScreenY(b.top), mapping_.ModelToScreenX(b.right),
                mapping_.ModelToScreenY(b.bottom)};
    outer_.clear();
    inner_.clear();
    if (!IsAnnular())
        return;
    // One point every two degrees, as many as the range needs: a range of
    // more than a full turn gets more points, never fewer.
    const double start = box_.minAngle, end = box_.maxAngle;
    // A range of 0 to 90 gives n = 45 and 47 points, 46 steps of just under two degrees. Equal
    // angles still give two points, and the divisor n + 1 is never zero.
    const int n = static_cast<int>(std::trunc(std::fabs(end - start))) / 2;
    outer_.reserve(n + 2);
    inner_.reserve(n + 2);
    for (int i = 0; i <= n + 1; ++i) {
        const double a = (start + i * (end - start) / (n + 1)) / kDegrees;
        // The sector as the scene draws it: Y = r sin a, Z = r cos a, the
        // same in the left view as in the right.
        outer_.push_back({mapping_.ModelToScreenX(std::sin(a) * box_.maxZ), mapping_.ModelToScreenY(std::cos(a) * box_.maxZ)});
        // Both arcs get a point for each angle, so OutlineLines can index them together. A
        // negative radius lands opposite its angle without special treatment.
        inner_.push_back({mapping_.ModelToScreenX(std::sin(a) * box_.minZ), mapping_.ModelToScreenY(std::cos(a) * box_.minZ)});
    }
}

std::vector<OverlayLine> SegmentBoxEditing::OutlineLines() const
{
    std::vector<OverlayLine> lines;
    if (IsAnnular()) {
        for (std::size_t i = 0; i + 1 < outer_.size(); ++i) {
            lines.push_back({outer_[i], outer_[i + 1]});
            lines.push_back({inner_[i], inner_[i + 1]});
        }
        if (!outer_.empty()) {
            // The straight sides that close the sector. After a full turn both fall on the same
            // pixels and one line is enough.
            const OverlayLine first{inner_.front(), outer_.front()}, second{inner_.back(), outer_.back()};
            lines.push_back(first);
            if (!(second.from == first.from && second.to == first.to))
                lines.push_back(second);
        }
        return lines;
    }
    const ViewRect& o = outline_;
    // A rotary segment seen across its axis shows only its X limits.
    const int d = mapping_.Direction();
    if (!rotary_ || d == kSideFront || d == kSideBack) {
        lines.push_back({{o.left + 1, o.top}, {o.right, o.top}});
        lines.push_back({{o.left, o.bottom}, {o.right + 1, o.bottom}});
    }
    lines.push_back({{o.left, o.bottom}, {o.left, o.top}});
    lines.push_back({{o.right, o.bottom}, {o.right, o.top}});
    return lines;
}

double SegmentBoxEditing::RadiusAt(ScreenPoint p) const
{
    // The screen axes are model Y and Z in this view. The result is never negative; callers work
    // out the side of the axis themselves.
    const double y = mapping_.ScreenToModelX(p.x), z = mapping_.ScreenToModelY(p.y);
    return std::sqrt(y * y + z * z);
}

double SegmentBoxEditing::AngleAt(ScreenPoint p) const
{
    const double y = mapping_.ScreenToModelX(p.x), z = mapping_.ScreenToModelY(p.y);
    // Measured from Z towards Y, matching the sine and cosine in UpdateOutline, so a point on the
    // positive Y axis is at 90.
    return NormalizedDegrees(std::atan2(y, z) * kDegrees);
}

// Leaves its answer in handle_ for Grab and Drag, and clears the previous one first.
int SegmentBoxEditing::HitTest(ScreenPoint p)
{
    handle_ = kHandleNone;
    if (IsAnnular()) {
        // H is the angle from which a negative radius would reach the pointer. With radii from -20
        // to 10, a pointer 15 from the axis fails as 15 but matches as -15, so its angle is
        // compared through H.
        const double t = RadiusAt(p), I = AngleAt(p), H = NormalizedDegrees(I + 180.0);
        const double start = box_.minAngle, end = box_.maxAngle, a = kAngleTolerance;
        // Converts the pixel tolerance to model units, so the grip stays equally wide on screen at
        // any zoom. A scale that is not positive gives no tolerance instead of a division by zero.
        const double q = mapping_.Scale() > 0.0 ? kRadiusTolerance / mapping_.Scale() : 0.0;
        const bool onRadii = box_.minZ <= t && t <= box_.maxZ, onOpposite = box_.minZ <= -t && -t <= box_.maxZ;
        // The angle lines are tested before the radii and win where they meet an arc. The start
        // line comes before the end line, so it is the one picked when both coincide.
        if (AngleWithin(I, start - a, start + a) && onRadii)
            handle_ = kHandleStartAngle;
        else if (AngleWithin(I, end - a, end + a) && onRadii)
            handle_ = kHandleEndAngle;
        else if (AngleWithin(H, start - a, start + a) && onOpposite)
            handle_ = kHandleStartAngle;
        else if (AngleWithin(H, end - a, end + a) && onOpposite)
            handle_ = kHandleEndAngle;
        else if (AngleWithin(I, start, end)) {
            // The inner radius wins when both are within reach.
            if (std::fabs(t - box_.minZ) <= q)
                handle_ = kHandleInnerRadius;
            else if (std::fabs(t - box_.maxZ) <= q)
                handle_ = kHandleOuterRadius;
        } else if (AngleWithin(H, start, end)) {
            if (std::fabs(-t - box_.minZ) <= q)
                handle_ = kHandleInnerRadius;
            else if (std::fabs(-t - box_.maxZ) <= q)
                handle_ = kHandleOuterRadius;
        }
        return handle_;
    }
    const ViewRect& o = outline_;
    const int e = kEdgeTolerance;
    const bool f = VerticalEdges();
    const int dl = std::abs(p.x - o.left), dr = std::abs(p.x - o.right);
    const int dt = std::abs(p.y - o.top), db = std::abs(p.y - o.bottom);
    // Left and right need the pointer to be clear of the corner zones, even when the corners
    // cannot be dragged. On an outline narrower than the tolerance the left edge is preferred.
    if (Inside(p.y, o.top + e, o.bottom - e) && (dl <= e || dr <= e))
        handle_ = dl <= e ? kHandleLeft : kHandleRight;
    else if (f && Inside(p.x, o.left + e, o.right - e) && (dt <= e || db <= e))
        handle_ = dt <= e ? kHandleTop : kHandleBottom;
    else if (f && dl <= e && dt <= e)
        handle_ = kHandleTopLeft;
    else if (f && dr <= e && db <= e)
        handle_ = kHandleBottomRight;
    else if (f && dr <= e && dt <= e)
        handle_ = kHandleTopRight;
    else if (f && dl <= e && db <= e)
        handle_ = kHandleBottomLeft;
    return handle_;
}

// Call after HitTest. For an edge or corner it returns the pointer position moved exactly onto it,
// because Drag accepts a move only if the last position lay there. Sector handles leave the
// pointer alone and note the side of the axis they were taken on.
ScreenPoint SegmentBoxEditing::Grab(ScreenPoint p)
{
    const ViewRect& o = outline_;
    switch (handle_) {
    case kHandleLeft: return {o.left, p.y};
    case kHandleTop: return {p.x, o.top};
    case kHandleRight: return {o.right, p.y};
    case kHandleBottom: return {p.x, o.bottom};
    case kHandleTopLeft: return {o.left, o.top};
    case kHandleTopRight: return {o.right, o.top};
    case kHandleBottomLeft: return {o.left, o.bottom};
    case kHandleBottomRight: return {o.right, o.bottom};
    case kHandleStartAngle:
    case kHandleEndAngle: {
        grabAngle_ = AngleAt(p);
        const double line = handle_ == kHandleStartAngle ? box_.minAngle : box_.maxAngle;
        // Tells whether the line was taken on its extension beyond the axis. With the line at 30
        // and the pointer at 209, the distance to 210 is 1, so Drag will add 180 and read 29.
        grabOpposite_ = AngleDistance(grabAngle_, line + 180.0) <= 3.0;
        return p;
    }
    case kHandleInnerRadius:
        grabAngle_ = AngleAt(p);
        // A negative radius is drawn opposite its angle, so it was necessarily grabbed there.
        grabOpposite_ = box_.minZ < 0.0;
        return p;
    case kHandleOuterRadius:
        grabAngle_ = AngleAt(p);
        grabOpposite_ = box_.maxZ < 0.0;
        return p;
    default: return p;
    }
}

// Applies one pointer move to the grabbed handle. An empty result means the move was taken or
// changed nothing; a point is where the pointer has to go back to after a refused move of an edge
// or corner.
std::optional<ScreenPoint> SegmentBoxEditing::Drag(ScreenPoint p, ScreenPoint last)
{
    const ViewRect& o = outline_;
    const ViewRect& v = viewport_;
    const bool insideX = Inside(p.x, v.left, v.right), insideY = Inside(p.y, v.top, v.bottom);
    switch (handle_) {
    case kHandleLeft:
    case kHandleRight: {
        const bool left = handle_ == kHandleLeft;
        const int edge = left ? o.left : o.right;
        if (p.x == edge)
            return std::nullopt;
        // The edge may not reach the opposite one, must have been under the last position and must
        // stay inside the viewport. With edges at 100 and 300, a left drag from 100 to 120 is
        // applied, while one to 310 sends the pointer back to 100.
        if ((left ? p.x < o.right : o.left < p.x) && last.x == edge && insideX) {
            SetBoxFromScreen(p.x, 0, p.x, 0, left, false, !left, false);
            return std::nullopt;
        }
        return ScreenPoint{edge, last.y};
    }
    case kHandleTop:
    case kHandleBottom: {
        const bool top = handle_ == kHandleTop;
        const int edge = top ? o.top : o.bottom;
        if (p.y == edge)
            return std::nullopt;
        if ((top ? p.y < o.bottom : o.top < p.y) && last.y == edge && insideY) {
            SetBoxFromScreen(0, p.y, 0, p.y, false, top, false, !top);
            return std::nullopt;
        }
        return ScreenPoint{last.x, edge};
    }
    case kHandleTopLeft:
    case kHandleTopRight:
    case kHandleBottomLeft:
    case kHandleBottomRight: {
        const bool left = handle_ == kHandleTopLeft || handle_ == kHandleBottomLeft;
        const bool top = handle_ == kHandleTopLeft || handle_ == kHandleTopRight;
        const ScreenPoint corner{left ? o.left : o.right, top ? o.top : o.bottom};
        if (p == corner)
            return std::nullopt;
        const bool sideX = left ? p.x < o.right : o.left < p.x;
        const bool sideY = top ? p.y < o.bottom : o.top < p.y;
        // A corner moves in both directions or not at all, so one failing axis refuses the whole
        // move.
        if (last == corner && insideX && insideY && sideX && sideY) {
            SetBoxFromScreen(p.x, p.y, p.x, p.y, left, top, !left, !top);
            return std::nullopt;
        }
        return corner;
    }
    // The new start is kept less than a full turn below the end. With the end at 90, a pointer at
    // 300 becomes -60 and the sector spans 150 degrees. A pointer exactly on the end angle comes
    // out equal to it and is refused, so the sector cannot collapse.
    case kHandleStartAngle: {
        double j = AngleAt(p);
        if (grabOpposite_)
            j = NormalizedDegrees(j + 180.0);
        const double end = box_.maxAngle;
        if (j == NormalizedDegrees(box_.minAngle))
            return std::nullopt;
        // Into the turn that ends at the end angle, either way round.
        while (j >= end)
            j -= 360.0;
        while (j <= end - 360.0)
            j += 360.0;
        if (end - 360.0 < j && j < end)
            SetSectorValues(0, 0, j, 0, false, false, true, false);
        return std::nullopt;
    }
    // The mirror of the start angle: the end is lifted above the start. With the start at 350, a
    // pointer at 20 is sent as 380, which keeps the maximum larger than the minimum.
    case kHandleEndAngle: {
        double l = AngleAt(p);
        if (grabOpposite_)
            l = NormalizedDegrees(l + 180.0);
        const double start = box_.minAngle;
        if (l == NormalizedDegrees(box_.maxAngle))
            return std::nullopt;
        while (l <= start)
            l += 360.0;
        while (l >= start + 360.0)
            l -= 360.0;
        if (start < l && l < start + 360.0)
            SetSectorValues(0, 0, 0, l, false, false, false, true);
        return std::nullopt;
    }
    case kHandleInnerRadius:
    case kHandleOuterRadius: {
        // The distance alone has no sign, so the turn since the grab supplies it. More than 90
        // degrees away means the pointer crossed the axis: grabbed at 10 with a positive radius
        // and dragged to 190, the radius becomes -r.
        const double r = RadiusAt(p), w = AngleDistance(AngleAt(p), grabAngle_);
        const double radius = (grabOpposite_ && w < 90.0) || (!grabOpposite_ && w > 90.0) ? -r : r;
        if (handle_ == kHandleInnerRadius) {
            // The inner radius must stay below the outer; a move that would make them meet is
            // dropped.
            if (radius != box_.minZ && radius < box_.maxZ)
                SetSectorValues(radius, 0, 0, 0, true, false, false, false);
        } else if (radius != box_.maxZ && radius > box_.minZ) {
            SetSectorValues(0, radius, 0, 0, false, true, false, false);
        }
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Takes the band's corners in any order. One too small in either direction is ignored and reported
// as false.
bool SegmentBoxEditing::SelectBand(ScreenPoint a, ScreenPoint b)
{
    if (std::abs(b.x - a.x) <= kSmallestBand || std::abs(b.y - a.y) <= kSmallestBand)
        return false;
    SetBoxFromScreen(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), true, true,
                     true, true);
    return true;
}

void SegmentBoxEditing::SetBoxFromScreen(int left, int top, int right, int bottom, bool setLeft, bool setTop,
                                         bool setRight, bool setBottom)
{
    // The outline follows at once, so the next Drag finds the last position on the moved edge.
    if (setLeft)
        outline_.left = left;
    if (setTop)
        outline_.top = top;
    if (setRight)
        outline_.right = right;
    if (setBottom)
        outline_.bottom = bottom;
    const double l = mapping_.ScreenToModelX(outline_.left), r = mapping_.ScreenToModelX(outline_.right);
    const double t = mapping_.ScreenToModelY(outline_.top), b = mapping_.ScreenToModelY(outline_.bottom);
    SegmentBox c = box_;
    // These point into the copy c, in the order left, right, top, bottom; values and flags below
    // must keep that order. Only flagged sides are written, so the others keep their exact values
    // and are not rounded to pixels.
    const auto fields = BoxFieldsOnScreenAxes(mapping_.Direction(), c);
    const double values[4] = {l, r, t, b};
    const bool flags[4] = {setLeft, setRight, setTop, setBottom};
    for (int i = 0; i < 4; ++i)
        if (flags[i])
            *fields[i] = values[i];
    Send(c);
}

void SegmentBoxEditing::SetSectorValues(double inner, double outer, double start, double end, bool setInner,
                                        bool setOuter, bool setStart, bool setEnd)
{
    SegmentBox c = box_;
    // Radii and angles are changed only when looking along X. From elsewhere the box is sent on as
    // it was.
    if (LooksAlongX(mapping_.Direction())) {
        if (setInner)
            c.minZ = inner;
        if (setOuter)
            c.maxZ = outer;
        if (setStart)
            c.minAngle = start;
        if (setEnd)
            c.maxAngle = end;
    }
    Send(c);
    // The outline is built from box_, not from c, so this comes after the dialog has been handed
    // the new values.
    UpdateOutline();
}

void SegmentBoxEditing::Send(const SegmentBox& c)
{
    // Eight doubles in a row: a swapped pair would still compile, so keep minima, maxima, then
    // angles.
    dialog_.UpdateBoxTexts(c.minX, c.minY, c.minZ, c.maxX, c.maxY, c.maxZ, c.minAngle, c.maxAngle);
}

} // namespace kx
