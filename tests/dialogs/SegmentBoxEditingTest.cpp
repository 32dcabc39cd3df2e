// The side view's pixel mapping and the segment box editing rules, checked
// without a window: the view feeds them pixels, the dialog's values take the
// box.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dialogs/project/SetSegmentValues.h"
#include "dialogs/sideview/SegmentBoxEditing.h"
#include "dialogs/sideview/SideViewMapping.h"

namespace {

using namespace kx;

// Checks the side view on three levels: the mapping between model coordinates and pixels, the
// editing of a box segment, and the editing of a rotary segment by its angles and radii. The
// fixtures own the box and hand it to SetSegmentValues and SegmentBoxEditing, so a movement in
// pixels is checked by reading the same box in millimetres. A typical drag finds a handle with
// HitTest, snaps the pointer with Grab and then moves it with Drag. After an edit the tests call
// UpdateOutline before they read Outline again.
constexpr double kRad = std::numbers::pi / 180.0;

// Where the scene's GL transform puts a model point: about the centre,
// turned by the viewpoint's rotations (Z, Y, X applied to the vector in
// reverse), scaled, panned, with the window's y running down.
void ProjectLikeTheScene(int code, const Point3D& p, const Point3D& c, double scale, double panX, double panY,
                         int width, int height, double& sx, double& sy)
{
    const auto r = StandardViewpointAngles(code);
    double x = p.x - c.x, y = p.y - c.y, z = p.z - c.z;
    auto rotate = [](double& a, double& b, double degrees) {
        const double ca = std::cos(degrees * kRad), sa = std::sin(degrees * kRad);
        const double na = a * ca - b * sa, nb = a * sa + b * ca;
        a = na, b = nb;
    };
    // Rotations do not commute, so X, Y, Z is a fixed order here: another one would give other
    // expected pixels for a view that is turned about more than one axis.
    rotate(y, z, r[0]); // about X
    rotate(z, x, r[1]); // about Y
    rotate(x, y, r[2]); // about Z
    sx = width / 2.0 + panX + scale * x;
    sy = height / 2.0 - (panY + scale * y);
}

TEST(SideViewMapping, MapsModelPointsAsTheSceneDrawsThemInAllSixDirections)
{
    // From the top the point lies 5.3 and 6.1 off the centre. That gives 100 + 5 + 13.25 = 118.25
    // across, so pixel 118, and 50 - (-3 + 15.25) = 37.75 down, so pixel 38.
    const Point3D centre(10, 20, 30), point(15.3, 26.1, 37.7);
    const double scale = 2.5, panX = 5, panY = -3;
    const int width = 200, height = 100;
    for (int code = kSideTop; code <= kSideLeft; ++code) {
        SCOPED_TRACE(code);
        const auto r = StandardViewpointAngles(code);
        EXPECT_EQ(SideViewDirectionOf(r[0], r[1]), code);
        SideViewMapping m;
        m.Update(code, scale, centre, panX, panY, width, height);
        double ex, ey;
        ProjectLikeTheScene(code, point, centre, scale, panX, panY, width, height, ex, ey);
        const double h = IsTopOrBottom(code) || code == kSideFront || code == kSideBack ? point.x : point.y;
        const double v = IsTopOrBottom(code) ? point.y : point.z;
        EXPECT_EQ(m.ModelToScreenX(h), static_cast<int>(std::floor(ex + 0.5)));
        EXPECT_EQ(m.ModelToScreenY(v), static_cast<int>(std::floor(ey + 0.5)));
        // Back from the pixel: the two axes shown, the third as it was.
        double X = -1, Y = -1, Z = -1;
        m.ScreenToModel(m.ModelToScreenX(h), m.ModelToScreenY(v), X, Y, Z);
        const double along = IsTopOrBottom(code) ? Z : LooksAlongX(code) ? X : Y;
        EXPECT_EQ(along, -1);
        const double back[2] = {IsTopOrBottom(code) || !LooksAlongX(code) ? X : Y, IsTopOrBottom(code) ? Y : Z};
        // Rounding to a whole pixel loses up to half a pixel, which is 0.5 / 2.5 = 0.2 in model
        // units.
        EXPECT_NEAR(back[0], h, 0.5 / scale);
        EXPECT_NEAR(back[1], v, 0.5 / scale);
        // The box's screen order: left of right, top above bottom.
        BoundingBox box;
        box.SetMinMax(11, 21, 31, 14, 25, 36);
        const ScreenAxesBox s = BoxOnScreenAxes(code, box);
        // The box sides are model values, and in one of two opposite views an axis runs mirrored,
        // so left can be the larger number. Only the mapped pixels can be compared for order.
        EXPECT_LT(m.ModelToScreenX(s.left), m.ModelToScreenX(s.right));
        EXPECT_LT(m.ModelToScreenY(s.top), m.ModelToScreenY(s.bottom));
    }
}

TEST(SideViewMapping, ARotationOfNoStandardViewCountsAsLeft)
{
    // When neither angle fits a standard view the answer is kSideLeft. One zero is enough for
    // another answer, though: a first angle of 0 gives kSideBottom here and a second of 0 gives
    // kSideFront. A free rotation is therefore not reported as an error.
    EXPECT_EQ(SideViewDirectionOf(-45.0, 35.3), kSideLeft);
    EXPECT_EQ(SideViewDirectionOf(0.0, 35.3), kSideBottom);
    EXPECT_EQ(SideViewDirectionOf(-45.0, 0.0), kSideFront);
}

TEST(SideViewMapping, APointHalfWayBetweenPixelsGoesToTheNextOne)
{
    SideViewMapping m;
    m.Update(kSideTop, 1.0, Point3D(0, 0, 0), 0, 0, 100, 100);
    // The pixel is floor(value + 0.5): 50.5 becomes 51, 50.49 becomes 50 and 49.5 becomes 50. The
    // window's y runs down, so a model Y of 0.5 lies at 49.5 and gives 50 as well.
    EXPECT_EQ(m.ModelToScreenX(0.5), 51);
    EXPECT_EQ(m.ModelToScreenX(0.49), 50);
    EXPECT_EQ(m.ModelToScreenX(-0.5), 50);
    EXPECT_EQ(m.ModelToScreenY(0.5), 50);
}

// The view of a box 0..100 x 0..50 x 0..20 at 2 pixels per millimetre in a
// 400 x 300 viewport, edited through the dialog's values.
class SegmentEditing : public ::testing::Test {
protected:
    // The setup has to be filled before the values are built, and the values before the editing
    // that works on them. After SetView the outline can be read at once. Opening again replaces
    // both objects but keeps the box as it stands.
    void Open(int direction, bool rotary = false, bool zEditable = true)
    {
        setup.rotary = rotary;
        setup.zEditable = zEditable;
        values = std::make_unique<SetSegmentValues>(box, reference, setup);
        editing = std::make_unique<SegmentBoxEditing>(*values, box, rotary);
        SideViewMapping m;
        m.Update(direction, 2.0, centre, 0, 0, 400, 300);
        editing->SetView(m, {0, 0, 400, 300});
    }
    ScreenPoint Mid(int x1, int y1, int x2, int y2) const { return {(x1 + x2) / 2, (y1 + y2) / 2}; }

    SegmentBox box = [] {
        SegmentBox b;
        b.Set(0, 0, 0, 100, 50, 20, 0, 360, false);
        return b;
    }();
    SegmentBox reference = box;
    // The middle of the box. From the top the outline therefore spans pixels 100 to 300 across
    // (200 - 2 * 50) and 100 to 200 down (150 - 2 * 25).
    Point3D centre{50, 25, 10};
    SetSegmentSetup setup;
    std::unique_ptr<SetSegmentValues> values;
    std::unique_ptr<SegmentBoxEditing> editing;
};

TEST_F(SegmentEditing, ABandOfEightPixelsEitherWayIsNoBoxNineByNineIs)
{
    Open(kSideTop);
    const SegmentBox before = box;
    // Each refused band is 8 pixels in one direction and 40 in the other, so one short side is
    // enough to refuse it. The accepted band runs from bottom right to top left, which shows that
    // the order of its corners does not matter.
    EXPECT_FALSE(editing->SelectBand({100, 100}, {108, 140}));
    EXPECT_FALSE(editing->SelectBand({100, 100}, {140, 92}));
    EXPECT_TRUE(box.IsEqual(before));
    EXPECT_TRUE(editing->SelectBand({109, 109}, {100, 100}));
    EXPECT_FALSE(box.IsEqual(before));
}

TEST_F(SegmentEditing, ABandSetsTheTwoAxesOfEachDirectionAndKeepsTheThird)
{
    for (int direction = kSideTop; direction <= kSideLeft; ++direction) {
        SCOPED_TRACE(direction);
        // The pass before has changed the box, and the third axis is compared with fixed numbers
        // below, so each direction starts from the full box.
        box.Set(0, 0, 0, 100, 50, 20, 0, 360, false);
        Open(direction);
        // From the top this band gives X 10 to 60 and Y 15 to 45, for example 50 + (120 - 200) / 2
        // = 10 and 25 + (150 - 110) / 2 = 45.
        ASSERT_TRUE(editing->SelectBand({120, 110}, {220, 170}));
        editing->UpdateOutline();
        EXPECT_EQ(editing->Outline().left, 120);
        EXPECT_EQ(editing->Outline().top, 110);
        EXPECT_EQ(editing->Outline().right, 220);
        EXPECT_EQ(editing->Outline().bottom, 170);
        const double kept[2] = {IsTopOrBottom(direction) ? box.minZ : LooksAlongX(direction) ? box.minX : box.minY,
                                IsTopOrBottom(direction) ? box.maxZ : LooksAlongX(direction) ? box.maxX : box.maxY};
        const double was[2] = {0, IsTopOrBottom(direction) ? 20.0 : LooksAlongX(direction) ? 100.0 : 50.0};
        EXPECT_EQ(kept[0], was[0]);
        EXPECT_EQ(kept[1], was[1]);
        EXPECT_LT(box.minX, box.maxX);
        EXPECT_LT(box.minY, box.maxY);
        EXPECT_LT(box.minZ, box.maxZ);
    }
}

TEST_F(SegmentEditing, TheLeftEdgeDraggedPastTheRightEdgeStopsThereAndThePointerGoesBack)
{
    Open(kSideTop);
    const ViewRect o = editing->Outline();
    const ScreenPoint onEdge{o.left + 2, (o.top + o.bottom) / 2};
    ASSERT_EQ(editing->HitTest(onEdge), kHandleLeft);
    const ScreenPoint grabbed = editing->Grab(onEdge);
    EXPECT_EQ(grabbed, (ScreenPoint{o.left, onEdge.y}));
    // A step inside the box moves the edge.
    EXPECT_FALSE(editing->Drag({o.left + 10, grabbed.y}, grabbed));
    // 10 pixels at 2 per millimetre are 5 mm. Drag returns nothing when it takes the move, and the
    // pixel to put the pointer back on when it refuses.
    EXPECT_NEAR(box.minX, 5.0, 1e-9);
    editing->UpdateOutline();
    const ViewRect moved = editing->Outline();
    const SegmentBox before = box;
    // A refused move is dropped as a whole: the edge is not clamped to its neighbour but stays at
    // pixel 110, where the accepted step left it.
    const auto back = editing->Drag({moved.right + 5, grabbed.y}, {moved.left, grabbed.y});
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (ScreenPoint{moved.left, grabbed.y}));
    EXPECT_TRUE(box.IsEqual(before));
    // Onto the right edge itself is no move either.
    EXPECT_TRUE(editing->Drag({moved.right, grabbed.y}, {moved.left, grabbed.y}));
    EXPECT_TRUE(box.IsEqual(before));
}

TEST_F(SegmentEditing, ACornerDraggedOutOfTheViewportGoesBackToTheCorner)
{
    Open(kSideFront);
    const ViewRect o = editing->Outline();
    ASSERT_EQ(editing->HitTest({o.left - 1, o.top + 1}), kHandleTopLeft);
    const ScreenPoint corner = editing->Grab({o.left - 1, o.top + 1});
    const SegmentBox before = box;
    // Three pixels outside the viewport refuse the whole move, although the new height alone would
    // be accepted. The box is unchanged, so the same corner can start the next drag, where 10
    // pixels each way give 5 mm on X and on Z.
    const auto back = editing->Drag({-3, o.top - 10}, corner);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, corner);
    EXPECT_TRUE(box.IsEqual(before));
    EXPECT_FALSE(editing->Drag({o.left - 10, o.top - 10}, corner));
    EXPECT_NEAR(box.minX, before.minX - 5.0, 1e-9);
    EXPECT_NEAR(box.maxZ, before.maxZ + 5.0, 1e-9);
}

TEST_F(SegmentEditing, HandlesFoundByTheHoveringPointer)
{
    struct Case {
        const char* what;
        bool zEditable;
        bool rotary;
        int direction;
        int dx, dy; // from the left top corner, in pixels; 1000 is the far edge
        int handle;
    };
    // A handle reaches 4 pixels from its edge, and 5 are too many. From the front the horizontal
    // edges are Z limits, so with Z locked they are no handles; the corner then gives none either,
    // although it also lies on the left edge.
    const Case cases[] = {
        {"left edge", true, false, kSideTop, 3, 40, kHandleLeft},
        {"right edge", true, false, kSideTop, 1000 - 4, 40, kHandleRight},
        {"top edge", true, false, kSideTop, 50, -4, kHandleTop},
        {"bottom edge", true, false, kSideTop, 50, 1000 + 2, kHandleBottom},
        {"top right corner", true, false, kSideTop, 1000 + 3, 1, kHandleTopRight},
        {"bottom left corner", true, false, kSideTop, -1, 1000, kHandleBottomLeft},
        {"bottom right corner", true, false, kSideTop, 1000, 1000 - 1, kHandleBottomRight},
        {"five pixels off", true, false, kSideTop, -5, 40, kHandleNone},
        {"no vertical edges: top edge", false, false, kSideFront, 50, 0, kHandleNone},
        {"no vertical edges: corner", false, false, kSideFront, 0, 0, kHandleNone},
        {"no vertical edges: left edge", false, false, kSideFront, 0, 20, kHandleLeft},
        {"rotary from the top: top edge", true, true, kSideTop, 50, 0, kHandleNone},
        {"rotary from the top: right edge", true, true, kSideTop, 1000, 20, kHandleRight},
        {"rotary from the front: top edge", true, true, kSideFront, 50, 0, kHandleTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.direction, c.rotary, c.zEditable);
        const ViewRect o = editing->Outline();
        // Offsets from 500 up count from the far edge: with the right edge at 300, 1000 - 4 means
        // pixel 296.
        auto place = [](int d, int low, int high) { return d >= 500 ? high + (d - 1000) : low + d; };
        const ScreenPoint p{place(c.dx, o.left, o.right), place(c.dy, o.top, o.bottom)};
        EXPECT_EQ(editing->HitTest(p), c.handle);
    }
}

TEST_F(SegmentEditing, ARotarySegmentSeenFromTheTopShowsOnlyItsXLimits)
{
    Open(kSideTop, true);
    const auto lines = editing->OutlineLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const OverlayLine& l : lines)
        EXPECT_EQ(l.from.x, l.to.x) << "only vertical lines";
    Open(kSideTop, false);
    EXPECT_EQ(editing->OutlineLines().size(), 4u);
}

// A rotary segment: radii 10 to 40, seen along X at 2 pixels per
// millimetre with the axis at the viewport's centre.
class SectorEditing : public SegmentEditing {
protected:
    void OpenSector(double start, double end, double inner = 10, double outer = 40, int direction = kSideRight)
    {
        // The radii travel in the Z limits of the box. The centre has to be set before Open, which
        // passes it to the mapping; with Y and Z at 0 the axis falls on pixel 200, 150.
        box.Set(0, 0, inner, 100, 0, outer, start, end, true);
        centre = Point3D(50, 0, 0);
        Open(direction, true);
    }
    // The pixel at radius r and angle a (from +Z towards +Y).
    ScreenPoint At(double r, double a) const
    {
        const auto& m = editing->Mapping();
        // Sine goes to Y and cosine to Z, so angle 0 points up: radius 40 at 0 degrees is pixel
        // 200, 70.
        return {m.ModelToScreenX(r * std::sin(a * kRad)), m.ModelToScreenY(r * std::cos(a * kRad))};
    }
};

TEST_F(SectorEditing, ASectorAcrossZeroFindsItsFourHandles)
{
    // 420 is 60 degrees one turn on. The angle of a pixel has to match with whole turns added: 0
    // fits as 360 and 60 as 420, while neither 180 nor 540 lies in the range.
    OpenSector(300, 420);
    ASSERT_TRUE(editing->IsAnnular());
    EXPECT_EQ(editing->HitTest(At(25, 300)), kHandleStartAngle);
    EXPECT_EQ(editing->HitTest(At(25, 60)), kHandleEndAngle);
    EXPECT_EQ(editing->HitTest(At(10, 0)), kHandleInnerRadius);
    EXPECT_EQ(editing->HitTest(At(40, 350)), kHandleOuterRadius);
    EXPECT_EQ(editing->HitTest(At(25, 0)), kHandleNone);
    EXPECT_EQ(editing->HitTest(At(40, 180)), kHandleNone) << "outside the sector";
}

TEST_F(SectorEditing, TheStartAngleDragsAcrossZero)
{
    OpenSector(300, 420);
    ScreenPoint last = editing->Grab(At(25, 300));
    ASSERT_EQ(editing->HitTest(last), kHandleStartAngle);
    last = editing->Grab(last);
    // Each step starts from the point before it. The last one, from 355 to 10, has to count as 15
    // degrees forward and not 345 back. At radius 30 one pixel is about one degree, hence the
    // tolerance.
    for (double a : {330.0, 355.0, 10.0}) {
        const ScreenPoint p = At(30, a);
        editing->Drag(p, last);
        last = p;
    }
    // The stored start may carry a whole turn, so it is normalized before comparing. The rule that
    // has to hold is that the start lies below the end by less than 360 degrees.
    EXPECT_NEAR(NormalizedDegrees(box.minAngle), 10.0, 1.0);
    EXPECT_LT(box.minAngle, box.maxAngle);
    EXPECT_GT(box.minAngle, box.maxAngle - 360.0);
    // The end angle back across zero as well.
    ASSERT_EQ(editing->HitTest(At(25, 60)), kHandleEndAngle);
    last = editing->Grab(At(25, 60));
    editing->Drag(At(30, 40), last);
    EXPECT_NEAR(NormalizedDegrees(box.maxAngle), 40.0, 1.0);
    EXPECT_GT(box.maxAngle, box.minAngle);
}

TEST_F(SectorEditing, AGrabOnTheFarSideOfTheAxisTurnsTheAngleBy180)
{
    // Radii from -20 to 40: the start line at 300 continues through the
    // axis to 120.
    OpenSector(300, 400, -20, 40);
    const ScreenPoint far = At(10, 120);
    ASSERT_EQ(editing->HitTest(far), kHandleStartAngle);
    const ScreenPoint last = editing->Grab(far);
    // Radius -20 at 300 degrees is the same point as radius 20 at 120, so the pointer holds the
    // start line from behind. Moving it to 130 has to give 130 + 180 = 310.
    editing->Drag(At(10, 130), last);
    EXPECT_NEAR(box.minAngle, 310.0, 1.0);
}

TEST_F(SectorEditing, ARadiusDraggedKeepsItsSideOfTheOther)
{
    OpenSector(0, 90);
    ASSERT_EQ(editing->HitTest(At(40, 45)), kHandleOuterRadius);
    ScreenPoint last = editing->Grab(At(40, 45));
    editing->Drag(At(30, 45), last);
    EXPECT_NEAR(box.maxZ, 30.0, 1.0);
    last = At(30, 45);
    editing->Drag(At(5, 45), last);
    EXPECT_NEAR(box.maxZ, 30.0, 1.0) << "below the inner radius is refused";
}

TEST_F(SectorEditing, TheOutlineHasAPointEveryTwoDegreesWhateverTheRange)
{
    for (double span : {90.0, 359.0, 720.0, 1000.0}) {
        SCOPED_TRACE(span);
        OpenSector(0, span);
        // Whole degrees are halved by integer division: 359 gives 179 and so 181 points. That fits
        // the points at 0, 2 and so on up to 358, plus one at the end of the range itself. Ranges
        // above 360 are not cut to one turn: 1000 degrees give 502 points.
        const std::size_t n = static_cast<std::size_t>(std::trunc(span)) / 2;
        EXPECT_EQ(editing->OuterArc().size(), n + 2);
        EXPECT_EQ(editing->InnerArc().size(), n + 2);
        EXPECT_EQ(editing->OuterArc().front(), At(40, 0));
        EXPECT_EQ(editing->OuterArc().back(), At(40, span));
    }
}

TEST_F(SectorEditing, OnlyTheViewsAlongTheAxisTakeSectorValues)
{
    OpenSector(0, 90);
    // The four flags choose which of the four values are taken, in the same order. Here the inner
    // radius and the start angle are, while 45 and 80 are left out.
    editing->SetSectorValues(5, 45, 10, 80, true, false, true, false);
    EXPECT_EQ(box.minZ, 5);
    EXPECT_EQ(box.maxZ, 40);
    EXPECT_EQ(box.minAngle, 10);
    EXPECT_EQ(box.maxAngle, 90);
    OpenSector(0, 90, 10, 40, kSideFront);
    editing->SetSectorValues(5, 45, 10, 80, true, true, true, true);
    EXPECT_EQ(box.minZ, 10);
    EXPECT_EQ(box.maxAngle, 90);
}

} // namespace
