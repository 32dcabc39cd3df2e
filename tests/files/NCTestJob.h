#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/Toolpath23D_Base.h"
#include "common/ProgressObserver.h"
#include "files/File_NCProgram.h"
#include "model/Cutter.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"

namespace kxtest {

// A movement list filled by hand.
class HandToolpath : public kx::Toolpath23D_Base {
public:
    kx::Operation_Base* GetOperation() const override { return nullptr; }
    HandToolpath& Move(double x, double y, double z, int type = 0, float feedFactor = 1.0f)
    {
        kx::CUTTERMOVEMENT m{};
        m.x = x;
        m.y = y;
        m.z = z;
        m.moveType = type;
        m.feedFactor = feedFactor;
        m.layer = 0xFFFF;
        AppendMovementCopies(&m, 1);
        return *this;
    }
};

// Records what the writer reports and cancels on request.
class RecordingObserver : public kx::Observer_NoProgress {
public:
    bool SetProgress(int percent) override
    {
        repeats = !percents.empty() && percents.back() == percent ? repeats + 1 : 0;
        percents.push_back(percent);
        ++calls;
        if (cancelAfterRepeats > 0 && repeats >= cancelAfterRepeats)
            return false;
        return cancelAfter < 0 || calls <= cancelAfter;
    }
    void Begin(int kind, bool) override { begun.push_back(kind); }
    void End() override { ++ended; }
    void SetMessage(int kind, std::string_view text1, std::string_view) override
    {
        messages.push_back(std::to_string(kind) + ":" + std::string(text1));
    }
    int cancelAfter = -1; // the call after this many says cancel
    int cancelAfterRepeats = 0; // cancel when the same percentage came this many times more
    int repeats = 0;
    int calls = 0;
    int ended = 0;
    std::vector<int> percents;
    std::vector<int> begun;
    std::vector<std::string> messages;
};

// The dialect most cases start from: LF line ends, G0 and G1, three
// decimals, the feed after the movement when it changed, the spindle speed on
// a line of its own, tool change T<n> M6.
inline void PlainDialect(kx::PostProcessor& pp)
{
    pp.ClearStartCommands();
    pp.ClearEndCommands();
    pp.AddStartCommand("(start)");
    pp.AddStartCommand("G90");
    pp.AddEndCommand("M5");
    pp.AddEndCommand("M30");
    pp.SetGeneral(false, 1, "nc", 10, 0, 0, 0, '.');
    pp.SetLineNumbering(false, 1, "N", " ", 10, 10);
    pp.SetMovementCommands("G1", "", false);
    pp.SetRapidMovement(0, "G0", false);
    const char* names[4] = {" X", " Y", " Z", " A"};
    for (int axis = 0; axis < 4; ++axis)
        pp.SetAxisFormat(axis, names[axis], "", 1, 3, 1.0);
    pp.SetCoordinateOptions(false, false, false, 0, 0, 0);
    pp.SetFeedrateSettings(true, true, " F", "", 1, 0, 1.0, 2, 0, 1);
    pp.SetSpindlespeedSettings(true, "S", " M3", 1, 0, 1.0, 0);
    pp.SetToolChange(0, "T", true, " M6", false, "", true, "", false, "", false, "", "M0");
}

// A machine, its postprocessor, cutters and toolpaths that outlive the job.
struct NCTestBench {
    NCTestBench()
    {
        machine.SetPostProcessor(&pp);
        machine.SetFeedrates(10.0, 1000.0, 5000.0);
        machine.SetNumberOfTools(10);
    }
    kx::Cutter& NewCutter(int number, const std::string& name = "cutter")
    {
        cutters.push_back(std::make_unique<kx::Cutter>());
        cutters.back()->SetName(name);
        cutters.back()->SetNumberInMachine(number);
        return *cutters.back();
    }
    HandToolpath& NewToolpath()
    {
        toolpaths.push_back(std::make_unique<HandToolpath>());
        return *toolpaths.back();
    }
    kx::NCJobOperation Operation(const std::string& name, const kx::Cutter& cutter, const HandToolpath& path)
    {
        kx::NCJobOperation op;
        op.name = name;
        op.cutter = &cutter;
        op.machine = &machine;
        op.toolpath = &path;
        op.feedrate = 600.0;
        op.spindlespeed = 18000;
        op.freeMovementHeight = 20.0;
        return op;
    }

    kx::PostProcessor pp;
    kx::MillingMachine machine;
    std::deque<std::unique_ptr<kx::Cutter>> cutters;
    std::deque<std::unique_ptr<HandToolpath>> toolpaths;
};

} // namespace kxtest
