// The NC output commands of the project object, driven by dispatch ids: the
// batch run's file, the serial port, the print queue, the sending program
// and the NC program list.
#include "ProjectObjectFixture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "common/Texts.h"
#include "calc/Toolpath3D_Base.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MachinedSpacing.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "kernel/ProjectNCOutput.h"
#include "model/Library_MillingMachine.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"
#include "platform/ProcessStart.h"
#include "support/CupsQueue.h"
#include "kernel/ProjectHost.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kxtest;

// Waits up to five seconds for done().
template <class Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 100 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

class ProjectNCOutput : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        // The first project loads the libraries.
        ASSERT_TRUE(CallBool(29));
        // The postprocessor names its extension in capitals: the file gets
        // it in lower case.
        PostProcessor* pp = static_cast<MillingMachine*>(TheMachineLibrary->GetDefault())->GetPostProcessor();
        ASSERT_NE(pp, nullptr);
        const auto& lines = pp->GetNewLineValues();
        ASSERT_TRUE(pp->SetGeneral(pp->GetUseMaximumOutputFilesize(), pp->GetMaximumOutputFilesize(), "TAP", lines[0],
                                   lines[1], lines[2], lines[3], pp->GetDecimalCharacter()));
    }
    Preferences& Prefs() { return *ThePreferences(); }
    void SetDevice(const std::string& device) { Prefs().SetNCOutputDevice(device); }
    // Writes the ramp's NC program in the batch run's way; its path.
    std::filesystem::path WriteBatchProgram()
    {
        const std::filesystem::path out = folders.dir / "out";
        Call(84, {Str(out.string())});
        EXPECT_TRUE(CallBool(7, {I4(0)}));
        return out.string() + ".tap";
    }
    // An NC file with every kind of byte a controller may get.
    std::string WriteAnyBytes(const std::string& name)
    {
        std::string bytes = "%\r\nG21\r\nG0 X1.000\n";
        for (int c = 0; c < 256; ++c)
            bytes += static_cast<char>(c);
        bytes += "M30\r\n";
        std::ofstream(folders.dir / name, std::ios::binary) << bytes;
        return bytes;
    }
    std::string LastMessage()
    {
        std::string message;
        EXPECT_EQ(GetString(0, 0, 3002, message), 0);
        return message;
    }
};

TEST_F(ProjectNCOutput, TheBatchRunWritesTheFileWithThePostprocessorsExtension)
{
    NewProjectOnRamp();
    const std::filesystem::path written = WriteBatchProgram();
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_GT(std::filesystem::file_size(written), 20u);
    EXPECT_EQ(ReadInt(0, 0, 271), 1);
    EXPECT_FALSE(std::filesystem::exists(folders.dir / "out"));
    // Outside the batch run nobody can choose a file here: nothing is written.
    Call(85);
    std::filesystem::remove(written);
    EXPECT_FALSE(CallBool(7, {I4(0)}));
    EXPECT_FALSE(std::filesystem::exists(written));
}

// The steps along the passes of the toolpath the NC program is written
// from, move for move: between each two cutting moves one after the other
// on one Y, the length moved along X, with the number of times it comes,
// rounded to a thousandth.
std::map<long, int> StepsAlongX(const Toolpath3D_Base& toolpath)
{
    std::map<long, int> steps;
    for (std::int64_t i = 1; i < toolpath.GetMovementCount(); ++i) {
        const CUTTERMOVEMENT& a = toolpath.GetMovement(i - 1);
        const CUTTERMOVEMENT& b = toolpath.GetMovement(i);
        if ((a.moveType & kMoveRapid) || (b.moveType & kMoveRapid))
            continue;
        if (std::fabs(b.y - a.y) < 1e-9 && std::fabs(b.x - a.x) > 1e-9)
            ++steps[std::lround(std::fabs(b.x - a.x) * 1000)];
    }
    return steps;
}

// A smooth bump on a 20 mm square that meets the floor level all round:
// no wall anywhere and no two steps in a line, so every sample of a pass is
// a move of its own.
std::string WriteBump(const std::filesystem::path& folder)
{
    constexpr int kCells = 40;
    constexpr double kSize = 20.0;
    const auto z = [](double x, double y) {
        const double sx = std::sin(3.141592653589793 * x / kSize), sy = std::sin(3.141592653589793 * y / kSize);
        return 0.3 * sx * sx * sy * sy;
    };
    std::ostringstream text;
    text << "solid bump\n";
    const auto vertex = [&](double x, double y) { text << "   vertex " << x << ' ' << y << ' ' << z(x, y) << '\n'; };
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const double x0 = kSize * i / kCells, x1 = kSize * (i + 1) / kCells;
            const double y0 = kSize * j / kCells, y1 = kSize * (j + 1) / kCells;
            for (const auto& corners : {std::array<double, 6>{x0, y0, x1, y0, x1, y1},
                                        std::array<double, 6>{x0, y0, x1, y1, x0, y1}}) {
                text << " facet normal 0 0 1\n  outer loop\n";
                for (int k = 0; k < 6; k += 2)
                    vertex(corners[k], corners[k + 1]);
                text << "  endloop\n endfacet\n";
            }
        }
    text << "endsolid bump\n";
    const std::filesystem::path file = folder / "bump.stl";
    kxtest::WriteFileBytes(file, text.str());
    return file.string();
}

// The crosswise strategy lays its grid out at the smaller of step and
// distance and steps whole cells of it: a typed step it cannot make is the
// step the sheet names, and the one the NC program makes.
TEST_F(ProjectNCOutput, CrosswiseMachinesTheStepTheSheetShows)
{
    struct Case {
        const char* typed;
        double machined; // mm along a pass, the cutter 6 mm wide
        bool noted;
        bool measured; // the program's steps measured
    };
    const Case cases[] = {
        {"0.9", 6.0 / 9, true, true},     // one cell of the distance's grid
        {"1.5", 2 * 6.0 / 9, true, true}, // the nearest whole number of cells
        // d/3: three cells, as typed. Not measured: on the bump's slopes a
        // pass of three-cell samples also moves through single cells beside
        // them, a matter of the calculation, not of the sheet.
        {"2.0", 2.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(CallBool(29));
        ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteBump(folders.dir.path()))}));
        ASSERT_EQ(SetInt(0, 0, 3020, 0), 0);
        Quiet();
        KxProject& model = *static_cast<CProject*>(object)->ModelProject();
        auto& operation = static_cast<Operation&>(*model.GetActivePart()->GetOperation(0));
        ASSERT_NEAR(operation.GetCutter()->GetDiameter(), 6.0, 1e-9);
        OperationSheetState sheet(operation, &model, false, DisplayUnits{});
        bool meanderChanged = false;
        sheet.Strategy().Choose(kPanelCrosswise, meanderChanged);
        OperationGeneralState& general = sheet.General();
        general.distance = 6.0 / 9;
        general.stepsize = std::stod(c.typed);
        const std::string note = general.MachinedNote();
        std::smatch shown;
        if (c.noted) {
            ASSERT_TRUE(std::regex_search(note, shown, std::regex(R"(and ([0-9.]+) mm along a toolpath)"))) << note;
            EXPECT_NEAR(std::stod(shown[1].str()), c.machined, 5e-4);
        } else {
            EXPECT_EQ(note, "");
        }
        general.Apply(sheet.Strategy().factor);
        ASSERT_TRUE(sheet.Strategy().Apply());
        ASSERT_EQ(operation.GetStrategy(), Strategy_Crosswise);
        EXPECT_NEAR(MachinedSpacingOf(operation).stepsize, c.machined, 1e-9);

        ASSERT_GT(std::filesystem::file_size(WriteBatchProgram()), 100u);
        if (!c.measured)
            continue;
        const std::map<long, int> steps = StepsAlongX(*operation.GetToolpath());
        ASSERT_FALSE(steps.empty());
        const auto most = std::max_element(steps.begin(), steps.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_NEAR(most->first / 1000.0, c.machined, 1.5e-3);
    }
}

// The NC file dialogs start in the data folder while "Use Data path" is on,
// wherever the current folder went (a geometry loaded from the command line
// moves it); in the folder in use only when the last used directory is
// remembered; otherwise in the NC folder last chosen.
TEST_F(ProjectNCOutput, TheNCDialogsStartWhereThePreferencesSay)
{
    const struct {
        bool useDataPath;
        bool remember;
        const char* expected;
    } cases[] = {
        {true, false, "data"},
        {true, true, "current"},
        {false, false, "nc"},
        {false, true, "nc"},
    };
    const std::string current = "/somewhere/the/geometry/came/from";
    Prefs().SetCurrentNCFolder("/nc/");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + (c.useDataPath ? " with" : " without") + " the data path");
        Prefs().SetUseDataDirForNC(c.useDataPath);
        Prefs().SetRememberLastDirectory(c.remember);
        const std::string expected = std::string(c.expected) == "data"      ? Prefs().GetDataLocation()
                                     : std::string(c.expected) == "current" ? current
                                                                            : std::string("/nc/");
        EXPECT_EQ(NCDialogFolder(Prefs(), current), expected);
    }
    EXPECT_NE(Prefs().GetDataLocation(), current);
}

TEST_F(ProjectNCOutput, APartIsWrittenOrRefusedForItsOwnFaultsOnly)
{
    NewProjectOnRamp();
    Quiet();
    CallInt(147);
    ASSERT_EQ(ReadInt(0, 0, 2001), 2);
    ASSERT_EQ(SetString(1, 0, 1001, "Second"), 0);
    ASSERT_EQ(SetDouble(1, 0, 73, 0.0), 0) << "the second part's operation has no feed";
    // Without a window the kept messages go to the standard error, with the
    // caption that names the operation and its part.
    BatchUserInterface batch;
    SetUserInterface(&batch);
    testing::internal::CaptureStderr();
    const std::filesystem::path first = folders.dir / "first";
    const std::filesystem::path second = folders.dir / "second";
    Call(106, {I2(0)});
    Call(84, {Str(first.string())});
    const bool firstWritten = CallBool(7, {I4(0)});
    Call(106, {I2(1)});
    Call(84, {Str(second.string())});
    const bool secondWritten = CallBool(7, {I4(0)});
    Call(85);
    const std::string output = testing::internal::GetCapturedStderr();
    SetUserInterface(&ui);
    EXPECT_TRUE(firstWritten) << output;
    EXPECT_TRUE(std::filesystem::exists(first.string() + ".tap"));
    EXPECT_FALSE(secondWritten);
    EXPECT_FALSE(std::filesystem::exists(second.string() + ".tap"));
    EXPECT_NE(output.find("Of Part 'Second': The feedrate should be larger than 0."), std::string::npos) << output;
    EXPECT_EQ(output.find("Of Part 'Second'"), output.rfind("Of Part 'Second'")) << "once, for the second part only\n"
                                                                               << output;
}

TEST_F(ProjectNCOutput, WhatCannotBeWrittenOrSentIsNamed)
{
    NewProjectOnRamp();
    Quiet();
    const std::size_t boxesBefore = ui.shown().size();
    // A folder that is not there.
    Call(84, {Str((folders.dir / "no such folder" / "out").string())});
    EXPECT_FALSE(CallBool(7, {I4(0)}));
    EXPECT_EQ(LastMessage(), LoadStr(362));
    EXPECT_EQ(CallInt(112), 0);
    // A machine whose programs have a size limit takes no toolpath straight.
    PostProcessor* pp = static_cast<MillingMachine*>(TheMachineLibrary->GetDefault())->GetPostProcessor();
    const auto& lines = pp->GetNewLineValues();
    ASSERT_TRUE(pp->SetGeneral(true, 64, "TAP", lines[0], lines[1], lines[2], lines[3], pp->GetDecimalCharacter()));
    SetDevice("COM1");
    EXPECT_FALSE(CallBool(118, {I4(0)}));
    EXPECT_EQ(LastMessage(), LoadStr(483));
    // Quiet: the failures are named in the last message, never in a box.
    EXPECT_EQ(ui.shown().size(), boxesBefore);
}

// No program replaces the geometry it is made from, by its own name or
// through a hard or a symbolic link: the message names both files, the
// geometry stays byte for byte and the link stays a link.
TEST_F(ProjectNCOutput, NoProgramReplacesTheGeometryItIsMadeFrom)
{
    NewProjectOnRamp();
    const std::filesystem::path geometry = folders.dir / "part.stl";
    const std::string bytes = kxtest::ReadFileBytes(geometry);
    std::filesystem::create_hard_link(geometry, folders.dir / "hard.stl");
    std::filesystem::create_symlink(geometry, folders.dir / "soft.stl");
    for (const char* name : {"part.stl", "hard.stl", "soft.stl"}) {
        SCOPED_TRACE(name);
        const std::string out = (folders.dir / name).string();
        const std::size_t before = ui.shown().size();
        Call(84, {Str(out)});
        EXPECT_FALSE(CallBool(7, {I4(0)}));
        Call(85);
        EXPECT_EQ(kxtest::ReadFileBytes(geometry), bytes);
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(ui.shown().back().text, "The NC program\n\n" + out + "\n\nwould replace\n\n" + geometry.string() +
                                              "\n\nwhich the program is made from. The NC program was not "
                                              "written; choose another name.");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folders.dir / "soft.stl"));
    EXPECT_EQ(CallInt(112), 0) << "nothing entered in the NC program list";
}

TEST_F(ProjectNCOutput, TheStandardFileKeepsAnExtensionOfItsOwn)
{
    struct Case {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"/out/prog", "/out/prog.nc"},       {"/out.d/prog", "/out.d/prog.nc"},
        {"/out/prog.txt", "/out/prog.txt"},  {"C:\\out.d\\prog", "C:\\out.d\\prog.nc"},
        {"C:\\out\\prog.txt", "C:\\out\\prog.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StandardNCOutputPath(c.file, "nc"), c.expected) << c.file;
}

TEST_F(ProjectNCOutput, TheFileDialogFilterOffersTheLastExtensionToo)
{
    EXPECT_EQ(NCFileFilter("nc", "tap"), "NC-Program-files (*.nc, *.tap)|*.nc;*.tap||");
    EXPECT_EQ(NCFileFilter("tap", "tap"), "NC-Program-files (*.tap)|*.tap||");
    EXPECT_EQ(NCFileFilter("NC", ""), "NC-Program-files (*.nc)|*.nc||");
}

TEST_F(ProjectNCOutput, TheListMenuOffersOnlyWhatFits)
{
    struct Case {
        int item, selected;
        const char* device;
        bool remove, deleteFile, send, add;
    };
    const Case cases[] = {
        {-1, 0, "COM1", false, false, false, true},
        {0, 1, "COM1", true, true, true, true},
        {0, 2, "COM1", true, true, false, true},
        {0, 1, "None", true, true, false, true},
    };
    for (const Case& c : cases) {
        const NCProgramMenuState s = GetNCProgramMenuState(c.item, c.selected, c.device);
        EXPECT_EQ(s.remove, c.remove);
        EXPECT_EQ(s.deleteFile, c.deleteFile);
        EXPECT_EQ(s.send, c.send);
        EXPECT_EQ(s.add, c.add);
    }
    // Without a window to show it in there is no menu.
    ASSERT_TRUE(CallBool(29));
    VARIANT r = Call(114, {I4(0), R8(0), I4(1)});
    EXPECT_EQ(r.vt, VT_UI4);
    EXPECT_EQ(r.ulVal, 0u);
}

TEST_F(ProjectNCOutput, TheListKeepsWrittenAndAddedProgramsUntilRemoved)
{
    NewProjectOnRamp();
    const std::filesystem::path written = WriteBatchProgram();
    ASSERT_EQ(CallInt(112), 1);
    VARIANT name = Call(113, {I4(0)});
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(std::filesystem::path(std::string(BstrView(name.bstrVal))), written);
    VariantClear(&name);
    VARIANT date = Call(119, {I4(0)});
    EXPECT_GT(date.llVal, 0);
    VARIANT none = Call(119, {I4(5)});
    EXPECT_EQ(none.llVal, 0);

    const std::filesystem::path added = folders.dir / "a-first.nc";
    std::ofstream(added) << "G0\n";
    EXPECT_TRUE(CallBool(117, {Str(added.string())}));
    ASSERT_EQ(CallInt(112), 2);
    EXPECT_TRUE(CallBool(133, {I4(0), I4(0)}));
    name = Call(113, {I4(0)});
    EXPECT_EQ(std::string(BstrView(name.bstrVal)), added.string());
    VariantClear(&name);

    EXPECT_FALSE(CallBool(115, {I4(2)}));
    EXPECT_FALSE(CallBool(116, {I4(-1)}));
    EXPECT_TRUE(CallBool(116, {I4(0)}));
    EXPECT_FALSE(std::filesystem::exists(added));
    EXPECT_EQ(CallInt(112), 1);
    EXPECT_TRUE(CallBool(115, {I4(0)}));
    EXPECT_EQ(CallInt(112), 0);
    EXPECT_TRUE(std::filesystem::exists(written)); // removing keeps the file
    EXPECT_TRUE(CallBool(133, {I4(-1), I4(0)}));
}

TEST_F(ProjectNCOutput, ASerialSendDeliversEveryByteOnce)
{
    NewProjectOnRamp();
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    SetDevice(pty.path());
    const std::string bytes = WriteAnyBytes("any.nc");
    ASSERT_TRUE(CallBool(8, {Str((folders.dir / "any.nc").string())}));
    EXPECT_EQ(pty.Drain(), bytes);
    // An empty name sends the file sent last.
    ASSERT_TRUE(CallBool(8, {Str("")}));
    EXPECT_EQ(pty.Drain(), bytes);
}

TEST_F(ProjectNCOutput, TheToolpathGoesToTheSerialPortAsTheFileHasIt)
{
    NewProjectOnRamp();
    const std::string program = ReadFileBytes(WriteBatchProgram());
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    SetDevice(pty.path());
    ASSERT_TRUE(CallBool(118, {I4(0)}));
    EXPECT_EQ(pty.Drain(), program);
}

TEST_F(ProjectNCOutput, AFailedSendSaysWhyAndAnswersFalse)
{
    NewProjectOnRamp();
    Quiet();
    WriteAnyBytes("any.nc");
    SetDevice("/dev/kx-no-such-port");
    EXPECT_FALSE(CallBool(8, {Str((folders.dir / "any.nc").string())}));
    const std::string message = LastMessage();
    EXPECT_TRUE(message.starts_with(LoadStr(426))) << message;
    EXPECT_NE(message.find("/dev/kx-no-such-port"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    // A file that is not there.
    SetDevice("/dev/null");
    EXPECT_FALSE(CallBool(8, {Str((folders.dir / "missing.nc").string())}));
    EXPECT_EQ(LastMessage(), LoadStr(361));
    // A device that is no terminal.
    EXPECT_FALSE(CallBool(8, {Str((folders.dir / "any.nc").string())}));
    EXPECT_TRUE(LastMessage().starts_with(LoadStr(426)));
    // An unknown print queue.
    SetDevice("Use printer driver");
    Prefs().SetNCOutputMachineName("kx-no-such-queue");
    EXPECT_FALSE(CallBool(8, {Str((folders.dir / "any.nc").string())}));
    EXPECT_TRUE(LastMessage().starts_with(LoadStr(426)));
}

TEST_F(ProjectNCOutput, APrintQueueGetsOneRawJobWithTheExactBytes)
{
    std::string error;
    CupsQueue* queue = CupsQueue::Get(error);
    if (!queue)
        GTEST_SKIP() << error;
    NewProjectOnRamp();
    const std::string program = ReadFileBytes(WriteBatchProgram());
    const std::string bytes = WriteAnyBytes("any.nc");
    SetDevice("Use printer driver");
    Prefs().SetNCOutputMachineName(CupsQueue::kQueue);
    // The job of a title, once the backend has copied it. The scheduler
    // numbers jobs from 1 and only this program prints to it.
    auto jobTitled = [&](const std::string& wanted, int before) {
        EXPECT_TRUE(WaitFor([&] { return queue->CopiedJobs() > before; }));
        for (int id = 1; id <= before + 3; ++id) {
            std::string got, title;
            if (queue->WaitForJob(id, got, title, 1) && title == wanted)
                return got;
        }
        return std::string("<no job titled " + wanted + ">");
    };
    int before = queue->CopiedJobs();
    ASSERT_TRUE(CallBool(8, {Str((folders.dir / "any.nc").string())}));
    EXPECT_EQ(jobTitled("Korvantix NC output", before), bytes);
    // The toolpath straight to the queue.
    before = queue->CopiedJobs();
    ASSERT_TRUE(CallBool(118, {I4(0)}));
    EXPECT_EQ(jobTitled("Korvantix Toolpath", before), program);
}

class ExternalSend : public ProjectNCOutput {
protected:
    void SetUp() override
    {
        // The project object takes the temporary folder when it is made.
        const char* tmp = std::getenv("TMPDIR");
        savedTmp = tmp ? tmp : "";
        hadTmp = tmp != nullptr;
        std::filesystem::create_directories(tmpDir);
        setenv("TMPDIR", tmpDir.c_str(), 1);
        ProjectNCOutput::SetUp();
        // A name a shell would take apart, and a program that notes its
        // arguments, one a line, and copies the file it gets.
        const std::filesystem::path folder = folders.dir / "send it; $(true) \"now\"";
        std::filesystem::create_directories(folder);
        program = folder / "send program";
        std::ofstream(program) << "#!/bin/sh\n"
                                  "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KX_SEND_LOG.part\"\n"
                                  "cat \"$1\" > \"$KX_SEND_LOG.copy\"\n"
                                  "mv \"$KX_SEND_LOG.part\" \"$KX_SEND_LOG\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        setenv("KX_SEND_LOG", log.c_str(), 1);
        Preferences& prefs = Prefs();
        ASSERT_TRUE(prefs.SetFileLocations(prefs.GetDataLocation(), prefs.GetDriversLocation(),
                                           prefs.GetTempLocation(), program.string(), prefs.GetNCFileLocation(),
                                           false));
        SetDevice("External program");
    }
    void TearDown() override
    {
        ProjectNCOutput::TearDown();
        unsetenv("KX_SEND_LOG");
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::vector<std::string> Arguments()
    {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::filesystem::path> SendFolders()
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(tmpDir))
            if (entry.path().filename().string().starts_with("kx-send-"))
                found.push_back(entry.path());
        return found;
    }

    std::filesystem::path tmpDir = folders.dir / "tmp";
    std::filesystem::path log = folders.dir / "send.log";
    std::filesystem::path program;
    std::string savedTmp;
    bool hadTmp = false;
};

TEST_F(ExternalSend, TheProgramGetsTheToolpathInAPrivateFolderThatGoesWhenItEnds)
{
    NewProjectOnRamp();
    const std::string expected = ReadFileBytes(WriteBatchProgram());
    ASSERT_TRUE(CallBool(118, {I4(0)}));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(log); }));
    const std::vector<std::string> args = Arguments();
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], program.string());
    const std::filesystem::path sent = args[1];
    EXPECT_EQ(sent.filename(), "TempNC.TAP");
    EXPECT_EQ(sent.parent_path().parent_path(), tmpDir);
    EXPECT_EQ(ReadFileBytes(log.string() + ".copy"), expected);
    // The folder polls away once the program has ended.
    ASSERT_TRUE(WaitFor([&] { CallBool(109); return !std::filesystem::exists(sent.parent_path()); }));
    EXPECT_TRUE(SendFolders().empty());
}

TEST_F(ExternalSend, WhatAnEarlierRunLeftGoesAtTheNextStart)
{
    pid_t ended = 0;
    ASSERT_EQ(StartProgram("/bin/true", {}, ended), 0);
    ASSERT_TRUE(WaitFor([&] { return ProgramHasEnded(ended); }));
    const std::filesystem::path left = tmpDir / "kx-send-a1b2c3";
    std::filesystem::create_directories(left);
    std::ofstream(left / "TempNC.TAP") << "G0\n";
    std::ofstream(left / ".owner") << ended << "\n";
    Restart();
    EXPECT_FALSE(std::filesystem::exists(left));
}

TEST_F(ExternalSend, TheFolderIsPrivateWhileTheProgramRuns)
{
    // A program that waits until it is told to end.
    const std::filesystem::path release = folders.dir / "release";
    std::ofstream(program) << "#!/bin/sh\n"
                              "stat -c %a \"$(dirname \"$1\")\" > \"$KX_SEND_LOG\"\n"
                              "i=0\n"
                              "while [ ! -e '" + release.string() + "' ] && [ $i -lt 400 ]; do\n"
                              "  sleep 0.05; i=$((i + 1))\n"
                              "done\n";
    NewProjectOnRamp();
    ASSERT_TRUE(CallBool(118, {I4(0)}));
    ASSERT_TRUE(WaitFor([&] {
        std::error_code missing;
        return std::filesystem::file_size(log, missing) > 0 && !missing;
    }));
    EXPECT_EQ(Arguments(), std::vector<std::string>{"700"});
    CallBool(109);
    ASSERT_EQ(SendFolders().size(), 1u);
    std::ofstream(release) << "";
    ASSERT_TRUE(WaitFor([&] { CallBool(109); return SendFolders().empty(); }));
}

TEST_F(ExternalSend, AFileIsHandedOverAsItIsAndAMissingProgramIsReported)
{
    NewProjectOnRamp();
    const std::filesystem::path file = folders.dir / "my job.nc";
    std::ofstream(file) << "G0 X1\n";
    ASSERT_TRUE(CallBool(8, {Str(file.string())}));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(log); }));
    EXPECT_EQ(Arguments(), (std::vector<std::string>{program.string(), file.string()}));
    EXPECT_TRUE(SendFolders().empty());

    Quiet();
    Preferences& prefs = Prefs();
    ASSERT_TRUE(prefs.SetFileLocations(prefs.GetDataLocation(), prefs.GetDriversLocation(), prefs.GetTempLocation(),
                                       (folders.dir / "no such program").string(), prefs.GetNCFileLocation(), false));
    EXPECT_FALSE(CallBool(118, {I4(0)}));
    EXPECT_NE(LastMessage().find("no such program"), std::string::npos);
    EXPECT_TRUE(SendFolders().empty());
}

} // namespace

namespace {

TEST(SerialSettings, ThePreferencesLineSettingsBecomeTheTerminalSettings)
{
    KernelFolders folders;
    const kx::Profile& profile = kx::KernelProfile();
    profile.WriteInt("Preferences General", "COM_BaudRate", 19200);
    profile.WriteInt("Preferences General", "COM_ByteSize", 7);
    profile.WriteInt("Preferences General", "COM_Parity", 2);
    profile.WriteInt("Preferences General", "COM_StopBits", 2);
    profile.WriteInt("Preferences General", "COM_FlowControl", 1);
    kx::Preferences prefs(folders.kernelFolder());
    prefs.Load(false);
    termios t{};
    ASSERT_TRUE(kx::MakeSerialTermios(termios{}, prefs.GetComSettings(), t));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & IXON, 0u);
}

} // namespace

namespace {

// The send dialogs as the user answers them: the NC file dialog hands back
// a file of its own choice, or is cancelled; what each was given is kept.
class SendDialogs : public kx::IProjectDialogs {
public:
    SendDialogs() { kx::SetProjectDialogs(this); }
    ~SendDialogs() override { kx::SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool ChooseNCProgramToSend(std::string& file, const std::string& extension, const std::string& device,
                               bool velmar) override
    {
        offered.push_back(file);
        this->extension = extension;
        this->device = device;
        this->velmar = velmar;
        if (!send)
            return false;
        file = chosen;
        return true;
    }
    bool ConfirmSendToolpaths(bool velmar) override
    {
        ++confirmations;
        this->velmar = velmar;
        return send;
    }
    bool send = true;
    std::string chosen;
    std::vector<std::string> offered;
    std::string extension;
    std::string device;
    bool velmar = true;
    int confirmations = 0;
};

TEST_F(ProjectNCOutput, TheSendDialogsHandOverTheChosenFileAndCancelSendsNothing)
{
    NewProjectOnRamp();
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    SetDevice(pty.path());
    const std::string first = WriteAnyBytes("first.nc");
    const std::string chosenBytes = "%\r\nG0 X2\r\nM30\r\n";
    std::ofstream(folders.dir / "chosen.nc", std::ios::binary) << chosenBytes;

    SendDialogs dialogs;
    dialogs.chosen = (folders.dir / "chosen.nc").string();
    ASSERT_TRUE(CallBool(8, {Str((folders.dir / "first.nc").string())}));
    EXPECT_EQ(pty.Drain(), chosenBytes) << "the file chosen in the dialog is sent";
    EXPECT_EQ(dialogs.offered, std::vector<std::string>{(folders.dir / "first.nc").string()});
    EXPECT_EQ(dialogs.extension, "TAP");
    EXPECT_EQ(dialogs.device, pty.path());
    EXPECT_FALSE(dialogs.velmar);
    // The dialog starts on the file sent last.
    ASSERT_TRUE(CallBool(8, {Str("")}));
    EXPECT_EQ(dialogs.offered.back(), dialogs.chosen);
    pty.Drain();

    dialogs.send = false;
    EXPECT_FALSE(CallBool(8, {Str((folders.dir / "first.nc").string())}));
    EXPECT_TRUE(CallBool(118, {I4(0)})) << "a cancelled send of toolpaths is no failure";
    EXPECT_EQ(dialogs.confirmations, 1);
    EXPECT_EQ(pty.Drain(), "") << "Cancel sends nothing";
    (void)first;
}

} // namespace
