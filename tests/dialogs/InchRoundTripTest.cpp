// The lengths and feed rates of the tool dialogs, the part sheet, the 2D and
// bitmap sheets' own pages, the chain and strategy-centre dialogs in inch
// (those of the 3D operation sheet: OperationSheetStateTest): each shows
// inch, and a value the user leaves alone is written back bit for bit,
// however the unit and its decimals rounded what was shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../kernel/ProjectObjectFixture.h"
#include "common/NumberText.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/part/PartSheetState.h"
#include "dialogs/tools/CutterSettings.h"
#include "dialogs/tools/MachineSettings.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"
#include "InchRoundTrip.h"
#include "OperationSheetUnits.h"

namespace {

using namespace kx;
using kxtest::Control;
using kxtest::ExpectShownAndUntouched;
using kxtest::kInch;

// Shows a cutter's values in inch, writes them back unchanged and expects the same bits, then
// types one value and expects that one converted.
TEST(InchRoundTrip, CutterSettings)
{
    Preferences prefs("/nonexistent/");
    prefs.SetUnit(true);
    Cutter cutter;
    // The values carry more digits than a field shows. Reading a text back would lose them: 10 mm
    // at four decimals is 0.3937 inch, which returns as 9.99998 mm.
    cutter.SetShape(CutterType_ConicBallTip, 10.0, 2.0000003, 29.999999);
    cutter.SetCuttingLength(25.0000001);
    cutter.SetFreeLength(40.1234567);
    cutter.SetMultipleDiameter(true);
    cutter.SetShaftDiameter(12.7);
    cutter.SetFluteLength(31.4159265);
    cutter.SetSlopeAngle(7.777777);
    const CutterSettingsValues shown = CutterSettingsFrom(cutter, "file", prefs);
    // The given values are read here, before anything is written, while the functions at the end
    // of each row read the cutter later. Building the table after the write would compare the
    // cutter with itself.
    const std::vector<Control> controls = {
        {"cutting diameter", shown.cuttingDiameter, cutter.GetDiameter(), kInch, [&] { return cutter.GetDiameter(); }},
        {"tip diameter", shown.tipDiameter, cutter.GetTipDiameter(), kInch, [&] { return cutter.GetTipDiameter(); }},
        {"cutting length", shown.cuttingLength, cutter.GetCuttingLength(), kInch,
         [&] { return cutter.GetCuttingLength(); }},
        {"free length", shown.freeLength, cutter.GetFreeLength(), kInch, [&] { return cutter.GetFreeLength(); }},
        {"shaft diameter", shown.shaftDiameter, cutter.GetShaftDiameter(), kInch,
         [&] { return cutter.GetShaftDiameter(); }},
        {"flute length", shown.fluteLength, cutter.GetFluteLength(), kInch, [&] { return cutter.GetFluteLength(); }},
        {"tip angle", shown.tipAngle, cutter.GetAngle(), 1.0, [&] { return cutter.GetAngle(); }},
        {"slope angle", shown.slopeAngle, cutter.GetSlopeAngle(), 1.0, [&] { return cutter.GetSlopeAngle(); }},
    };
    // The same texts are passed as the entered and as the shown ones. A field whose two texts
    // agree counts as untouched and leaves the cutter's value alone.
    WriteCutterSettings(shown, shown, prefs.GetUnitFactor(), cutter);
    ExpectShownAndUntouched(controls);
    // A value typed is taken as typed.
    CutterSettingsValues typed = shown;
    // Only this text differs from the shown one, so only this field is converted: 0.5 * 25.4 =
    // 12.7 mm.
    typed.cuttingDiameter = "0.5";
    WriteCutterSettings(typed, shown, prefs.GetUnitFactor(), cutter);
    // Compared as doubles within a few last places, since a typed value goes through a conversion,
    // unlike the untouched ones.
    EXPECT_DOUBLE_EQ(cutter.GetDiameter(), 12.7);
}

TEST(InchRoundTrip, MachineSettings)
{
    Preferences prefs("/nonexistent/");
    prefs.SetUnit(true);
    PostProcessor post;
    MillingMachine machine;
    // The feed unit comes from the post processor, so it is set before the values are turned into
    // texts.
    machine.SetPostProcessor(&post);
    machine.SetWorkingArea(300.0000001, 200.123, 99.9999);
    machine.SetColletDiameter(6.35);
    machine.SetFeedrates(10.123456, 1000.0, 3333.3333);
    machine.SetRotationAxis(true, 50.0000002);
    machine.Set5thAxis(true, 12.3456789);
    const MachineSettingsValues shown = MachineSettingsFrom(machine, "mill", "Post", prefs);
    // Only the length part of the unit is checked; the unit of time after the slash is left open.
    EXPECT_EQ(FeedUnitText(post, true).substr(0, 5), "inch/");
    // Feed rates have their own factor, taken from the post processor's unit and the inch setting,
    // so the feed rows below use it in place of kInch.
    const FeedUnit feed = FeedUnitOf(&post, true);
    const std::vector<Control> controls = {
        {"area X", shown.areaX, machine.GetWorkingAreaXSize(), kInch, [&] { return machine.GetWorkingAreaXSize(); }},
        {"area Y", shown.areaY, machine.GetWorkingAreaYSize(), kInch, [&] { return machine.GetWorkingAreaYSize(); }},
        {"area Z", shown.areaZ, machine.GetWorkingAreaZSize(), kInch, [&] { return machine.GetWorkingAreaZSize(); }},
        {"collet", shown.collet, machine.GetColletDiameter(), kInch, [&] { return machine.GetColletDiameter(); }},
        {"minimum feed", shown.feedMinimum, machine.GetMinimumFeedrate(), feed.factor,
         [&] { return machine.GetMinimumFeedrate(); }},
        {"default feed", shown.feedDefault, machine.GetDefaultFeedrate(), feed.factor,
         [&] { return machine.GetDefaultFeedrate(); }},
        {"maximum feed", shown.feedMaximum, machine.GetMaximumFeedrate(), feed.factor,
         [&] { return machine.GetMaximumFeedrate(); }},
        {"table distance", shown.tableDistance, machine.GetAxisCentreLevel(), kInch,
         [&] { return machine.GetAxisCentreLevel(); }},
        {"axis distance", shown.axisDistance, machine.GetDist5thTo4thAxis(), kInch,
         [&] { return machine.GetDist5thTo4thAxis(); }},
    };
    // Gets the post processor and the inch flag besides the length factor, as it needs them to
    // convert the feed rates.
    WriteMachineSettings(shown, shown, &post, prefs.GetUnitFactor(), true, machine);
    ExpectShownAndUntouched(controls);
    EXPECT_NEAR(feed.factor * 25.4, 1.0, 1e-12) << "a metric feed unit is shown in inch";
}

// The part sheet on the ramp, placed by a scale and a rotation whose texts
// round, with a custom segment shown translated: the segment page is
// entered and left and the sheet applied as its window does.
class InchPartSheet : public kxtest::ProjectObject {
protected:
    // The order matters: the part has its scale and rotation and an updated bounding box before
    // the segment is set, and the translation comes last.
    void SetUp() override
    {
        ProjectObject::SetUp();
        NewProjectOnRamp();
        part = static_cast<CProject*>(object)->ModelProject()->GetPart(0);
        part->SetScale(1.000001234, 1.000001234, 1.000001234);
        part->SetRotation(0.0012345, 0.0, -0.0000002);
        part->UpdateBoundingBox(true, true);
        // The call may return false; what counts is that the part ends up with segment method 1,
        // the custom range.
        ASSERT_TRUE(part->SetSegmentRange(1, 1.2345678, 0.3333333, 0.1234567, 8.7654321, 9.1111111, 0.9876543, 12.3456789,
                                          300.0000001) ||
                    part->GetSegmentMethod() == 1);
        // From here the segment's texts are shown with the translation added.
        part->SetDisplayRelativeSegmentValues(true);
        part->SetAmbientLevel(2, 0.4444444);
        // Method 4 on each axis uses the custom offsets given here, the ones the tests read back
        // through GetTranslationCustomX and its siblings.
        part->SetTranslation(4, 4, 4, 3.1415926, -2.7182818, 0.5772156, 0.0);
    }
    // Points into the project held by the fixture and is valid only after SetUp; nothing here
    // deletes it.
    Part* part = nullptr;
};

TEST_F(InchPartSheet, EveryLengthShowsInchAndAnUntouchedOneWritesBackAsItWas)
{
    // A copy taken before the sheet exists, so the later comparison is with the values from before
    // any page was entered.
    const SegmentBox segment = part->GetSegment();
    const double translation[3] = {part->GetTranslationCustomX(), part->GetTranslationCustomY(),
                                   part->GetTranslationCustomZ()};
    PartSheetState sheet(*part, static_cast<CProject*>(object), false, kxtest::Inch());
    // A reference into the sheet, so the texts typed through it further down are the ones Apply
    // sees.
    PartSegmentState& s = sheet.Segment();
    // Shown moved by the translation, in inch.
    EXPECT_NEAR(ParseDouble(s.texts.minX.text), (segment.minX + translation[0]) * kInch, 0.00005) << s.texts.minX;
    // The tolerance is half a step of the fourth decimal, the most that rounding to four decimals
    // can add.
    EXPECT_NEAR(ParseDouble(s.texts.maxZ.text), (segment.maxZ + translation[2]) * kInch, 0.00005) << s.texts.maxZ;
    // The Transform page made and left unchanged, the segment page entered
    // and left.
    sheet.Transform().WindowMade();
    ASSERT_TRUE(sheet.Transform().Leave());
    s.Refresh();
    // Reads the unchanged texts back as the page does when it is left. The segment's full values
    // must survive this step, not just the final Apply.
    s.TextsToValues();
    s.Leave();
    sheet.Ambient().RefreshLevel();
    sheet.Translate().UpdateControls();
    // Copied once the pages have been left, so the table holds the texts as they stand right
    // before Apply.
    const PartSegmentState::Texts shown = s.texts;
    const std::string level = sheet.Ambient().level;
    const PartTranslateState& translate = sheet.Translate();
    const PartTransformState& transform = sheet.Transform();
    // Makes a reader for one side of the segment. The side is captured by value because the reader
    // runs after this call has returned, and the segment is fetched anew each time so that it
    // shows what Apply wrote.
    const auto box = [&](double SegmentBox::*side) { return [this, side] { return part->GetSegment().*side; }; };
    const std::vector<Control> controls = {
        {"segment min X", shown.minX, segment.minX, kInch, box(&SegmentBox::minX)},
        {"segment max X", shown.maxX, segment.maxX, kInch, box(&SegmentBox::maxX)},
        {"segment min Y", shown.minY, segment.minY, kInch, box(&SegmentBox::minY)},
        {"segment max Y", shown.maxY, segment.maxY, kInch, box(&SegmentBox::maxY)},
        {"segment min Z", shown.minZ, segment.minZ, kInch, box(&SegmentBox::minZ)},
        {"segment max Z", shown.maxZ, segment.maxZ, kInch, box(&SegmentBox::maxZ)},
        {"segment min angle", shown.minA, segment.minAngle, 1.0, box(&SegmentBox::minAngle)},
        {"segment max angle", shown.maxA, segment.maxAngle, 1.0, box(&SegmentBox::maxAngle)},
        {"ambient level", level, part->GetAmbientLevelZ(), kInch, [&] { return part->GetAmbientLevelZ(); }},
        {"translation X", translate.x, translation[0], kInch, [&] { return part->GetTranslationCustomX(); }},
        {"translation Y", translate.y, translation[1], kInch, [&] { return part->GetTranslationCustomY(); }},
        {"translation Z", translate.z, translation[2], kInch, [&] { return part->GetTranslationCustomZ(); }},
        // Scale and rotation are no lengths, but round in their texts too.
        {"scale X", transform.scale[0], part->GetScaleX(), 1.0, [&] { return part->GetScaleX(); }},
        {"scale Z", transform.scale[2], part->GetScaleZ(), 1.0, [&] { return part->GetScaleZ(); }},
        {"rotation X", transform.rotation[0], part->GetRotationX(), 1.0, [&] { return part->GetRotationX(); }},
        {"rotation Z", transform.rotation[2], part->GetRotationZ(), 1.0, [&] { return part->GetRotationZ(); }},
    };
    // Nothing has been typed so far, so this Apply must leave each value in the table as it was,
    // to the last bit.
    ASSERT_TRUE(sheet.Apply());
    ExpectShownAndUntouched(controls);
    // Typed values are read in inch.
    sheet.Translate().x = "1";
    // 0.02 inch is 0.508 mm, and the 1 typed for the translation above is 25.4 mm.
    sheet.Ambient().level = "0.02";
    s.texts.maxX = "0.3";
    // The segment's texts go through this step before Apply; the typed 0.3 inch becomes 7.62 mm.
    s.TextsToValues();
    ASSERT_TRUE(sheet.Apply());
    EXPECT_DOUBLE_EQ(part->GetTranslationCustomX(), 25.4);
    EXPECT_DOUBLE_EQ(part->GetAmbientLevelZ(), 0.508);
    EXPECT_DOUBLE_EQ(part->GetSegment().maxX, 7.62);
    // The neighbouring side wasn't typed, so it keeps its exact value although the segment as a
    // whole has changed.
    EXPECT_EQ(part->GetSegment().minX, segment.minX);
}

// Translations X and Y differ below the decimals shown, so both fields show
// one text: each writes back its own value, and that text typed into Z is
// read as typed, not as X's or Y's.
TEST_F(InchPartSheet, FieldsShowingOneTextEachWriteBackTheirOwnValue)
{
    // X and Y lie 0.0000003 mm apart, about 0.00000001 inch, far below what a field shows.
    part->SetTranslation(4, 4, 4, 3.1415926, 3.1415929, 0.5772156, 0.0);
    PartSheetState sheet(*part, static_cast<CProject*>(object), false, kxtest::Inch());
    PartTranslateState& translate = sheet.Translate();
    // The test means something only if both fields really show one text, so it stops here if they
    // don't.
    ASSERT_EQ(translate.x, translate.y.text);
    // The expected values are written out instead of read from the part, so a mix-up of X and Y
    // shows up as a difference in the last digits.
    const std::vector<Control> controls = {
        {"translation X", translate.x, 3.1415926, kInch, [&] { return part->GetTranslationCustomX(); }},
        {"translation Y", translate.y, 3.1415929, kInch, [&] { return part->GetTranslationCustomY(); }},
    };
    // Z now holds the text of X but was typed, so it must be converted. At four decimals 0.1237
    // inch gives 3.14198 mm, which is neither X's value nor Y's.
    translate.z = translate.x.text;
    ASSERT_TRUE(sheet.Apply());
    ExpectShownAndUntouched(controls);
    // Repeats the conversion with the same parsing and division, so the result can be compared
    // exactly.
    EXPECT_EQ(part->GetTranslationCustomZ(), ParseDouble(translate.x.text) / kInch);
}

} // namespace
