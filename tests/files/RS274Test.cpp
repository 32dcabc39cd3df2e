// Every program the shipped G-code postprocessor writes runs through
// LinuxCNC's stand-alone interpreter, and the positions it reports are the
// movements that were written.
#include <array>
#include <cmath>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "NCTestJob.h"
#include "Rs274Check.h"
#include "files/File_NCProgram.h"
#include "model/Library_PostProcessor.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::HandToolpath;
using kxtest::NCTestBench;
using kxtest::ExpectSamePath;
using kxtest::InterpretedPositions;
using kxtest::Position;

// What the machine reaches when one movement or step of the job runs: a
// position, starting from the interpreter's origin.
class ExpectedPath {
public:
    // Turns one movement into a machine position by adding the operation's offsets. For a rotary
    // movement m.y is an angle: it goes to A and leaves Y where it was. With y = 45, an A offset
    // of 10 and no unwrap, A becomes 55.
    void Movement(const NCJobOperation& op, const CUTTERMOVEMENT& m, double unwrap)
    {
        at_[0] = m.x + op.ncOffsetX;
        at_[2] = m.z + op.ncOffsetZ;
        if (m.moveType & kMoveRotary)
            at_[3] = m.y + op.ncOffsetA + unwrap;
        else
            at_[1] = m.y + op.ncOffsetY;
        points.push_back(at_);
    }
    // The step's values are absolute and get no offset. Every flag that is set gives a point of
    // its own, as the axes move one after the other.
    void Step(const NCJobStep& step)
    {
        // The order of this table is the order of the moves: Z, Y, X, then A. Flags 1 | 2 | 4 give
        // three points with Z first; flag 8 gives one point that changes the angle alone.
        const std::pair<int, double> moves[] = {{2, step.zMovement}, {1, step.yMovement}, {0, step.xMovement},
                                                {3, step.angle}};
        const int flags[] = {1, 2, 4, 8};
        for (int k = 0; k < 4; ++k)
            if (step.flags & flags[k]) {
                at_[moves[k].first] = moves[k].second;
                points.push_back(at_);
            }
    }
    // Operations must be passed in the order in which they are written, because the position
    // reached by one is where the next begins.
    void Operation(const NCJobOperation& op)
    {
        Step(op.preStep);
        double unwrap = 0.0;
        for (std::int64_t i = 0; i < op.toolpath->GetMovementCount(); ++i) {
            const CUTTERMOVEMENT& m = op.toolpath->GetMovement(i);
            if (op.fullCircleRotary && i > 0) {
                const double before = op.toolpath->GetMovement(i - 1).y;
                // In a full-circle path 360 followed by 0 is the same angle at the start of a new
                // turn. With the A offset of 10 used below, the first turn runs from 10 to 370,
                // the second from 370 to 730, and the closing move stays at 730. Comparing exactly
                // works because the angles are whole numbers.
                if (before == 360.0 && m.y == 0.0)
                    unwrap += 360.0;
            }
            Movement(op, m, unwrap);
        }
        Step(op.postStep);
    }
    std::vector<Position> points;

private:
    // In the order x, y, z, a. An axis that a move does not name keeps its last value here.
    Position at_{0, 0, 0, 0};
};

// A named job: build creates cutters and toolpaths on the bench and fills the list of operations
// to write.
struct Rs274Case {
    const char* name;
    std::function<void(NCTestBench&, std::vector<NCJobOperation>&)> build;
};

// Two points for each of 41 columns, 0.75 apart: Y is 0 or 12 in turn, then 6. The depth falls in
// steps of 0.125 to 0.5 below the given depth and starts again every five columns, so Z changes
// along the way too.
HandToolpath& Zigzag(NCTestBench& b, double depth)
{
    HandToolpath& path = b.NewToolpath().Move(0, 0, 10, kMoveRapid).Move(0, 0, 2, kMoveRapid);
    for (int i = 0; i <= 40; ++i) {
        // Straight runs whose inner points are dropped, and turns.
        path.Move(i * 0.75, (i % 2) * 12.0, depth - (i % 5) * 0.125);
        path.Move(i * 0.75, 6.0, depth - (i % 5) * 0.125);
    }
    path.Move(30, 0, depth).Move(30, 0, 10, kMoveRapid);
    return path;
}

const Rs274Case kCases[] = {
    {"one operation with offsets",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops) {
         // The offsets differ per axis and in sign: the point (0.75, 12, -1.125) must come out as
         // (13.25, 8.75, -1).
         NCJobOperation op = b.Operation("Rough", b.NewCutter(1), Zigzag(b, -1.0));
         op.ncOffsetX = 12.5;
         op.ncOffsetY = -3.25;
         op.ncOffsetZ = 0.125;
         ops.push_back(op);
     }},
    {"tool change, steps and slow plunges",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops) {
         NCJobOperation a = b.Operation("Rough", b.NewCutter(1), Zigzag(b, -1.0));
         a.plungeRate = 30.0;
         a.preStep = {"(approach)", 1, 25.0, 0.0, 0.0, 0.0, ""};
         a.postStep = {"", 1 | 2 | 4, 40.0, 5.0, -5.0, 0.0, "(park)"};
         // Cutters 1 and 3 are the two tools in the table that the test writes for the
         // interpreter.
         NCJobOperation c = b.Operation("Finish", b.NewCutter(3), Zigzag(b, -2.0));
         c.feedrate = 1500.0;
         c.spindlespeed = 24000;
         c.preStep = {"", 1, 30.0, 0.0, 0.0, 0.0, ""};
         ops = {a, c};
     }},
    {"rotary, counting through whole turns",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops) {
         // Each turn has nine points from 0 to 360 degrees. X runs from 0 to 2 in the first turn
         // and from 2 to 4 in the second, so between turns X stays and the angle jumps from 360 to
         // 0.
         HandToolpath& path = b.NewToolpath().Move(0, 0, 30, kMoveRapid | kMoveRotary);
         for (int turn = 0; turn < 2; ++turn)
             for (int angle = 0; angle <= 360; angle += 45)
                 path.Move(turn * 2.0 + angle / 180.0, angle, 24.0 - turn, kMoveRotary);
         path.Move(4, 0, 30, kMoveRapid | kMoveRotary);
         NCJobOperation op = b.Operation("Around", b.NewCutter(1), path);
         op.fullCircleRotary = true;
         op.strategy = 1;
         op.direction = 2;
         op.ncOffsetA = 10.0;
         op.preStep = {"", 8, 0.0, 0.0, 0.0, 90.0, ""};
         ops.push_back(op);
     }},
    {"one program per tilt, each loads its tool",
     [](NCTestBench& b, std::vector<NCJobOperation>& ops) {
         NCJobOperation a = b.Operation("Upright", b.NewCutter(1), Zigzag(b, -1.0));
         a.uses5thAxis = true;
         NCJobOperation c = b.Operation("Tilted", b.NewCutter(3), Zigzag(b, -0.5));
         c.uses5thAxis = true;
         c.tiltAngle = 30.0;
         ops = {a, c};
     }},
};

TEST(RS274, ShippedPostprocessorProgramsRunAsWritten)
{
    Library_PostProcessor postProcessors(kxtest::DataFile("../../drivers").string(), "nameless postprocessor");
    ASSERT_FALSE(postProcessors.Load());
    // The cast leaves a null pointer null, so the next check catches a missing name.
    auto* shipped = static_cast<PostProcessor*>(postProcessors.FindByName("Generic G-code (mm)"));
    ASSERT_NE(shipped, nullptr);

    for (const Rs274Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NCTestBench bench;
        bench.machine.SetPostProcessor(shipped);
        bench.machine.SetRotationAxis(true, 50.0);
        std::vector<NCJobOperation> ops;
        c.build(bench, ops);
        kxtest::TempDir dir;
        kxtest::WriteFileBytes(dir / "tools.tbl", "T1 P1 D6.0 Z0 ;flat\nT3 P3 D3.0 Z0 ;ball\n");
        // The programs get a folder of their own: the tool table lies beside it, and the loop
        // below takes every file in the folder for a program.
        fs::create_directory(dir / "nc");
        File_NCProgram writer((dir / "nc" / "job.nc").string(), true, false);
        ASSERT_EQ(writer.Write(ops, bench.machine, false, nullptr), 0);

        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir / "nc"))
            files.push_back(entry.path());
        // A directory is listed in no particular order. Sorting by name puts the programs in the
        // order of the operations, which the single expected path relies on.
        std::sort(files.begin(), files.end());
        std::vector<Position> interpreted;
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.filename().string());
            const auto run = kxtest::RunRs274((dir / "tools.tbl").string(), file.string());
            ASSERT_EQ(run.exitCode, 0) << run.output << "\n--- program:\n" << kxtest::ReadFileBytes(file);
            // Every program loads its tool before it cuts.
            const std::string output = run.output;
            const std::size_t change = output.find("CHANGE_TOOL(");
            const std::size_t feed = output.find("STRAIGHT_FEED(");
            ASSERT_NE(change, std::string::npos);
            // A program without feed moves passes too: feed is then npos, the largest std::size_t.
            EXPECT_LT(change, feed);
            const auto positions = InterpretedPositions(output);
            // The positions of several programs are joined into one path, as ExpectedPath also
            // runs on from one operation to the next.
            interpreted.insert(interpreted.end(), positions.begin(), positions.end());
        }
        ExpectedPath expected;
        for (const NCJobOperation& op : ops)
            expected.Operation(op);
        ExpectSamePath(interpreted, expected.points);
    }
}

} // namespace
} // namespace kx
