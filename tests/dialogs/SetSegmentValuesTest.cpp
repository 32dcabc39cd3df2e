// The Set Segment dialog's values without its window: typed limits, shifted
// and unit-scaled texts, the mouse position, titles by mode, the shape.
#include <gtest/gtest.h>

#include "common/Texts.h"
#include "dialogs/project/SetSegmentValues.h"

namespace {

using namespace kx;

// Checks how the dialog's values turn typed text into box limits and box limits back into shown
// text. The fixture owns the box, the reference and the setup; a test fills the setup, calls Open
// and then uses Type and the Shown methods, reading the results straight from the box. Fields 0 to
// 2 are the lower limits of X, Y and Z, and 3 to 5 the upper ones. Unit, translation, mode and
// rotary use come in through the setup and decide what a field shows.
class SetSegment : public ::testing::Test {
protected:
    SetSegmentValues& Open()
    {
        // Destroys the values of an earlier call, so a reference returned before must not be used
        // after the next Open.
        values = std::make_unique<SetSegmentValues>(box, reference, setup);
        return *values;
    }
    SegmentBox box = [] {
        SegmentBox b;
        b.Set(0, 0, 0, 50, 40, 20, 0, 360, false);
        return b;
    }();
    SegmentBox reference = box;
    SetSegmentSetup setup;
    std::unique_ptr<SetSegmentValues> values;
};

TEST_F(SetSegment, ATypedValueIsTakenOnlyWhileTheBoxStaysStrictlyOrdered)
{
    SetSegmentValues& v = Open();
    // 50 equals the upper X limit, and equal limits are refused just like crossed ones.
    EXPECT_FALSE(v.Type(0, "50"));
    EXPECT_EQ(box.minX, 0);
    EXPECT_EQ(v.ShownField(0), "50") << "the refused text stays in the field";
    EXPECT_TRUE(v.Type(0, "49.999"));
    EXPECT_DOUBLE_EQ(box.minX, 49.999);
    EXPECT_FALSE(v.Type(5, "0"));
    EXPECT_FALSE(v.Type(5, "-3"));
    EXPECT_TRUE(v.Type(5, "0.5"));
    EXPECT_DOUBLE_EQ(box.maxZ, 0.5);
}

TEST_F(SetSegment, TextsThatAreNoNumberCountAsZero)
{
    box.Set(-10, 0, 0, 50, 40, 20, 0, 360, false);
    for (const char* text : {"inf", "-inf", "nan", "abc", "1e999"}) {
        SCOPED_TRACE(text);
        SetSegmentValues& v = Open();
        // Set back to -10 for each text, because otherwise the zero left by the text before would
        // hide a value that was not stored.
        box.minX = -10;
        EXPECT_TRUE(v.Type(0, text));
        EXPECT_EQ(box.minX, 0.0);
    }
    // Reading stops at the comma, so the digits behind it are lost and not rounded in.
    EXPECT_EQ(ReadTypedNumber("12,5"), 12.0) << "the C locale";
}

TEST_F(SetSegment, RelativeDisplayShiftsLengthsByTheTranslation)
{
    setup.relative = true;
    setup.translation[0] = 10;
    SetSegmentValues& v = Open();
    // Shown is stored plus translation: 0 + 10 and, for the upper limit, 50 + 10. Typing goes the
    // other way, so 20 is stored as 10.
    EXPECT_EQ(v.ShownField(0), "10.00");
    EXPECT_EQ(v.ShownField(3), "60.00");
    EXPECT_EQ(v.ShownField(1), "0.00") << "no Y translation";
    EXPECT_EQ(v.ShownReference(3), "60.00");
    EXPECT_TRUE(v.Type(0, "20"));
    EXPECT_DOUBLE_EQ(box.minX, 10.0);
}

TEST_F(SetSegment, InchShowsLengthsInInchWithFourDecimals)
{
    box.maxX = 25.4;
    setup.unitFactor = 1.0 / 25.4;
    setup.format = "%.4f";
    SetSegmentValues& v = Open();
    EXPECT_EQ(v.ShownField(3), "1.0000");
    // Typed text is read in the shown unit: 2 inch are stored as 50.8 mm.
    EXPECT_TRUE(v.Type(3, "2"));
    EXPECT_DOUBLE_EQ(box.maxX, 50.8);
}

TEST_F(SetSegment, ARotaryPartShowsTheAngleRangeInTheYRow)
{
    // The radii are the Z limits 5 and 20, and the angles run from 10 to 170.
    box.Set(0, -20, 5, 50, 20, 20, 10, 170, true);
    reference = box;
    setup.rotary = true;
    SetSegmentValues& part = Open();
    EXPECT_TRUE(part.EditedRowIsAngle());
    EXPECT_FALSE(part.ReferenceRowIsAngle()) << "part mode keeps Y in the reference";
    EXPECT_EQ(part.ShownField(1), "10.00");
    EXPECT_EQ(part.ShownField(4), "170.00");
    EXPECT_EQ(part.ShownReference(4), FormatText("%.2f", {reference.maxY}));
    // A typed angle recomputes the Y range the radii sweep.
    EXPECT_TRUE(part.Type(4, "90"));
    EXPECT_EQ(box.maxAngle, 90);
    // The sweep from 10 to 90 degrees with an outer radius of 20 reaches its largest Y at 90
    // degrees, 20 * sin 90 = 20.
    EXPECT_NEAR(box.maxY, 20.0, 1e-9);
    setup.mode = SetSegmentMode::Operation;
    EXPECT_TRUE(Open().ReferenceRowIsAngle());
    // Angles are never unit-scaled or shifted.
    setup.unitFactor = 1.0 / 25.4;
    setup.relative = true;
    setup.translation[1] = 7;
    EXPECT_EQ(Open().ShownField(1), "10.00");
}

TEST_F(SetSegment, TheBoxFromTheViewIsStoredAndShown)
{
    SetSegmentValues& v = Open();
    // The limits come as three minima, three maxima and the two angles, so field 4, the upper Y,
    // gets the 5.
    v.UpdateBoxTexts(1, 2, 3, 4, 5, 6, 0, 360);
    EXPECT_EQ(box.minY, 2);
    EXPECT_EQ(box.maxZ, 6);
    EXPECT_EQ(v.ShownField(4), "5.00");
}

TEST_F(SetSegment, TheMouseTextsSayNotApplicableAlongTheViewingDirection)
{
    const std::string na = LoadStr(551);
    ASSERT_EQ(na, "not applicable");
    struct Case {
        int direction;
        int along;
    } cases[] = {{kSideTop, 2}, {kSideFront, 1}, {kSideRight, 0}, {kSideBottom, 2}, {kSideBack, 1}, {kSideLeft, 0}};
    setup.relative = true;
    setup.translation[0] = 1, setup.translation[1] = 2, setup.translation[2] = 3;
    SetSegmentValues& v = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        v.SetMousePosition(10, 20, 30, true, c.direction);
        // With the translation 1, 2, 3 the position 10, 20, 30 shows as 11.00, 22.00 and 33.00,
        // except on the axis one looks along.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(v.ShownMouse(axis), axis == c.along ? na : FormatText("%.2f", {10.0 * (axis + 1) + axis + 1}));
    }
    // A position marked as not valid clears all three texts, also the one along the view.
    v.SetMousePosition(10, 20, 30, false, kSideTop);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(v.ShownMouse(axis), "");
}

TEST_F(SetSegment, TitlesHelpAndShapeByMode)
{
    SetSegmentValues& part = Open();
    EXPECT_EQ(part.Title("Part 1", ""), "Set Segment Of Part 'Part 1'");
    EXPECT_EQ(part.GroupTitles(), (std::array<int, 2>{625, 626}));
    EXPECT_EQ(part.HelpTopic(), 2052);
    part.SetShape(2);
    // A part segment has no shape: setting one is ignored and -1 is returned. Only the support
    // mode below starts at 0 and takes a value.
    EXPECT_EQ(part.GetShape(), -1);
    setup.mode = SetSegmentMode::Operation;
    SetSegmentValues& operation = Open();
    EXPECT_EQ(operation.Title("Part 1", "Finish"), "Set Segment Of Operation 'Finish' Of Part 'Part 1'");
    EXPECT_EQ(operation.GroupTitles(), (std::array<int, 2>{626, 627}));
    setup.mode = SetSegmentMode::Support;
    SetSegmentValues& support = Open();
    EXPECT_EQ(support.Title("Part 1", ""), "Bridge of current part");
    EXPECT_EQ(support.GroupTitles(), (std::array<int, 2>{626, 645}));
    EXPECT_EQ(support.HelpTopic(), 2053);
    EXPECT_EQ(support.GetShape(), 0);
    support.SetShape(3);
    EXPECT_EQ(support.GetShape(), 3);
    support.SetShape(4);
    EXPECT_EQ(support.GetShape(), 3) << "above 3 is ignored";
}

TEST_F(SetSegment, SelectBoundaryIsNoToolAlongTheRotationAxis)
{
    setup.rotary = true;
    SetSegmentValues& v = Open();
    // Right and left look along X, the rotation axis. Without rotary use the same direction is
    // allowed again.
    EXPECT_FALSE(v.SelectToolAllowed(kSideRight));
    EXPECT_FALSE(v.SelectToolAllowed(kSideLeft));
    EXPECT_TRUE(v.SelectToolAllowed(kSideTop));
    setup.rotary = false;
    EXPECT_TRUE(Open().SelectToolAllowed(kSideRight));
}

} // namespace
