// The cutter settings without a window: checks in their order, the shape
// radios, the write-back into the cutter and the texts the fields start with.
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/tools/CutterSettings.h"
#include "model/Cutter.h"
#include "model/Preferences.h"

namespace {

using namespace kx;

// A flat cutter that passes every check.
CutterSettingsValues Sound()
{
    // The numbers are chosen against each other: tip 2 below diameter 6 below shaft 8, cutting
    // length 20 below flute 30 below free length 50, automatic spindle speed 10000 below the
    // maximum of 20000. A case below can therefore break one rule by changing one value; shift a
    // number here and several cases may fail for another reason.
    CutterSettingsValues v;
    v.name = "Cutter";
    v.fileName = "cutter";
    v.radio = 0;
    v.freeLength = "50";
    v.shaftDiameter = "8";
    v.slopeAngle = "45";
    v.fluteLength = "30";
    v.cuttingLength = "20";
    v.cuttingDiameter = "6";
    v.tipDiameter = "2";
    v.tipAngle = "30";
    v.maximumSpindlespeed = "20000";
    v.numberInMachine = "1";
    v.autoFeedrate = "500";
    v.autoSpindlespeed = "10000";
    return v;
}

TEST(CutterSettings, ChecksInTheirOrder)
{
    // A check reports one code and one control, the first rule that fails, so the cases with two
    // faults pin the order: for radio 3 the angle 0 is found before the empty name, for radio 5
    // the name comes first. Control 0 goes with code 0. Text that is no number counts as 0, which
    // is how "abc" ends as a cutting length of 0.
    const struct {
        const char* what;
        std::function<void(CutterSettingsValues&)> change;
        int code;
        int control;
        bool previewInvalid;
    } cases[] = {
        {"sound", [](auto&) {}, 0, 0, false},
        {"conic, angle 0, no name: the angle wins",
         [](auto& v) { v.radio = 3, v.tipAngle = "0", v.name = ""; }, 8, kCutterTipAngle, true},
        {"conic with ball tip, angle 0, no name: the name",
         [](auto& v) { v.radio = 5, v.tipAngle = "0", v.name = ""; }, 1, kCutterName, false},
        {"conic with flat tip, tip = diameter", [](auto& v) { v.radio = 4, v.tipDiameter = "6"; }, 5,
         kCutterTipDiameter, true},
        {"ball with flat tip, tip = diameter", [](auto& v) { v.radio = 2, v.tipDiameter = "6"; }, 0, 0, false},
        {"no file name", [](auto& v) { v.fileName = ""; }, 2, kCutterFileName, false},
        {"a.b", [](auto& v) { v.fileName = "a.b"; }, 3, kCutterFileName, false},
        {"a?b", [](auto& v) { v.fileName = "a?b"; }, 16, kCutterFileName, true},
        {"$a", [](auto& v) { v.fileName = "$a"; }, 16, kCutterFileName, true},
        {"diameter 0", [](auto& v) { v.cuttingDiameter = "0"; }, 4, kCutterDiameter, true},
        {"cutting length 0", [](auto& v) { v.cuttingLength = "abc"; }, 6, kCutterCuttingLength, true},
        {"number in machine 0", [](auto& v) { v.numberInMachine = "0"; }, 9, kCutterNumberInMachine, false},
        {"spindle 0", [](auto& v) { v.maximumSpindlespeed = "0"; }, 10, kCutterMaximumSpindlespeed, false},
        {"flute below 0", [](auto& v) { v.multipleDiameter = true, v.fluteLength = "-1"; }, 14,
         kCutterFluteLength, true},
        {"shaft below 0", [](auto& v) { v.multipleDiameter = true, v.shaftDiameter = "-1"; }, 15,
         kCutterShaftDiameter, true},
        {"shaft below diameter", [](auto& v) { v.multipleDiameter = true, v.shaftDiameter = "5"; }, 11,
         kCutterShaftDiameter, true},
        {"flute above free", [](auto& v) { v.multipleDiameter = true, v.fluteLength = "60"; }, 12,
         kCutterFluteLength, true},
        {"free length 0", [](auto& v) { v.freeLength = "0"; }, 17, kCutterFreeLength, true},
        {"cutting above free", [](auto& v) { v.cuttingLength = "51"; }, 18, kCutterCuttingLength, true},
        {"slope 0", [](auto& v) { v.multipleDiameter = true, v.slopeAngle = "0"; }, 19, kCutterSlopeAngle, true},
        {"auto spindle above maximum", [](auto& v) { v.autoSpeeds = true, v.autoSpindlespeed = "20001"; }, 20,
         kCutterAutoSpindlespeed, false},
        {"auto spindle 0", [](auto& v) { v.autoSpeeds = true, v.autoSpindlespeed = "0"; }, 21,
         kCutterAutoSpindlespeed, false},
        {"auto feed 0", [](auto& v) { v.autoSpeeds = true, v.autoFeedrate = "0"; }, 22, kCutterAutoFeedrate,
         false},
        {"auto speeds off: their values do not count", [](auto& v) { v.autoFeedrate = "0"; }, 0, 0, false},
        {"cutting above flute: a warning",
         [](auto& v) { v.multipleDiameter = true, v.cuttingLength = "40"; }, 13, kCutterCuttingLength, false},
    };
    for (const auto& c : cases) {
        // Each case changes a fresh set, so no fault carries over into the next one.
        CutterSettingsValues v = Sound();
        c.change(v);
        const CutterCheck check = CheckCutterSettings(v);
        EXPECT_EQ(check.code, c.code) << c.what;
        EXPECT_EQ(check.control, c.control) << c.what;
        EXPECT_EQ(check.PreviewInvalid(), c.previewInvalid) << c.what;
        // Code 13 is a warning: it names a control like an error does, yet the settings still
        // pass. Its case has cutting length 40, above the flute's 30 but within the free length of
        // 50; 51 would be the error 18 instead.
        EXPECT_EQ(check.Passes(), c.code == 0 || c.code == 13) << c.what;
    }
}

TEST(CutterSettings, MessagesAndCaptions)
{
    // Different codes may share a text, as 8 and 19 both give message 401. The warning 13 is the
    // one code here with a caption of its own, 172 instead of 284.
    const struct {
        int code;
        unsigned message, caption;
    } cases[] = {{1, 392, 284}, {8, 401, 284}, {19, 401, 284}, {13, 407, 172}, {16, 410, 284}, {17, 420, 284},
                 {18, 447, 284}, {20, 155, 284}, {21, 156, 284}, {22, 860, 284}, {3, 394, 284}};
    for (const auto& c : cases) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((CutterCheck{c.code, 0}.MessageId()), c.message) << c.code;
        EXPECT_EQ((CutterCheck{c.code, 0}.CaptionId()), c.caption) << c.code;
    }
}

TEST(CutterSettings, RadiosAndTypesMapBothWays)
{
    // The index is the radio's position and the value the stored type, and the two orders differ:
    // radio 1 is type 3, while type 1 is radio 3. Each number from 0 to 5 occurs once, so the loop
    // proves that the two functions undo each other over the whole range.
    const int types[6] = {0, 3, 4, 1, 2, 5};
    for (int radio = 0; radio < 6; ++radio) {
        EXPECT_EQ(CutterTypeOfRadio(radio), types[radio]);
        EXPECT_EQ(RadioOfCutterType(types[radio]), radio);
    }
    // Tip diameter for the tipped shapes, tip angle for the conic ones.
    const bool tip[6] = {false, false, true, false, true, true};
    const bool angle[6] = {false, false, false, true, true, true};
    for (int radio = 0; radio < 6; ++radio) {
        EXPECT_EQ(CutterTipDiameterEnabled(radio), tip[radio]) << radio;
        EXPECT_EQ(CutterTipAngleEnabled(radio), angle[radio]) << radio;
    }
}

TEST(CutterSettings, OkWritesTheShapeRulesAndLengthsInMillimetres)
{
    // The dialog's texts are the same in each case, tip 2, angle 30, shaft 8 and flute 30, so a
    // different expected number comes from a rule. Radio 0 with one diameter writes tip 0, angle
    // 45, shaft 6 (the cutting diameter) and flute 50 (the free length); radio 2 with several
    // diameters keeps tip 2, shaft 8 and flute 30 and replaces only the angle.
    const struct {
        int radio;
        bool multiple;
        int type;
        double tip, angle, shaft, flute;
    } cases[] = {
        // Flat and ball: angle 45, no tip; one diameter: the cutting
        // diameter is the shaft and the free length the flute.
        {0, false, 0, 0, 45, 6, 50},
        {1, false, 3, 0, 45, 6, 50},
        {2, true, 4, 2, 45, 8, 30},
        {3, true, 1, 0, 30, 8, 30},
        {4, false, 2, 2, 30, 6, 50},
        {5, false, 5, 2, 30, 6, 50},
    };
    for (const auto& c : cases) {
        CutterSettingsValues v = Sound();
        v.radio = c.radio;
        v.multipleDiameter = c.multiple;
        // A new cutter for each case, so that its values and the modified mark come from this one
        // write.
        Cutter cutter;
        WriteCutterSettings(v, CutterSettingsValues{}, 1.0, cutter);
        EXPECT_EQ(cutter.GetType(), c.type) << c.radio;
        EXPECT_DOUBLE_EQ(cutter.GetTipDiameter(), c.tip) << c.radio;
        EXPECT_DOUBLE_EQ(cutter.GetAngle(), c.angle) << c.radio;
        EXPECT_DOUBLE_EQ(cutter.GetShaftDiameter(), c.shaft) << c.radio;
        EXPECT_DOUBLE_EQ(cutter.GetFluteLength(), c.flute) << c.radio;
        EXPECT_EQ(cutter.GetName(), "Cutter");
        EXPECT_TRUE(cutter.IsModified());
    }
}

TEST(CutterSettings, InitialTextsAndTheInchRoundTrip)
{
    // The unit is set before each reading, so the texts do not depend on what the preferences
    // start with.
    Preferences prefs("/nonexistent/");
    Cutter cutter;
    cutter.SetShape(CutterType_Ball, 6.35, 0, 45);
    cutter.SetFreeLength(6.1234567);
    cutter.SetCuttingLength(12.7);
    cutter.SetSlopeAngle(12.345);
    prefs.SetUnit(false);
    CutterSettingsValues mm = CutterSettingsFrom(cutter, "file", prefs);
    EXPECT_EQ(mm.cuttingDiameter, "6.35");
    // The free length is shown with six decimals here where the diameter 6.35 gets two, since two
    // would lose part of 6.1234567.
    EXPECT_EQ(mm.freeLength, "6.123457");
    EXPECT_EQ(mm.cuttingLength, "12.70");
    EXPECT_EQ(mm.slopeAngle, "12.35");
    EXPECT_EQ(mm.radio, 1);
    EXPECT_EQ(mm.fileName, "file");

    // The cutter itself stays in millimetres and only the texts change: 6.35 / 25.4 = 0.25 and
    // 12.7 / 25.4 = 0.5, now with four decimals.
    prefs.SetUnit(true);
    CutterSettingsValues inch = CutterSettingsFrom(cutter, "file", prefs);
    EXPECT_EQ(inch.cuttingDiameter, "0.2500");
    EXPECT_EQ(inch.cuttingLength, "0.5000");
    Cutter back;
    // Starting from 1 mm, the free length can reach the expected value only through the write
    // below.
    back.SetFreeLength(1);
    WriteCutterSettings(inch, CutterSettingsValues{}, prefs.GetUnitFactor(), back);
    EXPECT_NEAR(back.GetDiameter(), 6.35, 1e-9);
    EXPECT_NEAR(back.GetCuttingLength(), 12.7, 1e-9);
    // The text 0.241081 times 25.4 gives 6.1234574, well within the tolerance. Four decimals,
    // 0.2411, would give 6.12394 and fail.
    EXPECT_NEAR(back.GetFreeLength(), 6.1234567, 1e-4) << "six decimals of an inch";
}

} // namespace
