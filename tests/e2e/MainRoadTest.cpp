// The whole main road in the core, without a GUI, on the shipped tool
// libraries: an STL file into a project, a part's visible operations
// calculated, the machining time, the NC program through the shipped G-code
// postprocessor, and the project saved and opened again with its NC program
// list and its toolpath cache. The program is checked by LinuxCNC's
// interpreter and, position by position, against a brute-force cutter drop
// onto the triangles of the STL file read here on their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/CutterOnMesh.h"
#include "calc/Toolpath3D_Base.h"
#include "files/File_KxProject.h"
#include "files/File_NCProgram.h"
#include "files/Rs274Check.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/NCProgramList.h"
#include "model/PostProcessor.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "support/RunProcess.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMachine = "Generic 3-axis machine";
constexpr const char* kBall3 = "Ball nose, radius 1.5 = diameter 3 mm";

// The triangles of a binary STL file, read without our readers.
std::vector<kxtest::Tri> StlTriangles(const std::string& bytes)
{
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(bytes.size(), 84u + 50u * count);
    std::vector<kxtest::Tri> out(count);
    for (std::uint32_t k = 0; k < count; ++k)
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c) {
                float f;
                std::memcpy(&f, bytes.data() + 84 + 50 * k + 12 + 12 * v + 4 * c, 4);
                out[k].p[v][c] = f;
            }
    return out;
}

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        CalculationThreadMode = 0;
        CalculationSuspended = 0;
        preferences = std::make_unique<Preferences>(kernel.path().string());
        SetThePreferences(preferences.get());
        const std::string folder = kxtest::DataFile("../../drivers").string() + "/";
        posts = std::make_unique<Library_PostProcessor>(folder, "nameless postprocessor");
        ASSERT_FALSE(posts->Load());
        machines = std::make_unique<Library_MillingMachine>(folder, "nameless machine", *posts);
        machines->Load();
        cutters = std::make_unique<Library_Cutter>(folder, "nameless cutter", kBall3, *preferences);
        cutters->Load();
        machine = static_cast<MillingMachine*>(machines->FindByName(kMachine));
        cutter = static_cast<Cutter*>(cutters->FindByName(kBall3));
        ASSERT_NE(machine, nullptr);
        ASSERT_NE(cutter, nullptr);
        SetProjectFileContext({machines.get(), cutters.get(), &defaultProject, {}});
        stl = (work / "relief.stl").string();
        fs::copy_file(kxtest::DataFile("e2e/relief_binary.stl"), stl);
        kxtest::WriteFileBytes(work / "tools.tbl",
                               "T" + std::to_string(cutter->GetNumberInMachine()) + " P1 D3.0 Z0 ;ball\n");
    }
    void TearDown() override
    {
        WaitForCalculationWorkers();
        CalculationThreadMode = 1;
        SetProjectFileContext({});
        SetThePreferences(nullptr);
        delete defaultProject;
    }

    std::unique_ptr<KxProject> NewProject()
    {
        return std::make_unique<KxProject>("", "part", "operation", machine, cutter, false, nullptr);
    }

    // The interpreter's run of an NC program: it must accept it.
    std::string Interpret(const std::string& program)
    {
        const auto run = kxtest::RunRs274((work / "tools.tbl").string(), program);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }

    kxtest::ScopedRegistry registry;
    kxtest::ScriptedUserInterface ui;
    kxtest::TempDir kernel;
    kxtest::TempDir work;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<Library_PostProcessor> posts;
    std::unique_ptr<Library_MillingMachine> machines;
    std::unique_ptr<Library_Cutter> cutters;
    MillingMachine* machine = nullptr;
    Cutter* cutter = nullptr;
    KxProject* defaultProject = nullptr;
    std::string stl;
};

TEST_F(MainRoad, StlToCheckedNCProgramAndBackThroughTheProjectFile)
{
    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
    EXPECT_EQ(project->GetGeometry()->GetNumberOfFacets(), 1402);
    Part& part = *project->GetActivePart();
    auto& op = *static_cast<Operation*>(part.GetOperation(0));
    // The NC zero point: X at the part's centre, a custom Y, Z on its top.
    part.SetTranslation(3, 4, 1, 0.0, 7.5, 0.0, 0.0);
    op.SetPrecision(0.25, 0.25, 1);
    op.ResetSegmentToPart();

    // Calculation of the visible operations.
    ASSERT_EQ(part.CalculateToolpaths(false, 0), 0);
    const Toolpath23D_Base& toolpath = *op.GetToolpath();
    ASSERT_GT(toolpath.GetMovementCount(), 1000);
    EXPECT_FALSE(toolpath.IsModified());

    // Machining time.
    int timed = 0;
    double length = 0.0, minutes = 0.0, corrected = 0.0;
    part.CalculateMachiningTime(0, &timed, &length, &minutes, &corrected, false);
    EXPECT_EQ(timed, 1);
    EXPECT_GT(minutes, 0.0);
    EXPECT_DOUBLE_EQ(corrected, minutes * machine->GetMillingTimeCorrectionFactor());

    // NC output through the shipped postprocessor, listed with the project.
    ASSERT_EQ(machine->GetPostProcessor()->GetName(), "Generic G-code (mm)");
    const std::string program = (work / "relief.nc").string();
    ASSERT_EQ(part.WriteNCProgram(program, 0, true), File_NCProgram::kWritten);
    ASSERT_EQ(project->GetNCProgramList().GetCount(), 1);
    EXPECT_EQ(project->GetNCProgramList().GetAt(0)->GetFileName(), program);
    EXPECT_EQ(project->GetNCProgramList().GetAt(0)->GetOperation(), &op);

    // The interpreter runs it and moves through the movements plus the
    // operation's NC offsets.
    const std::string run = Interpret(program);
    double ox = 0, oy = 0, oz = 0, oa = 0;
    op.GetNCOffsets(&ox, &oy, &oz, &oa);
    std::vector<kxtest::Position> expected;
    for (std::int64_t i = 0; i < toolpath.GetMovementCount(); ++i) {
        const CUTTERMOVEMENT& m = toolpath.GetMovement(i);
        expected.push_back({m.x + ox, m.y + oy, m.z + oz, 0.0});
    }
    const std::vector<kxtest::Position> interpreted = kxtest::InterpretedPositions(run);
    kxtest::ExpectSamePath(interpreted, expected);

    // The length the time is based on is the length the machine travels.
    double travelled = 0.0;
    for (std::size_t k = 1; k < interpreted.size(); ++k)
        travelled += std::hypot(interpreted[k][0] - interpreted[k - 1][0], interpreted[k][1] - interpreted[k - 1][1],
                                interpreted[k][2] - interpreted[k - 1][2]);
    EXPECT_NEAR(travelled, length, 1e-4 * length);

    // No cut lies below the cutter dropped onto the file's triangles. The
    // NC program stands in the part's translation; the oracle allows a
    // cell's chord and the program's three decimals.
    const std::vector<kxtest::Tri> triangles = StlTriangles(kxtest::ReadFileBytes(stl));
    double top = 0.0;
    for (const kxtest::Tri& t : triangles)
        for (const auto& v : t.p)
            top = std::max(top, v[2]);
    double tx = 0, ty = 0, tz = 0;
    part.GetTranslation(&tx, &ty, &tz);
    EXPECT_DOUBLE_EQ(tx, -30.0);
    EXPECT_DOUBLE_EQ(ty, 7.5);
    EXPECT_NEAR(tz, -top, 1e-6);
    const kxtest::CutterOnMesh oracle(cutter->GetDiameter() / 2.0, cutter->GetDiameter() / 2.0, triangles);
    int checked = 0;
    for (const kxtest::Position& p : kxtest::InterpretedPositions(run, true)) {
        const double floor = oracle.TipHeight(p[0] - tx, p[1] - ty);
        ASSERT_GE(p[2] - tz, floor - 0.002) << "feed to " << p[0] << ", " << p[1] << ", " << p[2];
        ++checked;
    }
    EXPECT_GT(checked, 1000);

    // Saved with its NC program list and toolpaths, and opened again: the
    // same program comes out without a new calculation.
    project->SetSaveToolpaths(true);
    const std::string path = (work / "relief.kxj").string();
    ASSERT_TRUE(project->SaveProject(path, false));
    EXPECT_TRUE(fs::exists(path + ".ktp"));
    const std::string text = kxtest::ReadFileBytes(path);
    EXPECT_NE(text.find("[NCFiles]"), std::string::npos);
    EXPECT_NE(text.find("NCFile0 = " + program), std::string::npos) << text;

    auto reopened = NewProject();
    reopened->SetSaveToolpaths(true);
    int geometry = -1, second = -1, third = -1;
    EXPECT_EQ(reopened->LoadProject(path, kernel.path().string(), false, &geometry, &second, &third) &
                  kProjectErrorMask,
              0);
    EXPECT_EQ(geometry, 0);
    ASSERT_EQ(reopened->GetPartCount(), 1);
    Part& again = *reopened->GetPart(0);
    auto& opAgain = *static_cast<Operation*>(again.GetOperation(0));
    ASSERT_EQ(reopened->GetNCProgramList().GetCount(), 1);
    EXPECT_EQ(reopened->GetNCProgramList().GetAt(0)->GetFileName(), program);
    EXPECT_EQ(reopened->GetNCProgramList().GetAt(0)->GetOperation(), &opAgain);
    const Toolpath23D_Base& read = *opAgain.GetToolpath();
    EXPECT_FALSE(read.IsModified());
    ASSERT_EQ(read.GetMovementCount(), toolpath.GetMovementCount());
    for (std::int64_t i = 0; i < read.GetMovementCount(); ++i)
        ASSERT_EQ(std::memcmp(&read.GetMovement(i), &toolpath.GetMovement(i), sizeof(CUTTERMOVEMENT)), 0) << i;

    const std::string programAgain = (work / "again.nc").string();
    ASSERT_EQ(again.WriteNCProgram(programAgain, 0, true), File_NCProgram::kWritten);
    EXPECT_EQ(kxtest::ReadFileBytes(programAgain), kxtest::ReadFileBytes(program));
}

} // namespace
} // namespace kx
