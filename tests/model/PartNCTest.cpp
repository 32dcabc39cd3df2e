/*
 * Checks how a part adds up the machining time of its operations and how it writes them out as an
 * NC program. Toolpaths are filled by hand, so expected times, lengths and coordinates can be
 * worked out on paper. The timing tests compare what CalculateMachiningTime returns with such
 * values. The writing tests call WriteNCProgram on a file in a temporary directory, then search
 * its text for the end point of a cut. Questions to the user are answered by a script, so an
 * answer has to be set before the call that asks. The last test looks at the job list directly,
 * without a file.
 */
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <regex>

#include <gtest/gtest.h>

#include "ProjectFixture.h"
#include "calc/CalculationDriver.h"
#include "files/File_NCProgram.h"
#include "files/NCTestJob.h"
#include "model/Drawing.h"
#include "model/NCProgramList.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

using Move = std::array<double, 4>; // x, y, z, move type

// Fills the operation's toolpath by hand and marks its grids and toolpath
// current, as reading them back from the toolpath cache does.
void Fill(Operation& op, std::initializer_list<Move> moves, float feedFactor = 1.0f)
{
    op.GetZGrid()->SetModified(false);
    op.GetCutterZGrid()->SetModified(false);
    std::vector<CUTTERMOVEMENT> records;
    for (const Move& m : moves) {
        CUTTERMOVEMENT r{};
        r.x = m[0];
        r.y = m[1];
        r.z = m[2];
        r.moveType = static_cast<std::int32_t>(m[3]);
        r.feedFactor = feedFactor;
        r.layer = 0xFFFF;
        records.push_back(r);
    }
    // Invalidate empties the toolpath, so it has to come before the append. That also lets a test
    // call Fill again on the same operation to replace its moves, or pass no moves to leave it
    // empty.
    op.GetToolpath()->Invalidate(false);
    op.GetToolpath()->AppendMovementCopies(records.data(), static_cast<std::uint32_t>(records.size()));
}

// ---------------------------------------------------------------- machining time

struct TimeCase {
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // Percentage of the feedrate that is left when the tool goes straight down; 100 turns the
    // slowdown off.
    int plungeRate;
    // Unit of the feedrate's distance in the cases below: 0 for millimetres, 3 for inches.
    int distanceUnit;
    // Unit of the feedrate's time: 0 for seconds, 1 for minutes.
    int timeUnit;
    double feedrate;
    std::vector<Move> moves;
    // Given to every movement of the case; it scales the feedrate before the machine's minimum is
    // applied.
    float feedFactor;
    // Expected time before correction, in minutes even when the feedrate is given per second.
    double minutes;
    // Expected length in millimetres, even when the feedrate is in inches.
    double length;
};

class MachiningTimeTest : public kxtest::ProjectFixture, public ::testing::WithParamInterface<TimeCase> {};

// Runs one toolpath per case through the time calculation. The correction factor of 1.5 differs
// from 1 so that the plain and the corrected time can't be mistaken for each other.
TEST_P(MachiningTimeTest, WeighsEachMoveBySlopeUnitsAndRapids)
{
    const TimeCase& c = GetParam();
    machine.SetFeedrates(10.0, 100.0, 200.0); // rapid at twice the feed of 100
    machine.SetMillingTimeCorrectionFactor(1.5);
    // Only the last two arguments vary; they decide how the case's feedrate is converted. 10
    // inches per minute are 254 mm per minute, 10 mm per second are 600 mm per minute.
    post.SetFeedrateSettings(true, true, " F", "", 1, 0, 1.0, 2, c.distanceUnit, c.timeUnit);
    op()->SetPlungeRate(c.plungeRate);
    op()->SetFeedrateAndSpindlespeed(c.feedrate, 1000);
    Operation& o = *op();
    op()->GetToolpath()->Invalidate(false);
    std::vector<CUTTERMOVEMENT> records;
    for (const Move& m : c.moves) {
        CUTTERMOVEMENT r{};
        r.x = m[0], r.y = m[1], r.z = m[2], r.moveType = static_cast<std::int32_t>(m[3]);
        r.feedFactor = c.feedFactor;
        records.push_back(r);
    }
    o.GetToolpath()->AppendMovementCopies(records.data(), static_cast<std::uint32_t>(records.size()));

    // Starts at values no calculation can yield, so an output that was left unset fails the
    // checks.
    int count = -1;
    double length = -1, time = -1, corrected = -1;
    EXPECT_EQ(part()->CalculateMachiningTime(0, &count, &length, &time, &corrected, false), 0);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(length, c.length, 1e-9);
    EXPECT_NEAR(time, c.minutes, 1e-9);
    EXPECT_NEAR(corrected, 1.5 * c.minutes, 1e-9);
}

// Length of a move 10 across and 2 down or up: sqrt(10*10 + 2*2), about 10.198.
const double kSlope02 = std::sqrt(104.0);

// Expected times are length divided by effective feed. With a plunge rate of 50, a vertical plunge
// or a 45 degree descent (5 across, 5 down) runs at 0.5 of the feed, a descent of 2 over 10 at
// 0.7, and a climb at full feed. The rapid takes 10 / 200 = 0.05 minutes. A factor of 0.5 gives 10
// / 50 = 0.2, while 0.01 would give a feed of 1, which is raised to the machine's minimum of 10
// and so takes 1 minute.
INSTANTIATE_TEST_SUITE_P(
    Cases, MachiningTimeTest,
    ::testing::Values(
        TimeCase{"full_plunge_rate_ignores_slope", 100, 0, 1, 100.0, {{0, 0, 0, 0}, {0, 0, -10, 0}}, 1.0f, 0.1, 10},
        TimeCase{"vertical_plunge_at_half", 50, 0, 1, 100.0, {{0, 0, 0, 0}, {0, 0, -10, 0}}, 1.0f, 0.2, 10},
        TimeCase{"shallow_descent", 50, 0, 1, 100.0, {{0, 0, 0, 0}, {10, 0, -2, 0}}, 1.0f,
                 kSlope02 / 0.7 / 100.0, kSlope02},
        TimeCase{"shallow_descent_along_y", 50, 0, 1, 100.0, {{0, 0, 0, 0}, {0, 10, -2, 0}}, 1.0f,
                 kSlope02 / 0.7 / 100.0, kSlope02},
        TimeCase{"steep_diagonal_descent", 50, 0, 1, 100.0, {{0, 0, 0, 0}, {3, 4, -5, 0}}, 1.0f,
                 std::sqrt(50.0) / 0.5 / 100.0, std::sqrt(50.0)},
        TimeCase{"climb", 50, 0, 1, 100.0, {{0, 0, 0, 0}, {10, 0, 2, 0}}, 1.0f, kSlope02 / 100.0, kSlope02},
        TimeCase{"vertical_rise", 50, 0, 1, 100.0, {{0, 0, 0, 0}, {0, 0, 10, 0}}, 1.0f, 0.1, 10},
        TimeCase{"inch_per_minute", 100, 3, 1, 10.0, {{0, 0, 0, 0}, {254, 0, 0, 0}}, 1.0f, 1.0, 254},
        TimeCase{"mm_per_second", 100, 0, 0, 10.0, {{0, 0, 0, 0}, {600, 0, 0, 0}}, 1.0f, 1.0, 600},
        TimeCase{"rapid_at_machine_maximum", 100, 0, 1, 100.0, {{0, 0, 0, 0}, {10, 0, 0, kMoveRapid}}, 1.0f,
                 0.05, 10},
        TimeCase{"feed_factor_slows", 100, 0, 1, 100.0, {{0, 0, 0, 0}, {10, 0, 0, 0}}, 0.5f, 0.2, 10},
        TimeCase{"minimum_feedrate_floor", 100, 0, 1, 100.0, {{0, 0, 0, 0}, {10, 0, 0, 0}}, 0.01f, 1.0, 10}),
    [](const auto& info) { return std::string(info.param.name); });

class PartTimeTest : public kxtest::ProjectFixture {};

TEST_F(PartTimeTest, EmptyToolpathAndHiddenOperationsCountZero)
{
    machine.SetFeedrates(10.0, 100.0, 200.0);
    post.SetFeedrateSettings(true, true, " F", "", 1, 0, 1.0, 2, 0, 1); // mm/min
    op()->SetFeedrateAndSpindlespeed(100.0, 1000);
    Operation* second = part()->AddOperation3D(&cutter);
    second->SetFeedrateAndSpindlespeed(100.0, 1000);
    Fill(*second, {{0, 0, 0, 0}, {10, 0, 0, 0}});
    int count = -1;
    double length = -1, time = -1, corrected = -1;
    part()->CalculateMachiningTime(0, &count, &length, &time, &corrected, false);
    EXPECT_EQ(count, 1); // the empty first operation counts nothing
    EXPECT_DOUBLE_EQ(length, 10.0);
    EXPECT_DOUBLE_EQ(time, 0.1);

    // A null operation addresses the whole part, so both operations are hidden here. The outputs
    // still hold the earlier results, which shows that they are reset to zero.
    part()->SetOperationsShown(false, 0, nullptr);
    part()->CalculateMachiningTime(0, &count, &length, &time, &corrected, false);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(time, 0.0);
}

// The last argument asks for chain timing. As long as a chained operation is visible, its whole
// chain is counted and operations outside it are not.
TEST_F(PartTimeTest, ChainFlagTimesTheChainWhateverIsShown)
{
    machine.SetFeedrates(10.0, 100.0, 200.0);
    Operation* a = op();
    Operation* b = part()->AddOperation3D(&cutter);
    Operation* c = part()->AddOperation3D(&cutter);
    for (Operation* o : {a, b, c}) {
        o->SetFeedrateAndSpindlespeed(100.0, 1000);
        Fill(*o, {{0, 0, 0, 0}, {10, 0, 0, 0}});
    }
    c->SetChainOperation(b, false); // chain c -> b, a stands alone
    part()->SetOperationsShown(false, 0, b);

    int count = 0;
    double length = 0, time = 0, corrected = 0;
    part()->CalculateMachiningTime(0, &count, &length, &time, &corrected, true);
    EXPECT_EQ(count, 2); // c, then b although b is hidden
    EXPECT_DOUBLE_EQ(length, 20.0);

    // Now b and c are both hidden and only the standalone a is left to count.
    part()->SetOperationsShown(false, 0, c);
    part()->CalculateMachiningTime(0, &count, &length, &time, &corrected, true);
    EXPECT_EQ(count, 1); // no visible chained operation: the visible ones
}

// ---------------------------------------------------------------- NC writing

// A part with operations whose toolpaths are filled by hand, the plain
// dialect and answers from a script.
class PartNCTest : public kxtest::ProjectFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines after it adjust the post processor,
        // machine and cutter for these tests.
        kxtest::ProjectFixture::SetUp();
        kxtest::PlainDialect(post);
        machine.SetFeedrates(10.0, 100.0, 5000.0);
        machine.SetNumberOfTools(10);
        cutter.SetNumberInMachine(1);
        path = (dir / "part.nc").string();
    }

    // Operation i cuts a line at x = 10 i.
    Operation* AddCutting(int i)
    {
        // Index 0 reuses the operation the fixture already has, the others append one. Calls must
        // therefore run upwards from 0, or GetOperation(i) would not return the operation that
        // cuts at x = 10 i. Calling it again with 0 just refills the first one.
        Operation* o = i == 0 ? op() : part()->AddOperation3D(&cutter);
        o->SetName(("Op" + std::to_string(i)).c_str());
        o->SetFeedrateAndSpindlespeed(600.0, 18000);
        // Rapid to above the start, plunge to -1, then cut 20 along y. The x position tells the
        // operations apart in the written text.
        Fill(*o, {{10.0 * i, 0, 5, kMoveRapid}, {10.0 * i, 0, -1, 0}, {10.0 * i, 20, -1, 0}});
        return o;
    }

    std::string Written() const { return kxtest::ReadFileBytes(path); }
    // The end of operation i's cut as written: the movement plus the
    // operation's NC offsets.
    std::string CutEnd(int i) const
    {
        double x = 0, y = 0, z = 0, a = 0;
        part()->GetOperation(i)->GetNCOffsets(&x, &y, &z, &a);
        char words[64];
        // With i = 1 and no offsets this gives "X10.000 Y20.000". Both words and the three
        // decimals must match what the dialect writes, or the search finds nothing.
        std::snprintf(words, sizeof words, "X%.3f Y%.3f", 10.0 * i + x, 20.0 + y);
        return words;
    }
    // The rapid and the plunge stay at the start of the line in y, so a match means that the cut
    // itself was written.
    bool Cuts(const std::string& text, int i) const { return text.find(CutEnd(i)) != std::string::npos; }

    kxtest::TempDir dir;
    kxtest::ScriptedUserInterface ui;
    std::string path;
};

TEST_F(PartNCTest, WritesVisibleOperationsAndListsTheFile)
{
    AddCutting(0);
    AddCutting(1);
    AddCutting(2);
    part()->SetOperationsShown(false, 0, part()->GetOperation(1));

    EXPECT_EQ(part()->WriteNCProgram(path, 0, true), File_NCProgram::kWritten);
    const std::string text = Written();
    EXPECT_TRUE(Cuts(text, 0));
    EXPECT_FALSE(Cuts(text, 1));
    EXPECT_TRUE(Cuts(text, 2));
    EXPECT_TRUE(ui.shown().empty()); // neither a chain nor an existing file

    NCProgramList& list = project->GetNCProgramList();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->GetFileName(), path);
    EXPECT_EQ(list.GetAt(0)->GetPart(), part());
    // The list entry refers to the last operation written, not to the first.
    EXPECT_EQ(list.GetAt(0)->GetOperation(), part()->GetOperation(2));
    EXPECT_FALSE(list.GetAt(0)->GetFlag());
}

// Whatever factor a movement carries, no F word asks the machine for more
// than its maximum feed or less than its minimum.
TEST_F(PartNCTest, EveryFeedWordStaysWithinTheMachinesFeeds)
{
    kxtest::PlainDialect(post);
    post.SetFeedrateSettings(true, false, " F", "", 1, 0, 1.0, 2, 0, 1);
    // The feedrate is 600, so the factors ask for 12000 and 0.6, beyond the machine's limits of
    // 5000 and 10 on either side.
    for (const float factor : {20.0f, 0.001f}) {
        SCOPED_TRACE(factor);
        Operation* o = AddCutting(0);
        Fill(*o, {{0, 0, 5, kMoveRapid}, {0, 0, -1, 0}, {0, 20, -1, 0}}, factor);
        ASSERT_EQ(part()->WriteNCProgram(path, 0, false), File_NCProgram::kWritten);
        const std::string text = Written();
        std::vector<double> feeds;
        // Takes the F word of lines with a G1 only, as rapids are not under test. The dot does not
        // cross a line end, so the F must stand on the same line as its G1.
        const std::regex word(R"(\bG1\b.* F([0-9.]+))");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
            feeds.push_back(std::stod((*it)[1].str()));
        // Without this check a program with no feed words would pass, since the loop below would
        // have nothing to compare.
        ASSERT_FALSE(feeds.empty()) << text;
        for (const double feed : feeds)
            EXPECT_EQ(feed, factor > 1.0f ? 5000.0 : 10.0) << text;
    }
}

// A program without a single movement would pass for a written one: none is
// made, whether the visible operations are empty or none is visible, and an
// older file of that name stays as it was.
TEST_F(PartNCTest, AProgramWithoutMovementsIsNotWritten)
{
    AddCutting(0);
    AddCutting(1);
    struct Case {
        const char* name;
        bool hideAll;
    };
    for (const Case c : {Case{"visible but empty", false}, Case{"none visible", true}}) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 2; ++i) {
            Fill(*static_cast<Operation*>(part()->GetOperation(i)), {});
            // Sets the visibility in both directions, because the operations are kept from one
            // case to the next.
            part()->SetOperationsShown(!c.hideAll, 0, part()->GetOperation(i));
        }
        // Written anew for each case, so that a changed content can only come from the call that
        // follows.
        kxtest::WriteFileBytes(path, "old");
        EXPECT_EQ(part()->WriteNCProgram(path, 0, false), File_NCProgram::kNoMovements);
        EXPECT_EQ(Written(), "old");
        EXPECT_EQ(project->GetNCProgramList().GetCount(), 0);
    }
}

TEST_F(PartNCTest, ReplaceQuestionKeepsTheFileUnlessAnsweredYes)
{
    AddCutting(0);
    struct Case {
        int answer;
        int result;
    };
    // No and Cancel lead to the same result here; only Yes lets the file be overwritten.
    for (const Case c : {Case{kButtonNo, PartNCReplaceRefused}, Case{kButtonCancel, PartNCReplaceRefused},
                         Case{kButtonYes, File_NCProgram::kWritten}}) {
        kxtest::WriteFileBytes(path, "old");
        // The messages add up over the cases, so the count before the call is what shows that
        // exactly one question was asked.
        const std::size_t before = ui.shown().size();
        ui.answer(c.answer);
        EXPECT_EQ(part()->WriteNCProgram(path, 0, true), c.result);
        ASSERT_EQ(ui.shown().size(), before + 1);
        const auto box = ui.shown().back();
        EXPECT_EQ(box.text, "The file " + path + " already exists. Do you want to replace the existing file?");
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.style, unsigned(kMsgYesNoCancel | kMsgIconQuestion));
        EXPECT_EQ(Written() == "old", c.answer != kButtonYes);
    }
    // Without asking the file is simply replaced.
    kxtest::WriteFileBytes(path, "old");
    const std::size_t before = ui.shown().size();
    EXPECT_EQ(part()->WriteNCProgram(path, 0, false), File_NCProgram::kWritten);
    EXPECT_EQ(ui.shown().size(), before);
    EXPECT_NE(Written(), "old");
}

// Op0 stands alone; Op1 -> Op2 is a chain.
class PartChainNCTest : public PartNCTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run before AddCutting, which relies on the project and settings it
        // prepares.
        PartNCTest::SetUp();
        for (int i = 0; i < 3; ++i)
            AddCutting(i);
        part()->GetOperation(1)->SetChainOperation(part()->GetOperation(2), false);
    }
};

TEST_F(PartChainNCTest, ChainQuestionAnswers)
{
    struct Case {
        int answer;
        int result;
        bool fileWritten;
        bool standaloneWritten;
    };
    // Yes writes the chain alone, No writes the visible operations including Op0, and Cancel
    // writes nothing.
    for (const Case c : {Case{kButtonYes, File_NCProgram::kWritten, true, false},
                         Case{kButtonNo, File_NCProgram::kWritten, true, true},
                         Case{kButtonCancel, PartNCChainCancelled, false, false}}) {
        // Removes the file of the previous case. Otherwise the replace question would come up too,
        // and the existence check below could be met by an old file.
        std::filesystem::remove(path);
        ui.answer(c.answer);
        EXPECT_EQ(part()->WriteNCProgram(path, 0, true), c.result);
        const auto box = ui.shown().back();
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.style, unsigned(kMsgYesNoCancel | kMsgIconQuestion));
        const std::string name = part()->GetName();
        EXPECT_EQ(box.text, LoadStr(693) + "\r\n\r\n" + name + " -> Op1\r\n" + name + " -> Op2\r\n");
        ASSERT_EQ(std::filesystem::exists(path), c.fileWritten);
        if (!c.fileWritten)
            continue;
        const std::string text = Written();
        EXPECT_EQ(Cuts(text, 0), c.standaloneWritten);
        EXPECT_TRUE(Cuts(text, 1));
        EXPECT_TRUE(Cuts(text, 2));
    }
}

// With the option set, the result is the same as answering Yes: Op0 is left out although it is
// visible.
TEST_F(PartChainNCTest, OptionBitZeroWritesTheWholeChainWithoutAsking)
{
    project->SetOptionFlags(1);
    EXPECT_EQ(part()->WriteNCProgram(path, 0, true), File_NCProgram::kWritten);
    EXPECT_TRUE(ui.shown().empty());
    const std::string text = Written();
    EXPECT_FALSE(Cuts(text, 0));
    EXPECT_TRUE(Cuts(text, 1) && Cuts(text, 2));
    // The chain is written from its start: Op1 before Op2.
    EXPECT_LT(text.find(CutEnd(1)), text.find(CutEnd(2)));
}

// With both members of the chain hidden there is nothing chained to ask about, and the visible Op0
// is written as an ordinary program.
TEST_F(PartChainNCTest, HiddenChainAsksNothing)
{
    part()->SetOperationsShown(false, 0, part()->GetOperation(1));
    part()->SetOperationsShown(false, 0, part()->GetOperation(2));
    EXPECT_EQ(part()->WriteNCProgram(path, 0, true), File_NCProgram::kWritten);
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_TRUE(Cuts(Written(), 0));
    EXPECT_FALSE(Cuts(Written(), 1));
}

TEST_F(PartChainNCTest, FailedChainCalculationWritesNothing)
{
    // An empty toolpath in the chain is calculated again; a suspended
    // calculation answers with the operation's last result, here a failure.
    auto* second = static_cast<Operation*>(part()->GetOperation(2));
    second->GetToolpath()->Invalidate(false);
    second->SetLastResult(kCalculationFailed);
    CalculationSuspended.store(1);
    // Chooses the chain without a question, so the call goes straight on to the calculation.
    project->SetOptionFlags(1);
    const int result = part()->WriteNCProgram(path, 0, true);
    // The flag is global and would affect the tests that run later, so it is reset before anything
    // is checked.
    CalculationSuspended.store(0);
    EXPECT_EQ(result, PartNCChainCalculationFailed);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(second->GetToolpath()->IsModified()); // marked for the next calculation
}

TEST_F(PartNCTest, SevenChainedOperationsListFiveAndDots)
{
    for (int i = 0; i < 7; ++i)
        AddCutting(i);
    // Links from the end backwards: i = 6 ties Op5 to Op6, and i = 1 finally ties Op0 to Op1,
    // giving one chain of seven.
    for (int i = 6; i > 0; --i)
        part()->GetOperation(i - 1)->SetChainOperation(part()->GetOperation(i), false);
    ui.answer(kButtonCancel);
    // Passing false only drops the question about replacing a file; the chain question is still
    // asked.
    EXPECT_EQ(part()->WriteNCProgram(path, 0, false), PartNCChainCancelled);
    std::string lines;
    for (int i = 0; i < 5; ++i)
        lines += part()->GetName() + " -> Op" + std::to_string(i) + "\r\n";
    // The names follow the chain from its start, Op0 to Op4, and the dots stand for Op5 and Op6
    // without a line break after them.
    EXPECT_EQ(ui.shown().back().text, LoadStr(693) + "\r\n\r\n" + lines + "...");
}

// ---------------------------------------------------------------- the job from a part

TEST_F(PartNCTest, JobCarriesStepsHeightsAndChainOrder)
{
    Operation* a = AddCutting(0);
    Operation* b = AddCutting(1);
    Operation* c = AddCutting(2);
    OperationStep pre;
    pre.UserDefined = "M8";
    // Both flags are set with different values, one of them negative, so that swapped movements or
    // a lost sign would show in the job.
    pre.Flags = OperationStep::kZMovement | OperationStep::kXMovement;
    pre.ZMovement = 50.0;
    pre.XMovement = -3.0;
    pre.UserDefined2 = "(go)";
    c->GetNCSteps()->GetPreStep()[0] = pre;
    c->GetNCSteps()->GetPostStep()->UserDefined = "M9";
    c->SetPlungeRate(40);
    c->SetChainOperation(a, false); // c -> a, b alone

    // Without the chain flag the job holds the operations in the order of the part, whether
    // chained or not.
    const std::vector<NCJobOperation> parts = File_NCProgram::BuildJob(*part(), 0, false, nullptr);
    // Stops the test on a wrong size, since the checks after it index into the vector.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].operation, b);
    EXPECT_EQ(parts[1].toolpath, b->GetToolpath());

    part()->SetOperationsShown(false, 0, a);
    // The operation passed in is the end of the chain and hidden, yet the job begins at the
    // chain's start c and leaves b out. The order is that of the chain, although a comes before c
    // in the part.
    const std::vector<NCJobOperation> chain = File_NCProgram::BuildJob(*part(), 0, true, a);
    ASSERT_EQ(chain.size(), 2u);
    const NCJobOperation& first = chain[0];
    EXPECT_EQ(first.operation, c);
    EXPECT_TRUE(first.chainStart);
    EXPECT_FALSE(chain[1].chainStart);
    EXPECT_EQ(chain[1].operation, a);
    // A hidden member stays in the chain's job and is only marked as not visible.
    EXPECT_FALSE(chain[1].visible);
    EXPECT_EQ(first.preStep.userDefined, "M8");
    EXPECT_EQ(first.preStep.flags, pre.Flags);
    EXPECT_EQ(first.preStep.zMovement, 50.0);
    EXPECT_EQ(first.preStep.xMovement, -3.0);
    EXPECT_EQ(first.preStep.userDefined2, "(go)");
    EXPECT_EQ(first.postStep.userDefined, "M9");
    EXPECT_EQ(first.plungeRate, 40.0);
    EXPECT_EQ(first.feedrate, 600.0);
    EXPECT_EQ(first.spindlespeed, 18000);
    EXPECT_EQ(first.cutter, &cutter);
    EXPECT_EQ(first.machine, &machine);
    EXPECT_EQ(first.freeMovementHeight, c->GetEffectiveFreeMovementHeight());
    EXPECT_EQ(first.part, part());
}

} // namespace
} // namespace kx
