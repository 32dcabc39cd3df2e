/*
 * Runs File_NCProgram::Write on small hand-built jobs and checks the bytes, file names, result
 * codes, program list, progress and messages that come out. A test sets a dialect on an
 * NCTestBench, builds toolpaths, wraps them in NCJobOperation entries and writes them into a
 * temporary folder. Results are held against literal text or, through CompareWithGolden, against
 * folders of stored programs. With KX_UPDATE_GOLDEN set, that function first replaces the stored
 * folder by the new output, so a golden comparison then proves nothing. The dialect has to be
 * complete before Write is called.
 */
#include "files/File_NCProgram.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <map>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NCTestJob.h"
#include "files/File_PostProcessor.h"
#include "model/NCProgramList.h"
#include "model/OperationChainLink.h"
#include "support/CommaDecimalLocale.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::HandToolpath;
using kxtest::NCTestBench;
using kxtest::PlainDialect;
using kxtest::RecordingObserver;

// Rapid down, a plunge, a straight run along X (whose middle points print
// like a continuation), a turn, a shallow descent and a rapid up.
HandToolpath& StandardPath(NCTestBench& bench)
{
    // The points at X 5 and 10 lie on the line from 0 to 15 at Y 0 and Z -1, so they are the ones
    // that may be left out. The last feed move drops 1 over a length of 5. Golden files depend on
    // these numbers, and several cases share one path between operations.
    return bench.NewToolpath()
        .Move(0, 0, 10, kMoveRapid)
        .Move(0, 0, 2, kMoveRapid)
        .Move(0, 0, -1)
        .Move(5, 0, -1)
        .Move(10, 0, -1)
        .Move(15, 0, -1)
        .Move(15, 5, -1)
        .Move(20, 5, -2)
        .Move(20, 5, 10, kMoveRapid);
}

// The name serves both as the trace label and as the folder under ncoutput. build gets a bench
// that already has the plain dialect, changes what its case needs and fills the operations;
// chainMode is false on entry and goes on to Write.
struct GoldenCase {
    const char* name;
    std::function<void(NCTestBench&, std::vector<NCJobOperation>&, bool& chainMode)> build;
};

const GoldenCase kGoldenCases[] = {
    {"basic",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         ops.push_back(b.Operation("Roughing", b.NewCutter(1), StandardPath(b)));
     }},
    {"line_numbers_crlf",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         b.pp.SetGeneral(false, 1, "nc", 13, 10, 0, 0, '.');
         b.pp.SetLineNumbering(true, 3, "N", " ", 100, 5);
         b.pp.SetToolChange(0, "M5^\\NT", true, " M6 (tool ^\\V)", false, "", true, "", false, "", false, "", "M0");
         ops.push_back(b.Operation("Roughing", b.NewCutter(7), StandardPath(b)));
     }},
    {"rapid_feed_on_own_line",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         b.pp.SetRapidMovement(1, "G0", false);
         b.pp.SetMovementCommands("G1", ";", true);
         b.pp.SetFeedrateSettings(true, true, "F", "", 1, 1, 1.0, 0, 0, 1);
         ops.push_back(b.Operation("Roughing", b.NewCutter(1), StandardPath(b)));
     }},
    {"feed_before_spindle_after_changed_words",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         b.pp.SetRapidMovement(0, "G0", true);
         b.pp.SetCoordinateOptions(true, true, true, 0, 0, 0);
         b.pp.SetFeedrateSettings(true, true, "F", " ", 1, 0, 1.0, 1, 0, 1);
         b.pp.SetSpindlespeedSettings(true, " S", " M3", 1, 0, 1.0, 1);
         ops.push_back(b.Operation("Roughing", b.NewCutter(1), StandardPath(b)));
     }},
    {"plunge_feed",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         // Each move varies something that can decide the feed: slope, flag, the move's own factor
         // or direction. The move to X 12 drops 1 over 1 and so would count as steep, but its flag
         // exempts it. The one after it stays at Z -5 and carries the factor 0.5.
         HandToolpath& path = b.NewToolpath()
                                  .Move(0, 0, 5, kMoveRapid)
                                  .Move(0, 0, -1)                      // vertical: steep
                                  .Move(10, 0, -2)                     // 1 in 10: shallow
                                  .Move(11, 0, -4)                     // 2 in 1: steep
                                  .Move(12, 0, -5, kMoveNoPlungeRate)  // exempt
                                  .Move(20, 3, -5, 0, 0.5f)            // level, half feed
                                  .Move(20, 3, 5);                     // up: full feed
         NCJobOperation op = b.Operation("Plunge", b.NewCutter(1), path);
         op.plungeRate = 50.0;
         ops.push_back(op);
     }},
    {"rotary_unwrap",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         // In a rotary move the second number is the angle. It restarts twice, from 360 to 0 as X
         // goes from 0 to 1 and again as X goes from 1 to 2. Both values are the same position of
         // the part, so the A words in the golden file show how the writer treats a turn that did
         // not happen.
         HandToolpath& path = b.NewToolpath()
                                  .Move(0, 350, 30, kMoveRapid | kMoveRotary)
                                  .Move(0, 350, 25, kMoveRotary)
                                  .Move(0, 360, 25, kMoveRotary)
                                  .Move(1, 0, 25, kMoveRotary)
                                  .Move(1, 10, 24, kMoveRotary)
                                  .Move(1, 360, 24, kMoveRotary)
                                  .Move(2, 0, 24, kMoveRotary)
                                  .Move(2, 15, 30, kMoveRapid | kMoveRotary);
         NCJobOperation op = b.Operation("Around", b.NewCutter(1), path);
         op.fullCircleRotary = true;
         op.strategy = 1;
         op.direction = 2;
         op.ncOffsetA = 5.0;
         op.ncOffsetX = 1.0;
         ops.push_back(op);
     }},
    {"steps_and_offsets",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         b.machine.SetRotationAxis(true, 50.0);
         b.pp.SetRapidMovement(0, "G0", true);
         b.pp.SetFeedrateSettings(true, true, "F", " ", 1, 0, 1.0, 1, 0, 1);
         NCJobOperation op = b.Operation("Stepped", b.NewCutter(2), StandardPath(b));
         op.ncOffsetX = 100.0;
         op.ncOffsetY = -50.0;
         op.ncOffsetZ = 0.5;
         // The mask bits line up with the four numbers behind it: 1, 4 and 8 go with 50, -10 and
         // 90 here, and bit 2 goes with the 100 of the post step. Between them the two steps use
         // all four bits.
         op.preStep = {"(pre)", 1 | 4 | 8, 50.0, 0.0, -10.0, 90.0, "(pre 2)"};
         op.postStep = {"", 2, 0.0, 100.0, 0.0, 0.0, "(post)"};
         ops.push_back(op);
     }},
    {"new_program_per_cutter",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         b.pp.SetToolChange(2, "T", true, " M6", false, "", true, "", false, "", false, "", "M0");
         Cutter& a = b.NewCutter(1, "A");
         Cutter& c = b.NewCutter(2, "B");
         HandToolpath& path = StandardPath(b);
         ops.push_back(b.Operation("Rough", a, path));
         // Hidden uses the other cutter and stands between two operations of the first one. If it
         // counted, the cutters would run A, B, A, B and make four programs; skipped, Rough and
         // Semi are neighbours with the same cutter.
         NCJobOperation hidden = b.Operation("Hidden", c, path);
         hidden.visible = false;
         ops.push_back(hidden);
         ops.push_back(b.Operation("Semi", a, path));
         ops.push_back(b.Operation("Finish", c, path));
     }},
    {"pause_between_cutters",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         b.pp.SetToolChange(1, "T", true, " M6", false, "", true, "", false, "", false, "", "M0 (^\\V)");
         HandToolpath& path = StandardPath(b);
         ops.push_back(b.Operation("Rough", b.NewCutter(1, "A"), path));
         ops.push_back(b.Operation("Finish", b.NewCutter(2, "B"), path));
     }},
    {"tilt_and_cutter_change",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         HandToolpath& path = StandardPath(b);
         Cutter& first = b.NewCutter(1, "A");
         NCJobOperation a = b.Operation("Upright", first, path);
         a.uses5thAxis = true;
         // The copy is taken after uses5thAxis is set, so the step from a to same changes neither
         // tilt nor cutter, while the step from same to tilted changes both at once.
         NCJobOperation same = a;
         same.name = "Upright2";
         NCJobOperation tilted = b.Operation("Tilted", b.NewCutter(2, "B"), path);
         tilted.uses5thAxis = true;
         tilted.tiltAngle = 30.0;
         ops = {a, same, tilted};
     }},
    {"chain_keeps_tilts_together",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool& chain) {
         // This goes back through the reference to GoldenPrograms, which hands it to Write.
         // Without it the hidden second operation would be skipped.
         chain = true;
         HandToolpath& path = StandardPath(b);
         NCJobOperation a = b.Operation("First", b.NewCutter(1, "A"), path);
         a.uses5thAxis = true;
         a.chainStart = true;
         NCJobOperation c = b.Operation("Second", b.NewCutter(2, "B"), path);
         c.uses5thAxis = true;
         c.tiltAngle = 45.0;
         c.visible = false; // chains are written whatever their drawings show
         ops = {a, c};
     }},
    {"size_split",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops, bool&) {
         // The first argument switches the size limit on and 3 is the limit. The zigzag below
         // matters for it: points left out as continuations would shorten the text and move the
         // places where it splits.
         b.pp.SetGeneral(true, 3, "nc", 10, 0, 0, 0, '.');
         HandToolpath& path = b.NewToolpath().Move(0, 0, 5, kMoveRapid);
         // A zigzag: no point prints like a continuation of its neighbours.
         for (int i = 0; i < 150; ++i)
             path.Move(i, (i % 2) * 2.5, -1.0 - (i % 3) * 0.25);
         path.Move(150, 0, 5, kMoveRapid);
         ops.push_back(b.Operation("Long", b.NewCutter(1), path));
     }},
};

void CompareWithGolden(const fs::path& written, const std::string& caseName)
{
    const fs::path golden = kxtest::DataFile("ncoutput/" + caseName);
    // Only the presence of the variable counts, so even an empty value starts the update. The
    // comparison below then reads back the copies just made.
    if (std::getenv("KX_UPDATE_GOLDEN")) {
        // The old folder goes first, so that files a case no longer writes do not stay behind, and
        // because copy_file reports an error when its target exists.
        fs::remove_all(golden);
        fs::create_directories(golden);
        for (const auto& entry : fs::directory_iterator(written))
            fs::copy_file(entry.path(), golden / entry.path().filename());
    }
    // directory_iterator gives entries in no fixed order, so the names go into sets before they
    // are compared.
    std::set<std::string> writtenNames, goldenNames;
    for (const auto& entry : fs::directory_iterator(written))
        writtenNames.insert(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(golden))
        goldenNames.insert(entry.path().filename().string());
    // A difference in names does not stop the function, so the bytes of the golden files are still
    // compared. A file that was only written is reported here and by nothing below.
    EXPECT_EQ(writtenNames, goldenNames);
    for (const std::string& name : goldenNames)
        EXPECT_EQ(kxtest::ReadFileBytes(written / name), kxtest::ReadFileBytes(golden / name)) << name;
}

TEST(NCProgramWriter, GoldenPrograms)
{
    // The guard lives through the whole loop. A writer that printed numbers with the decimal
    // character of the locale would put commas where the golden programs have points.
    kxtest::CommaDecimalLocale comma;
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        // Bench, list, folder and writer are new for each case, so one case's dialect changes
        // cannot reach the next. PlainDialect has to come before build, or it would overwrite what
        // the case sets.
        NCTestBench bench;
        PlainDialect(bench.pp);
        std::vector<NCJobOperation> ops;
        bool chainMode = false;
        c.build(bench, ops, chainMode);
        kxtest::TempDir dir;
        NCProgramList list(nullptr);
        File_NCProgram writer((dir / "job.nc").string(), false, false);
        writer.SetProgramList(&list);
        RecordingObserver observer;
        // ASSERT leaves the test at the first case that cannot be written, so the cases after it
        // do not run; a mere difference in content lets the loop go on.
        ASSERT_EQ(writer.Write(ops, bench.machine, chainMode, &observer), File_NCProgram::kWritten);
        CompareWithGolden(dir.path(), c.name);
        // Every file is listed once; the path is the given one again.
        std::set<std::string> listed;
        for (int i = 0; i < list.GetCount(); ++i) {
            listed.insert(fs::path(list.GetAt(i)->GetFileName()).filename().string());
            // False marks a finished program. The cancel test below sees true on one that was
            // broken off.
            EXPECT_FALSE(list.GetAt(i)->GetFlag());
        }
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            files.insert(entry.path().filename().string());
        EXPECT_EQ(listed, files);
        EXPECT_EQ(writer.GetFilePath(), (dir / "job.nc").string());
        // Progress for a job written to files starts with 9, where the device tests expect 12.
        EXPECT_EQ(observer.begun, std::vector<int>{9});
        EXPECT_EQ(observer.percents.back(), 100);
        // Equal neighbours pass, so a percentage may be reported again but must not fall.
        EXPECT_TRUE(std::is_sorted(observer.percents.begin(), observer.percents.end()));
    }
}

// Numbers that printing in fixed notation gets wrong most easily: the ties
// of every decimal count (2^-(k+1) has k+1 decimals, the last a 5) and the
// doubles beside them, decimal halfway points that no double holds exactly,
// values that round to zero from below, large and tiny values.
std::vector<double> AwkwardNumbers()
{
    // 2.675 and 1.005 are stored slightly below their decimal values, so two correctly rounded
    // decimals give 2.67 and 1.00. 4.9e-324 is the smallest positive double, and
    // 4503599627370495.5 is the largest double that still has a fraction.
    std::vector<double> values = {0.0,     -0.0,        1e-12,       -1e-12,     4.9e-324,    -0.0004,
                                  -0.0005, -0.00049999, 0.0005,      2.675,      1.005,       0.1,
                                  0.3,     25.4,        1.0 / 3.0,   -2.0 / 3.0, 123456.7891, -98765.4321,
                                  1e7 + 0.5, 99999999.9999, 4503599627370495.5, 1e15 / 3.0};
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= kMaxNumberDecimals; ++k) {
        // ldexp gives the power of two exactly. For k = 2 the ties are 0.125 and 0.375: rounding
        // half to even prints 0.12 and 0.38, rounding half away from zero prints 0.13 and 0.38, so
        // the pair tells the two rules apart.
        const double tie = std::ldexp(1.0, -(k + 1));
        for (const double base : {0.0, 1.0, -3.0, 1000.0}) {
            for (const double t : {tie, 3.0 * tie}) {
                // For a negative base the tie is taken away from zero, so -3 and 0.125 give -3.125
                // with the same fraction digits as the positive values, and not -2.875.
                const double x = base < 0.0 ? base - t : base + t;
                // The neighbouring doubles lie just off the tie and have to round to their own
                // side, which a printer that works with too few digits gets wrong.
                values.insert(values.end(), {x, std::nextafter(x, kInf), std::nextafter(x, -kInf)});
            }
        }
        // For k = 2 these are 0.015 and -0.025, halfway cases in decimal that a double can only
        // come close to.
        values.push_back(1.5 * std::pow(10.0, -k));
        values.push_back(-2.5 * std::pow(10.0, -k));
    }
    return values;
}

// Every shipped postprocessor writes the awkward numbers through each axis
// at every decimal count, in inch, and with its sign, zero and decimal
// character options, and a finish whose movements often continue their
// neighbours, as its golden programs hold them.
TEST(NCProgramWriter, ShippedPostprocessorsPrintEveryNumberAsBefore)
{
    struct Variant {
        const char* name;
        std::function<void(PostProcessor&)> set;
    };
    // X, Y and Z decimals: each count reaches a number or its negative.
    const auto decimals = [](int x, int y, int z, int a) {
        // The returned function captures the counts by value, since it runs after decimals has
        // returned. It reads the shipped axis words and passes them in again, because
        // SetAxisFormat takes them together with the count. Feed rates get the count of Z.
        return [=](PostProcessor& pp) {
            const int counts[4] = {x, y, z, a};
            const std::string starts[4] = {pp.GetXValueStartCommand(), pp.GetYValueStartCommand(),
                                           pp.GetZValueStartCommand(), pp.GetAValueStartCommand()};
            const std::string ends[4] = {pp.GetXValueEndCommand(), pp.GetYValueEndCommand(),
                                         pp.GetZValueEndCommand(), pp.GetAValueEndCommand()};
            for (int axis = 0; axis < 4; ++axis)
                pp.SetAxisFormat(axis, starts[axis], ends[axis], 1, counts[axis], 1.0);
            pp.SetFeedrateSettings(true, false, pp.GetFeedrateStartCommand(), pp.GetFeedrateEndCommand(), 1, z,
                                   1.0, pp.GetFeedratePlacement(), 0, 1);
        };
    };
    // Between them the decimals variants put each count from 0 to 10 on some axis. Count 7 occurs
    // only on A, which gets the numbers through the rotary moves.
    const Variant variants[] = {
        {"as_shipped", [](PostProcessor&) {}},
        {"decimals_0_1_2_3", decimals(0, 1, 2, 3)},
        {"decimals_4_5_6_7", decimals(4, 5, 6, 7)},
        {"decimals_8_9_10_0", decimals(8, 9, 10, 0)},
        {"decimals_10_3_1_9", decimals(10, 3, 1, 9)},
        {"inch",
         [](PostProcessor& pp) {
             // The shipped options are read back and passed in unchanged; only the two units at
             // the end become 1.
             pp.SetCoordinateOptions(pp.GetCoordinatesWriteOnlyIfChanged(), pp.GetSignAlways(),
                                     pp.GetSkipTrailingZeros(), pp.GetOrder(), 1, 1);
         }},
        {"sign_skip_comma_width",
         [](PostProcessor& pp) {
             pp.SetCoordinateOptions(false, true, true, pp.GetOrder(), pp.GetUnit(), pp.GetAngleUnit());
             pp.SetGeneral(false, 1, "nc", 10, 0, 0, 0, ',');
             // Z combines a width of 12, four decimals and the factor -2.5, so sign, width and
             // skipped zeros meet in one word. X keeps the factor 1.0 for comparison.
             pp.SetAxisFormat(Axis_Z, pp.GetZValueStartCommand(), pp.GetZValueEndCommand(), 12, 4, -2.5);
             pp.SetAxisFormat(Axis_X, pp.GetXValueStartCommand(), pp.GetXValueEndCommand(), 9, 2, 1.0);
         }},
    };
    const fs::path drivers = kxtest::DataFile("../../drivers");
    // Counts the drivers found, so that a folder without any .ppr file fails at the end and does
    // not pass for lack of work.
    int shipped = 0;
    for (const auto& entry : fs::directory_iterator(drivers)) {
        if (entry.path().extension() != ".ppr")
            continue;
        ++shipped;
        File_PostProcessor file(entry.path().string(), new PostProcessor());
        ASSERT_LE(file.Read(nullptr), kx::ToolFile_ReadNewer) << entry.path();
        // read refers to the tool that file hands out, so file has to stay in scope until the last
        // CopyFrom below.
        const auto& read = static_cast<const PostProcessor&>(*file.GetTool());
        // All variants of a driver and its gentle finish go into this one folder, which is
        // compared once at the end. A variant's name is therefore also a golden file name and has
        // to be unique.
        kxtest::TempDir dir;
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.name);
            NCTestBench bench;
            // Each variant starts from the driver as it was read, so the changes of one variant do
            // not add to those of the next.
            bench.pp.CopyFrom(read);
            variant.set(bench.pp);
            // Each number in X, Y and Z of a feed move and then in X, Z and
            // A of a rotary one, at feed rates from it too.
            HandToolpath& path = bench.NewToolpath().Move(0, 0, 5, kMoveRapid);
            for (const double v : AwkwardNumbers()) {
                // The factor is 1 plus the size of the number's fraction, so it stays between 1
                // and 2 however large the number is: 2.675 gives 1.675 and -3.125 gives 1.125.
                path.Move(v, -v, v, 0, static_cast<float>(1.0 + std::fabs(std::fmod(v, 1.0))));
                path.Move(-v, v, v, kMoveRotary);
            }
            path.Move(0, 0, 5, kMoveRapid);
            std::vector<NCJobOperation> ops{bench.Operation("Numbers", bench.NewCutter(1), path)};
            File_NCProgram writer((dir / (std::string(variant.name) + ".nc")).string(), false, false);
            ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kWritten);
        }
        // The golden folder takes the driver's file name without its extension and with
        // underscores for spaces, so renaming a driver also means renaming its folder.
        std::string name = entry.path().stem().string();
        std::replace(name.begin(), name.end(), ' ', '_');
        // A gentle finish whose neighbours often print alike, so that many
        // movements are left out as continuations of the ones beside them.
        NCTestBench bench;
        bench.pp.CopyFrom(read);
        HandToolpath& path = bench.NewToolpath();
        // Z stays within 0.024 of 3 while X advances by 0.1, so with two or three decimals many
        // neighbours print the same Z. The phase y makes the rows differ from one another.
        for (int row = 0; row < 6; ++row) {
            path.Move(0, row * 0.25, 5, kMoveRapid);
            for (int i = 0; i <= 400; ++i) {
                const double x = i * 0.1, y = row * 0.25;
                path.Move(x, y, 3.0 + 0.02 * std::sin(x / 3.0 + y) + 0.004 * std::cos(x * 2.1));
            }
            path.Move(40, row * 0.25, 5, kMoveRapid);
        }
        std::vector<NCJobOperation> ops{bench.Operation("Finish", bench.NewCutter(1), path)};
        File_NCProgram writer((dir / "gentle_finish.nc").string(), false, false);
        ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kWritten);
        CompareWithGolden(dir.path(), "shipped_" + name);
    }
    EXPECT_GT(shipped, 0);
}

// Words of one rapid and one rotary movement in every coordinate order.
TEST(NCProgramWriter, AxisOrders)
{
    // The row is the order number; the first column is the plain move and the second the rotary
    // one. The plain orders repeat every six rows, and the groups of six differ in where A goes.
    // Rotary moves have no Y word.
    const char* expected[24][2] = {
        {"XYZ", "XZA"}, {"XZY", "XZA"}, {"YXZ", "XZA"}, {"YZX", "ZXA"}, {"ZXY", "ZXA"}, {"ZYX", "ZXA"},
        {"XYZ", "AXZ"}, {"XZY", "AXZ"}, {"YXZ", "AXZ"}, {"YZX", "AZX"}, {"ZXY", "AZX"}, {"ZYX", "AZX"},
        {"XYZ", "XAZ"}, {"XZY", "XAZ"}, {"YXZ", "AXZ"}, {"YZX", "AZX"}, {"ZXY", "ZAX"}, {"ZYX", "ZAX"},
        {"XYZ", "XAZ"}, {"XZY", "XZA"}, {"YXZ", "XAZ"}, {"YZX", "ZAX"}, {"ZXY", "ZXA"}, {"ZYX", "ZAX"},
    };
    // The orders -1 and 24 lie just outside the table on either side and have to behave like order
    // 0.
    for (int order = -1; order < 25; ++order) {
        SCOPED_TRACE(order);
        NCTestBench bench;
        PlainDialect(bench.pp);
        bench.pp.ClearStartCommands();
        bench.pp.ClearEndCommands();
        // From here on, all other words are switched off or emptied and the decimals set to 0, so
        // the file consists of two lines of bare axis words.
        bench.pp.SetRapidMovement(0, "", false);
        bench.pp.SetMovementCommands("", "", false);
        bench.pp.SetFeedrateSettings(false, true, "", "", 1, 0, 1.0, 2, 0, 1);
        bench.pp.SetSpindlespeedSettings(false, "", "", 1, 0, 1.0, 0);
        bench.pp.SetToolChange(2, "", false, "", false, "", false, "", false, "", false, "", "");
        for (int axis = 0; axis < 4; ++axis)
            bench.pp.SetAxisFormat(axis, std::string(1, "XYZA"[axis]), "", 1, 0, 1.0);
        bench.pp.SetCoordinateOptions(false, false, false, order, 0, 0);
        HandToolpath& path = bench.NewToolpath().Move(1, 2, 3, kMoveRapid).Move(4, 5, 6, kMoveRotary);
        std::vector<NCJobOperation> ops{bench.Operation("o", bench.NewCutter(1), path)};
        kxtest::TempDir dir;
        File_NCProgram writer((dir / "o.nc").string(), true, false);
        ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), 0);
        const int row = order < 0 || order > 23 ? 0 : order;
        // Y and A both take the second coordinate, as a rotary move keeps its angle there. Order 0
        // gives X1Y2Z3 for the rapid move and X4Z6A5 for the rotary one.
        const auto words = [](const char* letters, int x, int y, int z) {
            std::string line;
            for (const char* l = letters; *l; ++l)
                line += std::string(1, *l) + std::to_string(*l == 'X' ? x : *l == 'Z' ? z : y);
            return line;
        };
        EXPECT_EQ(kxtest::ReadFileBytes(dir / "o.nc"),
                  words(expected[row][0], 1, 2, 3) + "\n" + words(expected[row][1], 4, 5, 6) + "\n");
    }
}

TEST(NCProgramWriter, LineEndsAreThePostprocessorsBytes)
{
    // The first zero ends the list, so 13, 0, 10, 0 gives a lone CR and the 10 is not reached. A
    // code above 255 keeps its low byte: 0x17D comes out as 0x7D.
    const struct {
        int codes[4];
        const char* end;
    } cases[] = {{{13, 10, 0, 0}, "\r\n"}, {{10, 0, 0, 0}, "\n"}, {{13, 0, 10, 0}, "\r"}, {{0x1E, 0x17D, 0, 0}, "\x1E\x7D"}};
    for (const auto& c : cases) {
        NCTestBench bench;
        PlainDialect(bench.pp);
        bench.pp.SetGeneral(false, 1, "nc", c.codes[0], c.codes[1], c.codes[2], c.codes[3], '.');
        bench.pp.SetSpindlespeedSettings(false, "", "", 1, 0, 1.0, 0);
        std::vector<NCJobOperation> ops{bench.Operation("o", bench.NewCutter(3), bench.NewToolpath().Move(1, 2, 3, kMoveRapid))};
        kxtest::TempDir dir;
        File_NCProgram writer((dir / "o.nc").string(), true, false);
        ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), 0);
        const std::string e = c.end;
        EXPECT_EQ(kxtest::ReadFileBytes(dir / "o.nc"),
                  "(start)" + e + "G90" + e + "T3 M6" + e + "G0 X1.000 Y2.000 Z3.000" + e + "M5" + e + "M30" + e);
    }
}

TEST(NCProgramWriter, ToolNumberChecksComeBeforeAnyFile)
{
    NCTestBench bench;
    PlainDialect(bench.pp);
    // With four tools, number 5 is out of range and gives 134. Two different cutters that share
    // number 1 give 133, while the same cutter used twice is no conflict.
    bench.machine.SetNumberOfTools(4);
    HandToolpath& path = StandardPath(bench);
    Cutter& one = bench.NewCutter(1, "one");
    Cutter& alsoOne = bench.NewCutter(1, "also one");
    Cutter& five = bench.NewCutter(5, "five");
    auto op = [&](const char* name, Cutter& c, bool visible = true) {
        NCJobOperation o = bench.Operation(name, c, path);
        // The address of the name stands in for an operation, so that a case can tell which one
        // was reported. This works only as long as Write passes the pointer on without following
        // it.
        o.operation = reinterpret_cast<Operation_Base*>(const_cast<char*>(name));
        o.visible = visible;
        return o;
    };
    struct Case {
        std::vector<NCJobOperation> ops;
        bool chain;
        int result;
        const char* first;
        const char* second;
    };
    // The checks below compare addresses and not text, so the cases and their expected results
    // have to use these same pointers.
    const char* a = "a";
    const char* b = "b";
    const char* c = "c";
    // Outside chain mode a is compared with all later operations before b is looked at. With tools
    // 1, 5 and 1 the result is therefore 133 for a and c, although b is out of range; with 5, 1
    // and 1 it is 134 for a.
    const Case cases[] = {
        {{op(a, one), op(b, one), op(c, alsoOne)}, false, 133, a, c},
        {{op(a, one), op(b, five)}, false, 134, b, nullptr},
        // A hidden operation takes no part outside chain mode.
        {{op(a, one), op(b, alsoOne, false), op(c, one)}, false, 0, nullptr, nullptr},
        // Each operation is checked whole before the next.
        {{op(a, five), op(b, one), op(c, alsoOne)}, false, 134, a, nullptr},
        {{op(a, one), op(b, five), op(c, alsoOne)}, false, 133, a, c},
        // Chain mode checks the number first, and hidden operations too.
        {{op(a, five), op(b, one), op(c, alsoOne)}, true, 134, a, nullptr},
        {{op(a, one), op(b, alsoOne, false)}, true, 133, a, b},
    };
    for (const Case& k : cases) {
        kxtest::TempDir dir;
        File_NCProgram writer((dir / "job.nc").string(), false, false);
        // The member is static, so without a reset the operation reported in one case would still
        // be there in the next. A new writer has to start from null.
        EXPECT_EQ(File_NCProgram::s_FirstCheckOperation, nullptr);
        EXPECT_EQ(writer.Write(k.ops, bench.machine, k.chain, nullptr), k.result);
        EXPECT_EQ(reinterpret_cast<const char*>(File_NCProgram::s_FirstCheckOperation), k.first);
        EXPECT_EQ(reinterpret_cast<const char*>(File_NCProgram::s_SecondCheckOperation), k.second);
        if (k.result != 0) {
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
    }
    // Without tool change commands the numbers do not matter.
    bench.pp.SetToolChange(1, "", false, "", false, "", false, "", false, "", false, "", "M0");
    kxtest::TempDir dir;
    File_NCProgram writer((dir / "job.nc").string(), false, false);
    // The same operations gave 133 above while the dialect still had its tool change commands.
    EXPECT_EQ(writer.Write(cases[0].ops, bench.machine, false, nullptr), 0);
}

TEST(NCProgramWriter, OutputThatCannotBeOpened)
{
    NCTestBench bench;
    PlainDialect(bench.pp);
    std::vector<NCJobOperation> ops{bench.Operation("o", bench.NewCutter(1), StandardPath(bench))};
    kxtest::TempDir dir;
    // The three blocks share the list, so the count of 1 at the end stands for job#1_o.nc alone
    // and shows that none of the failed outputs was listed.
    NCProgramList list(nullptr);
    {
        File_NCProgram writer((dir / "missing" / "job.nc").string(), false, false);
        writer.SetProgramList(&list);
        EXPECT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kFileError);
    }
    {
        File_NCProgram writer((dir / "job.nc").string(), false, true);
        writer.SetProgramList(&list);
        writer.SetOutputDevice({"/dev/kx-no-such-port", "", {}});
        EXPECT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kDeviceError);
        // The user learns which device failed and why.
        EXPECT_EQ(writer.GetFailedDevice(), "/dev/kx-no-such-port");
        EXPECT_EQ(writer.GetDeviceFailure(), std::strerror(ENOENT));
    }
    {
        // A later file of a job fails to open: the earlier one stays.
        bench.pp.SetToolChange(2, "", false, "", false, "", false, "", false, "", false, "", "");
        ops.push_back(bench.Operation("p", bench.NewCutter(2), StandardPath(bench)));
        // A directory of that name makes opening the second file fail on any system, whatever
        // rights the test runs with.
        fs::create_directory(dir / "job#2_p.nc"); // a folder where the file would go
        File_NCProgram writer((dir / "job.nc").string(), false, false);
        writer.SetProgramList(&list);
        EXPECT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kFileError);
        EXPECT_TRUE(fs::is_regular_file(dir / "job#1_o.nc"));
    }
    EXPECT_EQ(list.GetCount(), 1);
    // The device run sends nothing to its file path, and the last run uses only numbered names, so
    // job.nc itself must not appear.
    EXPECT_FALSE(fs::exists(dir / "job.nc"));
}

// Operation names become pieces of file names: what a file name cannot hold
// is replaced, and every file stays in the chosen folder.
TEST(NCProgramWriter, OperationNamesMakeFileNamesInTheChosenFolder)
{
    struct Case {
        const char* name;
        const char* piece;
    };
    // Slashes, backslashes, colons and control characters each become one underscore; dots, spaces
    // and UTF-8 letters stay. The last literal is split before the 6, because 6 is a hexadecimal
    // digit and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"a/b", "a_b"},
        {"/../../x", "_.._.._x"},
        {"c:\\d", "c__d"},
        {"line\nbreak\tand\x7f", "line_break_and_"},
        {"Fr\xC3\xA4sen \xC3\x98" "6 ..", "Fr\xC3\xA4sen \xC3\x98" "6 .."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NCTestBench bench;
        PlainDialect(bench.pp);
        // A new program for each cutter, named after its operations.
        bench.pp.SetToolChange(2, "", false, "", false, "", false, "", false, "", false, "", "");
        std::vector<NCJobOperation> ops{bench.Operation("first", bench.NewCutter(1), StandardPath(bench)),
                                        bench.Operation(c.name, bench.NewCutter(2), StandardPath(bench))};
        // The chosen folder lies two levels below outer, so a name that climbed up with ../..
        // would still land where the recursive walk finds it.
        kxtest::TempDir outer;
        const fs::path dir = outer / "a" / "b";
        fs::create_directories(dir);
        File_NCProgram writer((dir / "job.nc").string(), false, false);
        ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kWritten);
        std::set<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(outer.path()))
            if (!entry.is_directory())
                written.insert(fs::relative(entry.path(), outer.path()).string());
        EXPECT_EQ(written, (std::set<std::string>{"a/b/job#1_first.nc", std::string("a/b/job#2_") + c.piece + ".nc"}));
    }
}

TEST(NCProgramWriter, AReadOnlyProgramIsNotReplaced)
{
    // It has to exist before Write runs, so that the message is recorded and can be checked below.
    kxtest::ScriptedUserInterface ui;
    NCTestBench bench;
    PlainDialect(bench.pp);
    std::vector<NCJobOperation> ops{bench.Operation("o", bench.NewCutter(1), StandardPath(bench))};
    kxtest::TempDir dir;
    const fs::path path = dir / "job.nc";
    kxtest::WriteFileBytes(path, "the machine's program\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    File_NCProgram writer(path.string(), false, false);
    EXPECT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kFileError);
    EXPECT_EQ(kxtest::ReadFileBytes(path), "the machine's program\n");
    // ASSERT is needed here, since the next lines read the first message.
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(path.string()), std::string::npos);
    EXPECT_NE(ui.shown()[0].text.find("read-only"), std::string::npos);
}

TEST(NCProgramWriter, AMaximumFileSizeOfZeroSetsNoLimit)
{
    NCTestBench bench;
    PlainDialect(bench.pp);
    // The limit is switched on but is 0. Taken literally, that would be exceeded by the first line
    // and split the job again and again. The changing Y below keeps the points from being left out
    // as one straight run.
    bench.pp.SetGeneral(true, 0, "nc", 10, 0, 0, 0, '.');
    HandToolpath& path = bench.NewToolpath();
    for (int i = 0; i < 1000; ++i)
        path.Move(i, i % 2, -1);
    std::vector<NCJobOperation> ops{bench.Operation("only", bench.NewCutter(1), path)};
    kxtest::TempDir dir;
    NCProgramList list(nullptr);
    File_NCProgram writer((dir / "job.nc").string(), false, false);
    writer.SetProgramList(&list);
    ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(NCProgramWriter, LineNumbersGoOnPastTheIntRange)
{
    NCTestBench bench;
    PlainDialect(bench.pp);
    // Numbers start at 2147483600 and go up by 20. The third is 2147483640, the last one below the
    // int limit of 2147483647, and the fourth is 2147483660. A 32-bit counter would wrap to a
    // negative number there, which the search for N- would find.
    bench.pp.SetLineNumbering(true, 1, "N", " ", 2147483600, 20);
    std::vector<NCJobOperation> ops{bench.Operation("o", bench.NewCutter(1), StandardPath(bench))};
    kxtest::TempDir dir;
    File_NCProgram writer((dir / "job.nc").string(), false, false);
    ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), 0);
    const std::string text = kxtest::ReadFileBytes(dir / "job.nc");
    EXPECT_NE(text.find("N2147483640 "), std::string::npos) << text;
    EXPECT_NE(text.find("N2147483660 "), std::string::npos) << text;
    EXPECT_EQ(text.find("N-"), std::string::npos) << text;
}

TEST(NCProgramWriter, AStepTextEndsAtAZeroCharacter)
{
    OperationStep step;
    // The explicit lengths 7 and 4 keep the zero character and what follows it in the strings.
    // Without them the constructor itself would stop at the zero, and the test would show nothing
    // about MakeJobStep.
    step.UserDefined = std::string("M08\0M30", 7);
    step.UserDefined2 = std::string("\0G28", 4);
    const NCJobStep job = File_NCProgram::MakeJobStep(step);
    EXPECT_EQ(job.userDefined, "M08");
    EXPECT_EQ(job.userDefined2, "");
}

TEST(NCProgramWriter, CancelDeletesOrKeepsTheCurrentFile)
{
    for (const bool sizeLimit : {false, true}) {
        SCOPED_TRACE(sizeLimit);
        NCTestBench bench;
        PlainDialect(bench.pp);
        // Only the switch differs between the two rounds. The limit of 1000 is not reached, since
        // each operation still makes a single file.
        bench.pp.SetGeneral(sizeLimit, 1000, "nc", 10, 0, 0, 0, '.');
        bench.pp.SetToolChange(2, "", false, "", false, "", false, "", false, "", false, "", "");
        HandToolpath& path = bench.NewToolpath();
        for (int i = 0; i < 2000; ++i)
            path.Move(i, i % 2, -1);
        std::vector<NCJobOperation> ops{bench.Operation("first", bench.NewCutter(1), path),
                                        bench.Operation("second", bench.NewCutter(2), path)};
        kxtest::TempDir dir;
        // An older program of the name the cancelled file would have.
        kxtest::WriteFileBytes(dir / "job#2_second.nc", "old program\n");
        NCProgramList list(nullptr);
        File_NCProgram writer((dir / "job.nc").string(), false, false);
        writer.SetProgramList(&list);
        RecordingObserver observer;
        observer.cancelAfter = 60; // about 60 % in: within the second operation
        ASSERT_EQ(writer.Write(ops, bench.machine, false, &observer), File_NCProgram::kCancelled);
        EXPECT_TRUE(fs::exists(dir / "job#1_first.nc"));
        // The first program is complete and listed in both rounds. The broken-off second one is
        // listed only with a size limit.
        ASSERT_EQ(list.GetCount(), sizeLimit ? 2 : 1);
        EXPECT_FALSE(list.GetAt(0)->GetFlag());
        if (sizeLimit) {
            EXPECT_TRUE(list.GetAt(1)->GetFlag()) << "listed as incomplete";
            const std::string kept = kxtest::ReadFileBytes(dir / "job#2_second.nc");
            // rfind from position 0 tests whether the text starts with the start command, which
            // also shows that the older program was replaced. M30 belongs to the end commands, and
            // a program that was broken off must not have them.
            EXPECT_EQ(kept.rfind("(start)\n", 0), 0u);
            EXPECT_EQ(kept.find("M30"), std::string::npos);
        } else {
            // The cancelled program never replaces the older one.
            EXPECT_EQ(kxtest::ReadFileBytes(dir / "job#2_second.nc"), "old program\n");
        }
    }
}

TEST(NCProgramWriter, ANumberThatDoesNotFitEndsTheJob)
{
    // 1e300 is finite but would need more than 300 digits, while infinity and NaN have no digits
    // at all. All three have to end the job with the same result.
    const double bad[] = {1e300, std::numeric_limits<double>::infinity(), std::nan("")};
    for (const double value : bad) {
        SCOPED_TRACE(value);
        NCTestBench bench;
        PlainDialect(bench.pp);
        // The bad value comes after a valid move, so the job fails midway and still has to leave
        // the folder empty.
        HandToolpath& path = bench.NewToolpath().Move(0, 0, 5, kMoveRapid).Move(value, 0, -1).Move(0, 0, 5);
        std::vector<NCJobOperation> ops{bench.Operation("Wild", bench.NewCutter(1), path)};
        kxtest::TempDir dir;
        kxtest::ScriptedUserInterface ui;
        NCProgramList list(nullptr);
        File_NCProgram writer((dir / "job.nc").string(), false, false);
        writer.SetProgramList(&list);
        EXPECT_EQ(writer.Write(ops, bench.machine, false, nullptr), File_NCProgram::kNumberNotWritten);
        EXPECT_TRUE(fs::is_empty(dir.path()));
        EXPECT_EQ(list.GetCount(), 0);
        ASSERT_EQ(ui.shown().size(), 1u);
        // The message has to name the operation, so that the user can find the toolpath with the
        // bad number.
        EXPECT_NE(ui.shown()[0].text.find("Wild"), std::string::npos);
    }
}

} // namespace
} // namespace kx
