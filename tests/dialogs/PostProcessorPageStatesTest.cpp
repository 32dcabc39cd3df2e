// What the pages of the postprocessor sheet hold, check, show and write
// back, without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialogs/tools/PostProcessorPageStates.h"
#include "files/File_PostProcessor.h"
#include "model/Observers.h"
#include "model/PostProcessor.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;

// A part whose machine uses the postprocessor: it references it.
class Referencing : public Observer_Library_PostProcessor {
public:
    // True whichever postprocessor is asked about, so adding this observer is enough to make a
    // postprocessor count as referenced.
    bool UsesPostProcessor(PostProcessor*) override { return true; }
    bool CanRemovePostProcessor(PostProcessor*) override { return true; }
};

// A new postprocessor named name, not modified.
struct Named : PostProcessor {
    explicit Named(const std::string& name)
    {
        SetDefaults();
        SetName(name);
        // Cleared last, after both setters, so that IsModified() later reports only what the test
        // itself did.
        ClearModified();
    }
};

// Each case puts one value into an otherwise valid page and looks at which control is reported.
// Line numbers must start at 1 or more, though the line start value may be negative, and a newline
// character lies between 0 and 255.
TEST(PostProcessorGeneralPage, RangesOfTheNumberFields)
{
    Named post("P");
    GeneralPageState state(post, "p", true);
    EXPECT_FALSE(FirstOutOfRange(state.Integers())) << "a new postprocessor fits";
    const struct {
        int GeneralPageState::*field;
        // The control names count from 1 and this index from 0, so index 1 belongs to
        // IDC_PP_NEWLINE_2.
        int newLine; // index into newLines, -1 for field
        int value;
        const char* refused; // null: taken
    } cases[] = {
        {&GeneralPageState::lineToStartAt, -1, 0, "IDC_PP_LINE_START_AT"},
        {&GeneralPageState::lineToStartAt, -1, 2147483647, nullptr},
        {&GeneralPageState::lineIncrement, -1, 0, "IDC_PP_LINE_INCREMENT"},
        {&GeneralPageState::maximumSizeKB, -1, -5, "IDC_PP_MAXIMUM_SIZE"},
        {&GeneralPageState::lineStartValue, -1, -100, nullptr},
        {nullptr, 1, 256, "IDC_PP_NEWLINE_2"},
        {nullptr, 3, 255, nullptr},
        {nullptr, 0, -1, "IDC_PP_NEWLINE_1"},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, or the bad value of an earlier one would be reported again.
        GeneralPageState s(post, "p", true);
        (c.field ? s.*c.field : s.newLines[static_cast<std::size_t>(c.newLine)]) = c.value;
        const std::optional<IntegerField> refused = FirstOutOfRange(s.Integers());
        if (c.refused) {
            // An ASSERT, since the next line reads through the optional.
            ASSERT_TRUE(refused) << c.refused;
            EXPECT_STREQ(refused->control, c.refused);
        } else {
            EXPECT_FALSE(refused) << c.value;
        }
    }
}

// A refused page shows exactly one message and leaves the postprocessor and the caller's file name
// as they were. The cases follow the order of the checks: the name, then the file name, then
// characters that the file format cannot hold.
TEST(PostProcessorGeneralPage, NameChecksShowTheirMessageAndWriteNothing)
{
    const struct {
        const char* name;
        const char* file;
        const char* message;
    } cases[] = {
        {"", "", "The name of the postprocessor is obligatory."},
        {"Q", "", "The name of the postprocessor file is obligatory."},
        {"Q", "a:b", "Name of the postprocessor file should not include drive, path or extension."},
        {"Q", "a\\b", "Name of the postprocessor file should not include drive, path or extension."},
        {"Q", "a?b", "The filename is invalid"},
        {"Q", "$a", "The filename is invalid"},
        {"Q", "q\rr", "A text on this page holds a line break or a zero character, which the postprocessor file "
                      "cannot keep; nothing was written."},
    };
    for (const auto& c : cases) {
        // The interface is not passed to the page; it collects the messages while it exists. One
        // for each case keeps the count at one.
        kxtest::ScriptedUserInterface ui;
        Named post("P");
        GeneralPageState state(post, "p", true);
        state.name = c.name;
        state.fileName = c.file;
        // A valid edit next to the bad field. It must not reach the postprocessor either, which
        // shows that the checks come before the first write.
        state.lineStartCommand = "N";
        // A recognizable value, so that a write to it on the refused path would be noticed.
        std::string callerFile = "before";
        EXPECT_FALSE(state.Apply(post, callerFile)) << c.file;
        ASSERT_EQ(ui.shown().size(), 1u) << c.file;
        EXPECT_EQ(ui.shown()[0].text, c.message);
        EXPECT_EQ(ui.shown()[0].caption, "PostProcessor Property Error");
        // The style can carry more than the icon; the mask leaves the icon part to compare.
        EXPECT_EQ(ui.shown()[0].style & kMsgIconMask, unsigned{kMsgIconWarning});
        EXPECT_EQ(callerFile, "before");
        EXPECT_EQ(post.GetName(), "P");
        EXPECT_EQ(post.GetLineNumberingStartCommand(), "");
        EXPECT_FALSE(post.IsModified());
    }
}

// The message is information and not a question: the new name is written whether or not a machine
// references the postprocessor. An unchanged name gives no message even when it is referenced.
TEST(PostProcessorGeneralPage, RenameWarnsOnlyWhenReferencedAndRenamesAnyway)
{
    for (bool referenced : {false, true}) {
        kxtest::ScriptedUserInterface ui;
        Named post("P");
        Referencing machine;
        if (referenced)
            post.AddObserver(&machine);
        GeneralPageState state(post, "p", false);
        EXPECT_FALSE(state.fileNameEditable);
        std::string callerFile;
        // Applying an untouched page must not mark the postprocessor as modified.
        ASSERT_TRUE(state.Apply(post, callerFile)) << "the same name";
        EXPECT_TRUE(ui.shown().empty());
        EXPECT_FALSE(post.IsModified()) << "nothing changed";

        state.name = "P renamed";
        ASSERT_TRUE(state.Apply(post, callerFile));
        EXPECT_EQ(post.GetName(), "P renamed");
        EXPECT_EQ(callerFile, "p");
        if (referenced) {
            ASSERT_EQ(ui.shown().size(), 1u);
            // With start position 0, rfind can match only at the beginning, so this tests how the
            // text starts and leaves the rest of the message open.
            EXPECT_EQ(ui.shown()[0].text.rfind("You changed the name of this postprocessor.", 0), 0u);
            EXPECT_EQ(ui.shown()[0].caption, "Warning");
            EXPECT_EQ(ui.shown()[0].style & kMsgIconMask, unsigned{kMsgIconInformation});
        } else {
            EXPECT_TRUE(ui.shown().empty());
        }
        // The machine is declared after post and so is destroyed first; it has to be detached
        // before that, or post would keep a pointer to a dead observer.
        post.RemoveObserver(&machine);
    }
}

TEST(PostProcessorGeneralPage, DecimalCharacterAndLineNumbering)
{
    Named post("P");
    const auto& lines = post.GetNewLineValues();
    // The ';' is neither of the two characters the radios offer. The newline values are passed
    // back as they were read.
    post.SetGeneral(false, 1, "nc", lines[0], lines[1], lines[2], lines[3], ';');
    GeneralPageState state(post, "p", true);
    EXPECT_EQ(state.decimalRadio, 1) << "Comma";
    // Line number controls follow the lineNumbers box and size controls the limitSize box; both
    // are off in a new postprocessor.
    EXPECT_FALSE(state.LineNumberControlsEnabled());
    EXPECT_FALSE(state.SizeControlsEnabled());
    state.lineNumbers = true;
    state.lineStartCommand = "N";
    state.lineIncrement = 10;
    state.limitSize = true;
    state.maximumSizeKB = 64;
    state.newLines = {10, 0, 0, 0};
    EXPECT_TRUE(state.LineNumberControlsEnabled());
    EXPECT_TRUE(state.SizeControlsEnabled());
    std::string file;
    ASSERT_TRUE(state.Apply(post, file));
    // The radio was not touched, yet ';' has become ',': the page writes the character of the
    // radio it shows, not the one it read.
    EXPECT_EQ(post.GetDecimalCharacter(), ',');
    EXPECT_TRUE(post.GetLineNumberingToBeUsed());
    EXPECT_EQ(post.GetLineNumberingStartCommand(), "N");
    EXPECT_EQ(post.GetLineNumberingIncrement(), 10);
    EXPECT_EQ(post.GetMaximumOutputFilesize(), 64);
    EXPECT_EQ(post.GetNewLineValues()[0], 10);
    EXPECT_EQ(post.GetNewLineValues()[1], 0);
}

// Both texts are split into lines and checked before either list is written, so a bad line in one
// of them also holds back a good change in the other.
TEST(PostProcessorStartEndPage, TextsBecomeTheLists)
{
    Named post("P");
    StartEndPageState state(post);
    state.startText = "G21";
    state.endText = "M5\nM30\n";
    ASSERT_TRUE(state.Apply(post));
    ASSERT_EQ(post.GetNumberOfStartCommands(), 1) << "no final line end: one line";
    EXPECT_EQ(post.GetStartCommand(0), "G21");
    EXPECT_EQ(post.GetNumberOfEndCommands(), 2);

    // Three lines into three: an unchanged text changes nothing, one
    // changed line only that line.
    state.startText = "G21\nG90\nG17\n";
    ASSERT_TRUE(state.Apply(post));
    post.ClearModified();
    // A new state reads its texts from the lists, with '\n' after each line; applying them
    // unchanged must leave the postprocessor unmodified.
    StartEndPageState again(post);
    EXPECT_EQ(again.startText, "G21\nG90\nG17\n");
    ASSERT_TRUE(again.Apply(post));
    EXPECT_FALSE(post.IsModified());
    // The same three lines with "\r\n" ends and G90 changed to G91. The '\r' must not end up in
    // the commands.
    again.startText = "G21\r\nG91\r\nG17\r\n";
    ASSERT_TRUE(again.Apply(post));
    EXPECT_TRUE(post.IsModified());
    EXPECT_EQ(post.GetStartCommand(1), "G91");
    EXPECT_EQ(post.GetStartCommand(2), "G17") << "only a '\\r' that is there is dropped";

    // A line the file cannot keep: the message, neither list changes.
    kxtest::ScriptedUserInterface ui;
    again.startText = "G20\n";
    // Here the '\r' stands inside a line and not before a '\n', so it is not part of a line end
    // and the line is refused. The start text "G20" is valid but must not be written: the list
    // keeps its three commands.
    again.endText = "M5\rM30\n";
    EXPECT_FALSE(again.Apply(post));
    EXPECT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(post.GetNumberOfStartCommands(), 3);
    EXPECT_EQ(post.GetEndCommand(1), "M30");
}

TEST(PostProcessorMovementPage, ExampleWithTheGeneralPagesDecimalCharacter)
{
    Named post("P");
    post.SetMovementCommands("G1", "", false);
    post.SetCoordinateOptions(false, true, false, 0, 0, 0);
    const char* names[4] = {"X", "Y", "Z", "A"};
    for (int axis = 0; axis < 4; ++axis)
        post.SetAxisFormat(axis, names[axis], "", 8, 3, 1);
    MovementPageState state(post);
    // The decimal character belongs to the General page, so it is passed in and not read from the
    // movement values. With 8 positions, 2 becomes "  +2.000".
    EXPECT_EQ(state.Example('.'), "G1X  +2.000Y  +3.000Z  +4.000A  +5.000");
    EXPECT_EQ(state.Example(',').substr(0, 11), "G1X  +2,000");
    // Order 6 puts A first, and A keeps its own example value 5.
    state.values.order = 6;
    EXPECT_EQ(state.Example('.').substr(0, 11), "G1A  +5.000");

    const std::vector<IntegerField> fields = state.Integers();
    // Positions and decimals for each of the four axes.
    EXPECT_EQ(fields.size(), 8u);
    state.values.axes[2].positions = 13;
    ASSERT_TRUE(FirstOutOfRange(state.Integers()));
    EXPECT_STREQ(FirstOutOfRange(state.Integers())->control, "IDC_PP_Z_POSITIONS");
    // At 12 positions Z is no longer reported, and the 11 decimals of A are the next value
    // refused.
    state.values.axes[2].positions = 12;
    state.values.axes[3].decimals = 11;
    EXPECT_STREQ(FirstOutOfRange(state.Integers())->control, "IDC_PP_A_DECIMALS");
}

// The settings are checked through the functions that format and describe the program, not by
// reading the page again.
TEST(PostProcessorMovementPage, WritesWhatTheNcProgramUses)
{
    Named post("P");
    post.SetAxisFormat(0, "X", "", 0, 3, 1);
    MovementPageState state(post);
    state.values.axes[0].decimals = 4;
    state.values.axes[1].factor = -1;
    state.values.unit = 1;
    state.values.order = 23;
    state.writeOnlyIfChanged = true;
    state.onlyForFirstMovement = true;
    ASSERT_TRUE(state.Apply(post));
    char buffer[64];
    // The unit 1 written by the page makes FormatX convert: 25.4 / 25.4 = 1, with the four
    // decimals set on the page in place of the earlier three.
    EXPECT_STREQ(post.FormatX(25.4, buffer, sizeof buffer), "1.0000") << "inch, four decimals";
    EXPECT_EQ(post.GetYFactor(), -1);
    EXPECT_EQ(post.GetOrder(), 23);
    EXPECT_TRUE(post.GetCoordinatesWriteOnlyIfChanged());
    EXPECT_TRUE(post.GetUseCommandOnlyForFirstMovement());
    // Any unit other than 0 shows as inch.
    post.SetCoordinateOptions(false, false, false, 0, 7, 3);
    EXPECT_EQ(MovementPageState(post).values.unit, 1);
    EXPECT_EQ(MovementPageState(post).values.angleUnit, 1);
}

// One state class serves feedrate and spindle speed, told apart by the second argument. The rapid
// page borrows the feed state for its example, so it shows the feed words as they stand on that
// page, applied or not.
TEST(PostProcessorRatePages, ExamplesAndEnabling)
{
    Named post("P");
    post.SetFeedrateSettings(true, true, "F", ";", 8, 1, 1, 0, 0, 1);
    post.SetSpindlespeedSettings(true, "S", "^\\NM3", 5, 0, 2, 2);
    RatePageState feed(post, RatePageState::Feedrate);
    // The example number is 1 times the factor: 1.0 here in 8 positions, and 2 for the spindle
    // below in 5 positions without decimals.
    EXPECT_EQ(feed.ExampleValue(), "     1.0");
    EXPECT_EQ(feed.Example(), "\"F     1.0;\"");
    EXPECT_TRUE(feed.ControlsEnabled());
    feed.use = false;
    EXPECT_FALSE(feed.ControlsEnabled());

    RatePageState spindle(post, RatePageState::Spindlespeed);
    EXPECT_EQ(spindle.placement, 1) << "any placement but 0 is \"after first movement\"";
    // The end command holds the ^\N mark, which the example leaves in place; ShowCommandMarks
    // turns it into " [HRt] " for display.
    EXPECT_EQ(ShowCommandMarks(spindle.Example(), spindle.ExampleValue()), "\"S    2 [HRt] M3\"");

    // Rapid: its own command, or the feed words.
    RapidPageState rapid(post);
    rapid.method = 0;
    rapid.startCommand = "G0";
    EXPECT_TRUE(rapid.CommandEnabled());
    EXPECT_EQ(rapid.Example(feed), "\"G0\"");
    rapid.method = 1;
    EXPECT_FALSE(rapid.CommandEnabled());
    // The feed page was switched off above, yet its words still appear: the use flag governs the
    // controls and not the example.
    EXPECT_EQ(rapid.Example(feed), "\"F     1.0;\"");

    feed.use = true;
    feed.placement = 2;
    feed.distanceUnit = 3;
    feed.factor = 0.5;
    ASSERT_TRUE(feed.Apply(post));
    // Switching the spindle off does not drop its other fields. Placement was read as 1 from a
    // stored 2, and that 1 is what gets written.
    spindle.use = false;
    ASSERT_TRUE(spindle.Apply(post));
    ASSERT_TRUE(rapid.Apply(post));
    // Unlike the spindle placement, a feedrate placement of 2 is kept as it is.
    EXPECT_EQ(post.GetFeedratePlacement(), 2);
    EXPECT_EQ(post.GetFeedrateDistanceUnit(), 3);
    EXPECT_EQ(post.GetFeedrateFactor(), 0.5);
    EXPECT_FALSE(post.GetSpindlespeedToBeUsed());
    EXPECT_EQ(post.GetSpindlespeedPlacement(), 1);
    EXPECT_EQ(post.GetRapidMovementMethod(), 1);
}

TEST(PostProcessorToolchangePage, EnablingByMethodAndUsedLines)
{
    Named post("P");
    ToolchangePageState state(post);
    const struct {
        int method;
        bool used2, used3;
        bool pause, line1, box2, line2, box3, line3;
    } cases[] = {
        {0, false, false, false, true, true, false, false, false},
        {0, true, false, false, true, true, true, true, false},
        {0, true, true, false, true, true, true, true, true},
        {0, false, true, false, true, true, false, false, false},
        {1, true, true, true, false, false, false, false, false},
        {2, true, true, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        state.values.method = c.method;
        state.values.lines[1].used = c.used2;
        state.values.lines[2].used = c.used3;
        const std::string at = std::to_string(c.method) + " " + std::to_string(c.used2) + std::to_string(c.used3);
        EXPECT_EQ(state.PauseEnabled(), c.pause) << at;
        EXPECT_EQ(state.Line1Enabled(), c.line1) << at;
        EXPECT_EQ(state.Line2BoxEnabled(), c.box2) << at;
        EXPECT_EQ(state.Line2Enabled(), c.line2) << at;
        EXPECT_EQ(state.Line3BoxEnabled(), c.box3) << at;
        EXPECT_EQ(state.Line3Enabled(), c.line3) << at;
    }
    state.values.method = 0;
    state.values.lines[0] = {true, "M6 T", true, ""};
    state.values.lines[1] = {false, "G43 H", true, ""};
    state.values.lines[2] = {true, "(T", false, ")"};
    EXPECT_EQ(state.Example(), " \"M6 T1\"  \"(T)\"") << "line 3 shows while its box is on";
    state.values.method = 2;
    EXPECT_EQ(state.Example(), "not applicable");
    state.values.method = 1;
    state.values.pauseCommand = "M0";
    EXPECT_EQ(state.Example(), "\"M0\"");
    ASSERT_TRUE(state.Apply(post));
    EXPECT_EQ(post.GetToolChangeMethod(), 1);
    EXPECT_EQ(post.GetPauseCommand(), "M0");
    EXPECT_EQ(post.GetThirdEndCommand(), ")");
    EXPECT_TRUE(post.GetUseThirdCommandline());
    EXPECT_FALSE(post.GetUseExtraCommandline());
}

// Every page edits the postprocessor; the file written of it is the golden
// one, and reading it back gives every page what it wrote.
TEST(PostProcessorPages, EditedPostprocessorRoundTripsThroughItsFile)
{
    kxtest::TempDir dir;
    // Allocated with new because it is handed to a File_PostProcessor below; the pages work on it
    // through the reference.
    auto* edited = new Named("Edited");
    PostProcessor& post = *edited;
    GeneralPageState general(post, "edited", true);
    general.lineNumbers = true;
    general.lineStartCommand = "N";
    general.lineIncrement = 5;
    general.extension = "ngc";
    general.decimalRadio = 0;
    StartEndPageState startEnd(post);
    // The blank after G90 is deliberate: it has to survive writing and reading.
    startEnd.startText = "%\nG21 G90 \nG17\n";
    // No final line end here; the text read back has one, since it is rebuilt from the list.
    startEnd.endText = "M5\nM30\n%";
    MovementPageState movement(post);
    movement.values.startCommand = "G1";
    // The leading blanks separate the words in the output line, as in "G1 X2. Y3.".
    const char* names[4] = {" X", " Y", " Z", " A"};
    for (std::size_t axis = 0; axis < 4; ++axis)
        movement.values.axes[axis] = {names[axis], "", 0, 4, 1};
    // With 4 decimals 2 would be "2.0000"; skipping the zeros leaves "2." and keeps the decimal
    // character.
    movement.values.skipTrailingZeros = true;
    RapidPageState rapid(post);
    rapid.method = 0;
    rapid.startCommand = "G0";
    RatePageState feed(post, RatePageState::Feedrate);
    feed.startCommand = " F";
    feed.distanceUnit = 0;
    feed.timeUnit = 1;
    RatePageState spindle(post, RatePageState::Spindlespeed);
    spindle.startCommand = " S";
    spindle.endCommand = " M3";
    ToolchangePageState toolchange(post);
    toolchange.values.method = 0;
    toolchange.values.lines[0] = {true, "T", true, " M6"};
    std::string file;
    // Apply hands back the file name of the page, "edited", which becomes the name of the file
    // below.
    ASSERT_TRUE(general.Apply(post, file));
    // The braces run the Apply calls from left to right before the loop looks at the first result.
    // The page states were all read before any was applied, so a page that wrote settings of
    // another page would put back old values.
    for (bool applied : {startEnd.Apply(post), movement.Apply(post), rapid.Apply(post), feed.Apply(post),
                         spindle.Apply(post), toolchange.Apply(post)})
        ASSERT_TRUE(applied);

    const std::string path = (dir.path() / (file + ".ppr")).string();
    File_PostProcessor written(path, edited);
    ASSERT_TRUE(written.Write(nullptr));
    // Compared byte by byte, so a change in the order or the format of the written fields fails
    // here even if the reader would still accept it.
    EXPECT_EQ(kxtest::ReadFileBytes(path), kxtest::ReadFileBytes(kxtest::DataFile("tools/postprocessor_edited.ppr")));

    File_PostProcessor reader(path, new PostProcessor());
    // Read reports success with 0, while Write above returns true.
    ASSERT_EQ(reader.Read(nullptr), 0);
    // The cast relies on the reader having been given a PostProcessor.
    const PostProcessor& read = *static_cast<const PostProcessor*>(reader.GetTool());
    EXPECT_EQ(read.GetName(), "Edited");
    EXPECT_EQ(StartEndPageState(read).startText, "%\nG21 G90 \nG17\n");
    EXPECT_EQ(StartEndPageState(read).endText, "M5\nM30\n%\n");
    EXPECT_EQ(MovementPageState(read).Example('.'), MovementPageState(post).Example('.'));
    // The comparison before this would also pass if both examples were wrong in the same way; the
    // literal text pins the result down.
    EXPECT_EQ(MovementPageState(read).Example('.'), "G1 X2. Y3. Z4. A5.");
    EXPECT_EQ(RatePageState(read, RatePageState::Spindlespeed).Example(), "\" S1 M3\"");
    EXPECT_EQ(ToolchangePageState(read).Example(), " \"T1 M6\"");
    EXPECT_EQ(RapidPageState(read).startCommand, "G0");
    const GeneralPageState back(read, "edited", false);
    EXPECT_EQ(back.extension, "ngc");
    EXPECT_EQ(back.lineIncrement, 5);
    EXPECT_TRUE(back.lineNumbers);
}

} // namespace
