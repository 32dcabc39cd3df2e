// The cutter's profile drawing in a control of 100 x 60 pixels, without a
// window: its box runs from (3, 3) to (96, 57).
#include <gtest/gtest.h>

#include "dialogs/tools/CutterPreview.h"
#include "dialogs/tools/CutterSettings.h"

namespace {

using namespace kx;
using P = PreviewPoint;

// Every measure is text, as it comes from a dialog field. A free length of 50 mm over the box's
// height of 54 pixels makes 1.08 pixels per millimetre, and the profile points below rest on that
// scale. Shaft, flute and slope count only once a test sets multipleDiameter.
CutterSettingsValues Cutter(int radio, const char* diameter)
{
    CutterSettingsValues v;
    v.radio = radio;
    v.cuttingDiameter = diameter;
    v.freeLength = "50";
    v.cuttingLength = "20";
    v.tipDiameter = "0";
    v.tipAngle = "30";
    v.shaftDiameter = "30";
    v.fluteLength = "30";
    v.slopeAngle = "45";
    return v;
}

std::vector<P> Points(const PreviewStroke& s)
{
    return s.points;
}

// The cross stands for values that cannot be drawn: two strokes along the box's diagonals. On a
// wrong count ASSERT_EQ leaves only this helper, so strokes[1] is not read out of range and the
// calling test still goes on to its next case.
void ExpectCross(const std::vector<PreviewStroke>& strokes, const char* what)
{
    ASSERT_EQ(strokes.size(), 2u) << what;
    // The parentheses around the expected vector are needed, as the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(Points(strokes[0]), (std::vector<P>{{3, 3}, {96, 57}})) << what;
    EXPECT_EQ(Points(strokes[1]), (std::vector<P>{{96, 3}, {3, 57}})) << what;
}

TEST(CutterPreview, FlatCutterCentredWithHolderMarksAndCuttingLine)
{
    // 6 mm of 50: 6 pixels wide, centred; the cutting line is too short to dot.
    const auto strokes = CutterPreviewStrokes(100, 60, Cutter(0, "6"), false);
    ASSERT_EQ(strokes.size(), 4u);
    EXPECT_EQ(Points(strokes[0]), (std::vector<P>{{42, 3}, {47, 3}}));
    EXPECT_EQ(Points(strokes[1]), (std::vector<P>{{57, 3}, {51, 3}}));
    EXPECT_EQ(Points(strokes[2]), (std::vector<P>{{47, 35}, {52, 35}}));
    EXPECT_FALSE(strokes[2].dotted);
    EXPECT_EQ(Points(strokes[3]), (std::vector<P>{{47, 3}, {47, 57}, {52, 57}, {52, 3}}));

    // 20 mm is 21.6 pixels, rounded to 22: columns 39 to 60, both ends counted. The cutting line
    // lies 20 mm above the bottom, at y = 57 - 22 = 35.
    const auto wide = CutterPreviewStrokes(100, 60, Cutter(0, "20"), false);
    EXPECT_TRUE(wide[2].dotted) << "wider than 9 pixels";
    EXPECT_EQ(Points(wide[2]), (std::vector<P>{{39, 35}, {60, 35}}));
}

TEST(CutterPreview, BallArcRunsThroughTheBottom)
{
    const auto strokes = CutterPreviewStrokes(100, 60, Cutter(1, "20"), false);
    ASSERT_EQ(strokes.size(), 6u);
    // The sides stop one radius, 11 pixels, above the bottom, at y = 57 - 11 = 46, and the arc
    // takes over there.
    EXPECT_EQ(Points(strokes[3]), (std::vector<P>{{39, 3}, {39, 46}}));
    EXPECT_EQ(Points(strokes[4]), (std::vector<P>{{60, 3}, {60, 46}}));
    const PreviewStroke& arc = strokes[5];
    ASSERT_EQ(arc.kind, PreviewStroke::Arc);
    EXPECT_EQ((std::vector<int>{arc.left, arc.top, arc.right, arc.bottom}), (std::vector<int>{39, 35, 60, 57}));
    EXPECT_EQ(arc.start, (P{39, 46}));
    EXPECT_EQ(arc.end, (P{60, 46}));
    // 180 is the left end and 360 the right one; counting up between them passes 270, the bottom.
    EXPECT_NEAR(arc.startAngle, 180, 3);
    EXPECT_NEAR(arc.endAngle, 360, 3);
}

TEST(CutterPreview, ConicWithAndWithoutRoomForItsPoint)
{
    const auto full = CutterPreviewStrokes(100, 60, Cutter(3, "20"), false);
    // The tip angle is measured from the axis: half the width, 11 pixels, divided by tan 30 gives
    // a point 19 pixels high, from y 57 up to 38.
    EXPECT_EQ(Points(full.back()), (std::vector<P>{{39, 3}, {39, 38}, {50, 57}, {60, 38}, {60, 3}}));
    CutterSettingsValues slim = Cutter(3, "20");
    // At 5 degrees the point would need about 126 pixels and only 54 are there, so its flanks run
    // to the top edge, 54 * tan 5 = 4.7 pixels to either side of the middle.
    slim.tipAngle = "5";
    const auto cut = CutterPreviewStrokes(100, 60, slim, false);
    EXPECT_EQ(Points(cut.back()), (std::vector<P>{{45, 3}, {50, 57}, {54, 3}}));
}

TEST(CutterPreview, BallWithFlatTipWideArcOrTwoCorners)
{
    CutterSettingsValues wide = Cutter(2, "20");
    // A tip wider than the cutter gives one shallow arc of a circle 32 pixels across (30 * 1.08).
    // The sides meet that circle about 4 pixels above the bottom, at y 53.
    wide.tipDiameter = "30";
    const auto one = CutterPreviewStrokes(100, 60, wide, false);
    ASSERT_EQ(one.size(), 6u);
    EXPECT_EQ(Points(one[3]), (std::vector<P>{{39, 3}, {39, 53}}));
    EXPECT_EQ((std::vector<int>{one[5].left, one[5].top, one[5].right, one[5].bottom}),
              (std::vector<int>{34, 25, 66, 57}));
    EXPECT_EQ(one[5].start, (P{39, 53}));
    EXPECT_EQ(one[5].end, (P{60, 53}));

    CutterSettingsValues narrow = Cutter(2, "20");
    // A narrower tip leaves a flat bottom of 11 pixels and two quarter arcs that share the
    // remaining width, (22 - 11) / 2 or about 5 pixels each, hence their start at y 52.
    narrow.tipDiameter = "10";
    const auto two = CutterPreviewStrokes(100, 60, narrow, false);
    ASSERT_EQ(two.size(), 8u);
    EXPECT_EQ(Points(two[5]), (std::vector<P>{{44, 57}, {55, 57}}));
    EXPECT_EQ((std::vector<int>{two[6].left, two[6].top, two[6].right, two[6].bottom}),
              (std::vector<int>{39, 46, 50, 57}));
    EXPECT_EQ(two[6].start, (P{39, 52}));
    EXPECT_EQ(two[6].end, (P{44, 57}));
    EXPECT_NEAR(two[6].startAngle, 180, 10);
    EXPECT_NEAR(two[6].endAngle, 270, 10);
    EXPECT_EQ(two[7].start, (P{55, 57}));
    EXPECT_EQ(two[7].end, (P{60, 52}));
}

TEST(CutterPreview, CrossForInvalidValuesAndForWhatItWouldDivideBy)
{
    ExpectCross(CutterPreviewStrokes(100, 60, Cutter(0, "6"), true), "flagged invalid");
    CutterSettingsValues noFree = Cutter(0, "6");
    noFree.freeLength = "0";
    ExpectCross(CutterPreviewStrokes(100, 60, noFree, false), "free length 0");
    ExpectCross(CutterPreviewStrokes(100, 60, Cutter(1, "0"), false), "diameter 0");
    CutterSettingsValues flatAngle = Cutter(3, "6");
    flatAngle.tipAngle = "0";
    ExpectCross(CutterPreviewStrokes(100, 60, flatAngle, false), "cone of angle 0");
    CutterSettingsValues noSlope = Cutter(0, "6");
    // The slope matters only between two diameters, so the flag must be set for the angle 0 to
    // count.
    noSlope.multipleDiameter = true;
    noSlope.slopeAngle = "0";
    ExpectCross(CutterPreviewStrokes(100, 60, noSlope, false), "slope 0");
    // A flat cutter has no angle to divide by.
    CutterSettingsValues flat = Cutter(0, "6");
    flat.tipAngle = "0";
    EXPECT_EQ(CutterPreviewStrokes(100, 60, flat, false).size(), 4u);
}

TEST(CutterPreview, SeveralDiametersDrawShaftAndSlope)
{
    CutterSettingsValues v = Cutter(0, "10");
    v.multipleDiameter = true;
    // Shaft 30 of 50: 32 pixels (k = 54 / 50); cutter 11, flute 32.
    const auto strokes = CutterPreviewStrokes(100, 60, v, false);
    ASSERT_EQ(strokes.size(), 4u);
    // One polyline runs from the cutter up to the holder mark. At 45 degrees the slope climbs 10
    // pixels while going 10 outwards, from (45, 25) to (35, 15).
    EXPECT_EQ(Points(strokes[0]), (std::vector<P>{{45, 25}, {35, 15}, {35, 3}, {30, 3}}));
    EXPECT_EQ(Points(strokes[3]), (std::vector<P>{{45, 25}, {45, 57}, {55, 57}, {55, 25}}));
}

} // namespace
