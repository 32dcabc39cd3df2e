/*
 * Checks PostProcessor through its setters, getters, command lists, copying and observer
 * questions. Several tests share one pattern: clear the modified flag that a new object starts
 * with, call a setter, then read both the flag and the stored values. A setter has to raise the
 * flag on a real change and leave it alone when the values are the same or refused. Two tests run
 * tables of lambdas, so another setter can be covered by adding a row.
 */
#include "model/PostProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/Point3D.h"
#include "model/Observers.h"

namespace kx {
namespace {

// The setSame rows further down pass these values back and expect no change, so a changed default
// needs the matching row changed too.
TEST(PostProcessor, NewPostProcessorHasItsDefaults)
{
    PostProcessor pp;
    EXPECT_EQ(pp.GetName(), "nameless postprocessor");
    // A new object already counts as modified, which is why later tests call ClearModified before
    // they look at what a setter does to the flag.
    EXPECT_TRUE(pp.IsModified());
    EXPECT_TRUE(pp.IsChanged());
    EXPECT_FALSE(pp.GetUseMaximumOutputFilesize());
    EXPECT_EQ(pp.GetMaximumOutputFilesize(), 1);
    EXPECT_EQ(pp.GetOutputFileExtension(), "MIL");
    // The line end is kept as four character codes with zeros in the unused places: 13 and 10 are
    // carriage return and line feed.
    EXPECT_EQ(pp.GetNewLineValues(), (std::array<std::int32_t, 4>{13, 10, 0, 0}));
    EXPECT_EQ(pp.GetDecimalCharacter(), '.');
    EXPECT_FALSE(pp.GetLineNumberingToBeUsed());
    EXPECT_EQ(pp.GetLineToStartAt(), 1);
    EXPECT_EQ(pp.GetLineNumberingStartValue(), 0);
    EXPECT_EQ(pp.GetLineNumberingIncrement(), 1);
    EXPECT_FALSE(pp.GetUseCommandOnlyForFirstMovement());
    EXPECT_EQ(pp.GetRapidMovementMethod(), 1);
    EXPECT_FALSE(pp.GetRapidUseCommandOnlyForFirst());
    EXPECT_EQ(pp.GetNumberOfXPositions(), 1);
    EXPECT_EQ(pp.GetNumberOfADecimals(), 0);
    EXPECT_EQ(pp.GetZFactor(), 1.0);
    EXPECT_FALSE(pp.GetCoordinatesWriteOnlyIfChanged());
    EXPECT_FALSE(pp.GetSignAlways());
    EXPECT_FALSE(pp.GetSkipTrailingZeros());
    EXPECT_EQ(pp.GetOrder(), 0);
    EXPECT_EQ(pp.GetUnit(), 0);
    EXPECT_EQ(pp.GetAngleUnit(), 0);
    EXPECT_TRUE(pp.GetFeedrateToBeUsed());
    EXPECT_TRUE(pp.GetFeedrateWriteOnlyIfChanged());
    EXPECT_EQ(pp.GetFeedrateNumberOfPositions(), 1);
    EXPECT_EQ(pp.GetFeedrateNumberOfDecimals(), 0);
    EXPECT_EQ(pp.GetFeedrateFactor(), 1.0);
    EXPECT_EQ(pp.GetFeedratePlacement(), 1);
    EXPECT_EQ(pp.GetFeedrateDistanceUnit(), 0);
    EXPECT_EQ(pp.GetFeedrateTimeUnit(), 0);
    EXPECT_TRUE(pp.GetSpindlespeedToBeUsed());
    EXPECT_EQ(pp.GetSpindlespeedPlacement(), 1);
    EXPECT_EQ(pp.GetToolChangeMethod(), 2);
    EXPECT_TRUE(pp.GetUseFirstToolChangeNumber());
    EXPECT_TRUE(pp.GetUseSecondToolChangeNumber());
    EXPECT_FALSE(pp.GetUseThirdToolChangeNumber());
    EXPECT_FALSE(pp.GetUseExtraCommandline());
    EXPECT_FALSE(pp.GetUseThirdCommandline());
    EXPECT_EQ(pp.GetNumberOfStartCommands(), 0);
    EXPECT_EQ(pp.GetNumberOfEndCommands(), 0);
}

// One row of the table test: two calls on the same setter and a check of what the second one
// stored. The check gets a const object, so it cannot change what it reads.
struct PageCase {
    const char* what;
    std::function<void(PostProcessor&)> setSame; // the defaults again
    std::function<void(PostProcessor&)> setNew;  // one argument differs
    std::function<bool(const PostProcessor&)> stored;
};

TEST(PostProcessor, PageSettersStoreOnlyWhenSomethingDiffers)
{
    const PageCase cases[] = {
        {"general", [](auto& p) { p.SetGeneral(false, 1, "MIL", 13, 10, 0, 0, '.'); },
         [](auto& p) { p.SetGeneral(false, 1, "MIL", 10, 0, 0, 0, '.'); },
         [](auto& p) { return p.GetNewLineValues()[0] == 10 && p.GetNewLineValues()[1] == 0; }},
        {"general: extension case counts", [](auto& p) { p.SetGeneral(false, 1, "MIL", 13, 10, 0, 0, '.'); },
         [](auto& p) { p.SetGeneral(false, 1, "mil", 13, 10, 0, 0, '.'); },
         [](auto& p) { return p.GetOutputFileExtension() == "mil"; }},
        {"line numbering", [](auto& p) { p.SetLineNumbering(false, 1, "", "", 0, 1); },
         [](auto& p) { p.SetLineNumbering(true, 3, "N", " ", 10, 10); },
         [](auto& p) {
             return p.GetLineNumberingToBeUsed() && p.GetLineToStartAt() == 3 &&
                    p.GetLineNumberingStartCommand() == "N" && p.GetLineNumberingEndCommand() == " " &&
                    p.GetLineNumberingStartValue() == 10 && p.GetLineNumberingIncrement() == 10;
         }},
        {"movement", [](auto& p) { p.SetMovementCommands("", "", false); },
         [](auto& p) { p.SetMovementCommands("G1 ", ";", true); },
         [](auto& p) {
             return p.GetMovementStartCommand() == "G1 " && p.GetMovementEndCommand() == ";" &&
                    p.GetUseCommandOnlyForFirstMovement();
         }},
        {"rapid", [](auto& p) { p.SetRapidMovement(1, "", false); },
         [](auto& p) { p.SetRapidMovement(0, "G0 ", true); },
         [](auto& p) {
             return p.GetRapidMovementMethod() == 0 && p.GetRapidMovementStartCommand() == "G0 " &&
                    p.GetRapidUseCommandOnlyForFirst();
         }},
        {"axis Z", [](auto& p) { p.SetAxisFormat(Axis_Z, "", "", 1, 0, 1.0); },
         [](auto& p) { p.SetAxisFormat(Axis_Z, "Z", " ", 8, 3, -1.0); },
         [](auto& p) {
             // The last two conditions read the X axis, which must still have 1 position and an
             // empty start text after Z went to 8 positions: one setter serves the axes and picks
             // the members by its first argument.
             return p.GetZValueStartCommand() == "Z" && p.GetZValueEndCommand() == " " &&
                    p.GetNumberOfZPositions() == 8 && p.GetNumberOfZDecimals() == 3 && p.GetZFactor() == -1.0 &&
                    p.GetNumberOfXPositions() == 1 && p.GetXValueStartCommand().empty();
         }},
        {"coordinate options", [](auto& p) { p.SetCoordinateOptions(false, false, false, 0, 0, 0); },
         [](auto& p) { p.SetCoordinateOptions(true, true, true, 23, 1, 1); },
         [](auto& p) {
             return p.GetCoordinatesWriteOnlyIfChanged() && p.GetSignAlways() && p.GetSkipTrailingZeros() &&
                    p.GetOrder() == 23 && p.GetUnit() == 1 && p.GetAngleUnit() == 1;
         }},
        {"feed rate", [](auto& p) { p.SetFeedrateSettings(true, true, "", "", 1, 0, 1.0, 1, 0, 0); },
         [](auto& p) { p.SetFeedrateSettings(true, true, "F", "", 1, 0, 60.0, 2, 0, 1); },
         [](auto& p) {
             return p.GetFeedrateStartCommand() == "F" && p.GetFeedrateFactor() == 60.0 &&
                    p.GetFeedratePlacement() == 2 && p.GetFeedrateTimeUnit() == 1;
         }},
        {"spindle speed", [](auto& p) { p.SetSpindlespeedSettings(true, "", "", 1, 0, 1.0, 1); },
         [](auto& p) { p.SetSpindlespeedSettings(false, "S", " M3", 5, 0, 1.0, 0); },
         [](auto& p) {
             return !p.GetSpindlespeedToBeUsed() && p.GetSpindlespeedStartCommand() == "S" &&
                    p.GetSpindlespeedEndCommand() == " M3" && p.GetSpindlespeedNumberOfPositions() == 5 &&
                    p.GetSpindlespeedPlacement() == 0;
         }},
        {"tool change",
         [](auto& p) { p.SetToolChange(2, "", true, "", false, "", true, "", false, "", false, "", ""); },
         [](auto& p) { p.SetToolChange(0, "T", true, " M6", true, "D", false, "", false, "", false, "", "M0"); },
         [](auto& p) {
             return p.GetToolChangeMethod() == 0 && p.GetToolChangeStartCommand() == "T" &&
                    p.GetToolChangeEndCommand() == " M6" && p.GetUseExtraCommandline() &&
                    p.GetExtraStartCommand() == "D" && !p.GetUseSecondToolChangeNumber() &&
                    p.GetPauseCommand() == "M0";
         }},
    };
    // Both calls go to the same object in this order. The first must leave the cleared flag down,
    // so a raised flag after the second can come from nothing but the second call.
    for (const PageCase& c : cases) {
        PostProcessor pp;
        pp.ClearModified();
        c.setSame(pp);
        EXPECT_FALSE(pp.IsModified()) << c.what;
        c.setNew(pp);
        EXPECT_TRUE(pp.IsModified()) << c.what;
        EXPECT_TRUE(c.stored(pp)) << c.what;
    }
}

// An axis number outside the known ones must be dropped without an exception, with the flag and
// the stored formats left as they were.
TEST(PostProcessor, SetAxisFormatIgnoresUnknownAxes)
{
    for (int axis : {-1, 4, 100}) {
        PostProcessor pp;
        pp.ClearModified();
        pp.SetAxisFormat(axis, "Q", "", 9, 9, 9.0);
        EXPECT_FALSE(pp.IsModified()) << axis;
        EXPECT_EQ(pp.GetNumberOfXPositions(), 1);
        EXPECT_EQ(pp.GetNumberOfAPositions(), 1);
    }
}

// Start and end commands are two separate lists, addressed by an index from zero. The test walks
// them through adding, replacing, refused indexes and clearing.
TEST(PostProcessor, CommandLists)
{
    PostProcessor pp;
    pp.AddStartCommand("%");
    pp.AddStartCommand("G90");
    pp.AddEndCommand("M30");
    EXPECT_EQ(pp.GetNumberOfStartCommands(), 2);
    EXPECT_EQ(pp.GetStartCommand(1), "G90");
    EXPECT_EQ(pp.GetEndCommand(0), "M30");

    pp.ClearModified();
    pp.SetStartCommand(1, "G90");
    EXPECT_FALSE(pp.IsModified());
    pp.SetStartCommand(1, "G91");
    EXPECT_TRUE(pp.IsModified());
    EXPECT_EQ(pp.GetStartCommand(1), "G91");

    // With two start commands the valid indexes are 0 and 1, so 2 is the first one refused. The
    // end list holds one entry, which makes 1 too high for its setter: that replaces entries and
    // does not append.
    EXPECT_THROW(pp.GetStartCommand(2), std::invalid_argument);
    EXPECT_THROW(pp.GetEndCommand(-1), std::invalid_argument);
    EXPECT_THROW(pp.SetEndCommand(1, "x"), std::invalid_argument);

    pp.ClearStartCommands();
    EXPECT_EQ(pp.GetNumberOfStartCommands(), 0);
    EXPECT_EQ(pp.GetNumberOfEndCommands(), 1);
    pp.ClearEndCommands();
    EXPECT_EQ(pp.GetNumberOfEndCommands(), 0);
}

TEST(PostProcessor, SmallQueries)
{
    PostProcessor pp;
    pp.SetGeneral(false, 1, "", 13, 10, 0, 0, '.');
    EXPECT_EQ(pp.GetOutputFileExtension(), "*");

    EXPECT_FALSE(pp.HasXYZValueStartCommands());
    pp.SetAxisFormat(Axis_X, "X", "", 1, 0, 1.0);
    pp.SetAxisFormat(Axis_Y, "Y", "", 1, 0, 1.0);
    // X and Y alone do not suffice; the answer turns true once Z has a start text as well.
    EXPECT_FALSE(pp.HasXYZValueStartCommands());
    pp.SetAxisFormat(Axis_Z, "Z", "", 1, 0, 1.0);
    EXPECT_TRUE(pp.HasXYZValueStartCommands());

    // Both factors are 1 with the default units. Unit 1 divides by 25.4, so 25.4 mm become 1 inch,
    // and angle unit 1 gives pi / 180, so 180 degrees become pi radians.
    EXPECT_EQ(pp.GetUnitFactor(), 1.0);
    EXPECT_EQ(pp.GetAngleFactor(), 1.0);
    pp.SetCoordinateOptions(false, false, false, 0, 1, 1);
    EXPECT_EQ(pp.GetUnitFactor(), 1.0 / 25.4);
    EXPECT_EQ(pp.GetAngleFactor(), kPi / 180.0);
    pp.SetCoordinateOptions(false, false, false, 0, 2, 2);
    EXPECT_EQ(pp.GetUnitFactor(), 1.0) << "only 1 means inch";
    EXPECT_EQ(pp.GetAngleFactor(), 1.0) << "only 1 means radian";
}

// The source gets values that differ from the defaults, so a checked member that the copy misses
// would show its default in the target.
TEST(PostProcessor, CopyFromTakesEverySetting)
{
    PostProcessor source;
    source.SetName("Dialect 7");
    source.SetGeneral(true, 64, "nc", 10, 0, 0, 0, ',');
    source.SetAxisFormat(Axis_A, "A", "", 7, 2, 0.5);
    source.SetCoordinateOptions(true, true, true, 6, 1, 1);
    source.SetFeedrateSettings(false, false, "F", "", 4, 1, 60.0, 0, 3, 1);
    source.AddStartCommand("%");
    source.AddEndCommand("M2");

    PostProcessor target;
    // This entry must be gone afterwards: the copy replaces the command list, so the target ends
    // with 1 command and not 2.
    target.AddStartCommand("old");
    target.ClearModified();
    target.CopyFrom(source);
    EXPECT_TRUE(target.IsModified());
    EXPECT_EQ(target.GetName(), "Dialect 7");
    EXPECT_EQ(target.GetOutputFileExtension(), "nc");
    EXPECT_EQ(target.GetDecimalCharacter(), ',');
    EXPECT_EQ(target.GetAValueStartCommand(), "A");
    EXPECT_EQ(target.GetNumberOfAPositions(), 7);
    EXPECT_EQ(target.GetAFactor(), 0.5);
    EXPECT_EQ(target.GetOrder(), 6);
    EXPECT_EQ(target.GetFeedrateDistanceUnit(), 3);
    ASSERT_EQ(target.GetNumberOfStartCommands(), 1);
    EXPECT_EQ(target.GetStartCommand(0), "%");
    EXPECT_EQ(target.GetEndCommand(0), "M2");

    // Each object formats into a buffer of its own, so the second call cannot overwrite the text
    // of the first before the two are compared.
    char a[64], b[64];
    EXPECT_STREQ(target.FormatA(12.5, a, sizeof a), source.FormatA(12.5, b, sizeof b));
}

// An observer with fixed answers to both questions. It keeps the pointers it was asked about, in
// order, and does not own them.
class AnsweringObserver : public Observer_Library_PostProcessor {
public:
    AnsweringObserver(bool uses, bool agrees) : uses_(uses), agrees_(agrees) {}
    bool UsesPostProcessor(PostProcessor* pp) override
    {
        asked.push_back(pp);
        return uses_;
    }
    bool CanRemovePostProcessor(PostProcessor* pp) override
    {
        asked.push_back(pp);
        return agrees_;
    }
    std::vector<PostProcessor*> asked;

private:
    bool uses_, agrees_;
};

// Both queries are answered by the observers, and a single yes is enough. Without observers both
// give false.
TEST(PostProcessor, UsersAndAgreeingObservers)
{
    PostProcessor pp;
    EXPECT_FALSE(pp.IsUsedInProject());
    EXPECT_FALSE(pp.HasReferences()) << "no observer, no agreement";

    AnsweringObserver bystander(false, false), user(true, true);
    pp.AddObserver(&bystander);
    EXPECT_FALSE(pp.IsUsedInProject());
    EXPECT_FALSE(pp.HasReferences());

    pp.AddObserver(&user);
    EXPECT_TRUE(pp.IsUsedInProject());
    EXPECT_TRUE(pp.HasReferences());
    // The ASSERT guards front(), which must not be called on an empty vector.
    ASSERT_FALSE(user.asked.empty());
    EXPECT_EQ(user.asked.front(), &pp);

    pp.RemoveObserver(&user);
    EXPECT_FALSE(pp.IsUsedInProject());
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Texts a user types that a library file could not keep on one line.
TEST(PostProcessor, SettersRefuseLineBreaksAndZeroCharacters)
{
    // Written to a file, this text would become two lines, with M30 standing as a command of its
    // own.
    const std::string feed = "G1\nM30";
    // The count constructor is needed: a string built from a literal would stop at the zero
    // character and be empty, and an empty text is accepted.
    const std::string nul(1, '\0');
    // Each row passes one bad text or character and returns what the setter reports, which must be
    // false. The other arguments mostly differ from the defaults, so a setter that stored them
    // before checking would give itself away.
    const struct {
        const char* what;
        std::function<bool(PostProcessor&)> set;
    } cases[] = {
        {"name", [&](PostProcessor& pp) { return pp.SetName("Control\r\n[General]"); }},
        {"decimal character", [&](PostProcessor& pp) { return pp.SetGeneral(true, 10, "NC", 13, 10, 0, 0, '\0'); }},
        {"extension", [&](PostProcessor& pp) { return pp.SetGeneral(true, 10, "N\nC", 13, 10, 0, 0, '.'); }},
        {"line numbering", [&](PostProcessor& pp) { return pp.SetLineNumbering(true, 1, "N", feed, 10, 10); }},
        {"movement", [&](PostProcessor& pp) { return pp.SetMovementCommands(feed, "", false); }},
        {"rapid movement", [&](PostProcessor& pp) { return pp.SetRapidMovement(0, nul, false); }},
        {"axis", [&](PostProcessor& pp) { return pp.SetAxisFormat(Axis_X, "X\r", "", 4, 3, 1.0); }},
        {"feed rate", [&](PostProcessor& pp) { return pp.SetFeedrateSettings(true, true, "F", feed, 4, 0, 1, 0, 0, 0); }},
        {"spindle speed", [&](PostProcessor& pp) { return pp.SetSpindlespeedSettings(true, feed, "", 5, 0, 1, 0); }},
        {"tool change", [&](PostProcessor& pp) {
             return pp.SetToolChange(0, "T", true, "", false, "", false, "", false, "", false, "", feed);
         }},
        {"new start line", [&](PostProcessor& pp) { return pp.AddStartCommand(feed); }},
        {"new end line", [&](PostProcessor& pp) { return pp.AddEndCommand(nul); }},
        {"changed start line", [&](PostProcessor& pp) { return pp.SetStartCommand(0, feed); }},
        {"changed end line", [&](PostProcessor& pp) { return pp.SetEndCommand(0, "M30\r"); }},
    };
    // The lists are filled first because the rows that change a line need an entry at index 0; a
    // missing index throws instead of returning false.
    for (const auto& c : cases) {
        PostProcessor pp;
        pp.AddStartCommand("%");
        pp.AddEndCommand("M30");
        pp.ClearModified();
        // This copy holds the state before the call. CopyFrom raises the flag of the object it
        // fills, not that of pp, so the check on pp keeps its meaning.
        PostProcessor before;
        before.CopyFrom(pp);
        EXPECT_FALSE(c.set(pp)) << c.what;
        EXPECT_FALSE(pp.IsModified()) << c.what;
        EXPECT_EQ(pp.GetName(), before.GetName()) << c.what;
        EXPECT_EQ(pp.GetDecimalCharacter(), before.GetDecimalCharacter()) << c.what;
        EXPECT_EQ(pp.GetNumberOfStartCommands(), 1) << c.what;
        EXPECT_EQ(pp.GetStartCommand(0), "%") << c.what;
        EXPECT_EQ(pp.GetEndCommand(0), "M30") << c.what;
        EXPECT_EQ(pp.GetMovementStartCommand(), before.GetMovementStartCommand()) << c.what;
        EXPECT_EQ(pp.GetPauseCommand(), before.GetPauseCommand()) << c.what;
    }
    // Texts of one line pass, the "^\N" token of a new NC line included.
    PostProcessor pp;
    // The doubled backslash puts a caret, a backslash and the letter N into the text, so there is
    // no real line break in it.
    EXPECT_TRUE(pp.SetMovementCommands("G1^\\N", "", false));
    EXPECT_TRUE(pp.SetName("Control 2"));
    EXPECT_EQ(pp.GetName(), "Control 2");
}

} // namespace
} // namespace kx
