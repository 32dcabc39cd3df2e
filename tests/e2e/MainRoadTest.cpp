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
#include <functional>
#include <limits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/CutterOnMesh.h"
#include "calc/Toolpath3D_Base.h"
#include "common/ContentHash.h"
#include "common/ProgressObserver.h"
#include "common/Picture.h"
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
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "support/RunProcess.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/TestOutlines.h"
#include "support/TestPictures.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMachine = "Generic 3-axis machine";
constexpr const char* kBall3 = "Ball nose, radius 1.5 = diameter 3 mm";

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
    // cell's chord and the program's three decimals, its X and Y rounded by
    // up to half a unit of the last.
    const std::vector<kxtest::Tri> triangles = kxtest::StlTriangles(kxtest::ReadFileBytes(stl));
    ASSERT_EQ(triangles.size(), 1402u);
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
        const double floor = oracle.LowestTipWithin(p[0] - tx, p[1] - ty, 0.0005);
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

// A parallel finish turned by an angle on a real scan, written through the
// shipped postprocessor: every feed position of the program stays above the
// cutter dropped onto the scan's triangles.
TEST_F(MainRoad, ATurnedParallelProgramStaysAboveARealScan)
{
    const std::string scan = (work / "bunny.stl").string();
    fs::copy_file(kxtest::DataFile("calc/bunny.stl"), scan);
    const std::vector<kxtest::Tri> triangles = kxtest::StlTriangles(kxtest::ReadFileBytes(scan));
    const kxtest::CutterOnMesh oracle(cutter->GetDiameter() / 2.0, cutter->GetDiameter() / 2.0, triangles);
    for (const double angle : {10.0, 37.0, 45.0}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        auto project = NewProject();
        ASSERT_EQ(project->LoadGeometry(scan, false, nullptr, false), 0);
        Part& part = *project->GetActivePart();
        auto& op = *static_cast<Operation*>(part.GetOperation(0));
        part.SetTranslation(0, 0, 0, 0.0, 0.0, 0.0, 0.0);
        op.SetPrecision(1.0, 1.0, 1);
        op.ResetSegmentToPart();
        op.SetStrategyParallelAngle(angle);
        ASSERT_EQ(part.CalculateToolpaths(false, 0), 0);
        const std::string program = (work / "turned.nc").string();
        ASSERT_EQ(part.WriteNCProgram(program, 0, true), File_NCProgram::kWritten);
        int checked = 0;
        for (const kxtest::Position& p : kxtest::InterpretedPositions(Interpret(program), true)) {
            const double floor = oracle.LowestTipWithin(p[0], p[1], 0.0005);
            ASSERT_GE(p[2], floor - 0.002) << "feed to " << p[0] << ", " << p[1] << ", " << p[2];
            ++checked;
        }
        EXPECT_GT(checked, 100);
    }
}

// A parallel finish, turned or not, keeps the cutter within its segment and
// the border the operation takes: no pass and no single plunge stands beside
// the part, and every feed stays above the cutter dropped onto the scan. The
// turned grid's rows step up to a cell beyond the border, so the box allows
// one cell's diagonal.
TEST_F(MainRoad, AParallelProgramStaysWithinItsSegmentAndBorderAtEveryAngle)
{
    struct Tool {
        const char* name;
        double radius;
        double corner;
        bool noSkin;
    };
    const Tool tools[] = {
        {"Bull nose, diameter 6 mm, corner radius 1 mm", 3.0, 1.0, true},
        {kBall3, 1.5, 1.5, false},
    };
    const std::string scan = (work / "bunny.stl").string();
    fs::copy_file(kxtest::DataFile("calc/bunny.stl"), scan);
    const std::vector<kxtest::Tri> triangles = kxtest::StlTriangles(kxtest::ReadFileBytes(scan));
    std::string toolTable;
    for (const Tool& tool : tools) {
        const auto* listed = static_cast<Cutter*>(cutters->FindByName(tool.name));
        ASSERT_NE(listed, nullptr) << tool.name;
        toolTable += "T" + std::to_string(listed->GetNumberInMachine()) + " P1 D" + std::to_string(2 * tool.radius) +
                     " Z0\n";
    }
    kxtest::WriteFileBytes(work / "tools.tbl", toolTable);
    for (const Tool& tool : tools) {
        Cutter* used = static_cast<Cutter*>(cutters->FindByName(tool.name));
        const kxtest::CutterOnMesh oracle(tool.radius, tool.corner, triangles);
        for (const int method : {0, 1, 2})
            for (const double angle : {0.0, 10.0, 37.0, 45.0, 80.0}) {
                SCOPED_TRACE(testing::Message() << tool.name << ", border method " << method << ", angle " << angle);
                auto project = NewProject();
                ASSERT_EQ(project->LoadGeometry(scan, false, nullptr, false), 0);
                Part& part = *project->GetActivePart();
                auto& op = *static_cast<Operation*>(part.GetOperation(0));
                part.SetTranslation(0, 0, 0, 0.0, 0.0, 0.0, 0.0);
                ASSERT_TRUE(op.SetCutter(used));
                op.SetPrecision(1.0, 1.0, 1);
                if (tool.noSkin)
                    op.SetRoughingSkin(0.0);
                op.ResetSegmentToPart();
                op.SetAmbientSize(method, 0.0, 0.0, 0.0, 0.0);
                op.SetStrategyParallelAngle(angle);
                ASSERT_EQ(part.CalculateToolpaths(false, 0), 0);

                int unused;
                double startX, startY, endX, endY;
                op.GetBordersize(&unused, &startX, &startY, &endX, &endY);
                const double cell = std::hypot(op.GetGridDistanceX(), op.GetGridDistanceY());
                const double minX = op.GetSegmentMinX() - startX - cell;
                const double maxX = op.GetSegmentMinX() + op.GetSegmentSizeX() + endX + cell;
                const double minY = op.GetSegmentMinY() - startY - cell;
                const double maxY = op.GetSegmentMaxY() + endY + cell;
                const Toolpath23D_Base& toolpath = *op.GetToolpath();
                ASSERT_GT(toolpath.GetMovementCount(), 0);
                // The movements stand where the program puts them once moved
                // by the operation's NC offsets.
                double ox = 0, oy = 0, oz = 0, oa = 0;
                op.GetNCOffsets(&ox, &oy, &oz, &oa);
                for (std::int64_t i = 0; i < toolpath.GetMovementCount(); ++i) {
                    const CUTTERMOVEMENT& m = toolpath.GetMovement(i);
                    const double x = m.x + ox, y = m.y + oy;
                    ASSERT_TRUE(x >= minX && x <= maxX && y >= minY && y <= maxY)
                        << "movement " << i << " to " << x << ", " << y << ", " << m.z + oz << " outside X " << minX
                        << " to " << maxX << ", Y " << minY << " to " << maxY;
                }

                const std::string program = (work / "turned.nc").string();
                ASSERT_EQ(part.WriteNCProgram(program, 0, true), File_NCProgram::kWritten);
                int checked = 0;
                for (const kxtest::Position& p : kxtest::InterpretedPositions(Interpret(program), true)) {
                    ASSERT_TRUE(p[0] >= minX && p[0] <= maxX && p[1] >= minY && p[1] <= maxY)
                        << "feed to " << p[0] << ", " << p[1] << ", " << p[2];
                    const double floor = oracle.LowestTipWithin(p[0], p[1], 0.0005);
                    ASSERT_GE(p[2], floor - 0.002) << "feed to " << p[0] << ", " << p[1] << ", " << p[2];
                    ++checked;
                }
                EXPECT_GT(checked, 100);
            }
    }
}

// A part with a 3D, a 2D and a bitmap operation, each calculated.
class MixedRoad : public MainRoad {
protected:
    void SetUp() override
    {
        MainRoad::SetUp();
        SetThePictureDecoder(&decoder);
        kxtest::WriteFileBytes(work / "outlines.dxf",
                               kxtest::LwPolylineDxf({{{{-20, -5}, {10, -5}, {10, 5}, {-20, 5}}, true},
                                                      {{{-10, 0}, {5, 2}}, false}}));
        const auto bmp = kxtest::MakeGreyBmp(4, 2, {0, 64, 128, 255, 255, 128, 64, 0}, 3937);
        kxtest::WriteFileBytes(work / "relief.bmp", std::string(bmp.begin(), bmp.end()));
        path = (work / "mixed.kxj").string();
    }
    void TearDown() override
    {
        SetThePictureDecoder(nullptr);
        MainRoad::TearDown();
    }
    // Files named by a project file are loaded by a read that shows its
    // progress.
    std::unique_ptr<KxProject> NewProjectShowingProgress()
    {
        return std::make_unique<KxProject>("", "part", "operation", machine, cutter, false, &progress);
    }
    std::unique_ptr<KxProject> NewMixedProject()
    {
        auto project = NewProjectShowingProgress();
        EXPECT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
        Part& part = *project->GetActivePart();
        auto& op = *static_cast<Operation*>(part.GetOperation(0));
        op.SetPrecision(0.5, 0.5, 1);
        op.ResetSegmentToPart();
        Operation2D& outline = *part.AddOperation2D(cutter);
        EXPECT_EQ(outline.LoadGeometryFile((work / "outlines.dxf").string(), false, false), Outlines2DLoaded);
        outline.SetZLevelPenDown(-0.5);
        OperationBitmap& relief = *part.AddOperationBitmap(cutter);
        EXPECT_EQ(relief.LoadBitmap((work / "relief.bmp").string()), BitmapLoaded);
        relief.SetZLevels(2.0, 1.0);
        project->SetSaveToolpaths(true);
        return project;
    }
    std::unique_ptr<KxProject> Open()
    {
        auto project = NewProjectShowingProgress();
        project->SetSaveToolpaths(true);
        int geometry = -1, second = -1, third = -1;
        EXPECT_EQ(project->LoadProject(path, kernel.path().string(), false, &geometry, &second, &third) &
                      kProjectErrorMask,
                  0);
        return project;
    }
    static bool NeedsCalculation(const KxProject& project, int operation)
    {
        return project.GetPart(0)->GetOperation(operation)->GetMovementList()->IsModified();
    }
    // The part's NC program after calculating what is outdated.
    std::string Program(KxProject& project, const std::string& name)
    {
        Part& part = *project.GetPart(0);
        EXPECT_EQ(part.CalculateToolpaths(false, 0), 0);
        const std::string program = (work / name).string();
        EXPECT_EQ(part.WriteNCProgram(program, 0, false), File_NCProgram::kWritten);
        return kxtest::ReadFileBytes(program);
    }

    kxtest::BmpTestDecoder decoder;
    Observer_NoProgress progress;
    std::string path;
};

TEST_F(MixedRoad, TwoDimensionalAndBitmapOperationsReachTheProgramTheTimeAndTheCache)
{
    auto project = NewMixedProject();
    Part& part = *project->GetActivePart();
    ASSERT_EQ(part.CalculateToolpaths(false, 0), 0);
    std::vector<const Toolpath23D_Base*> toolpaths;
    for (int i = 0; i < 3; ++i) {
        toolpaths.push_back(part.GetOperation(i)->GetMovementList());
        ASSERT_GT(toolpaths.back()->GetMovementCount(), 4) << i;
    }

    // The 2D operation alone is timed along its own path.
    for (int i : {0, 2})
        part.SetOperationsShown(false, 0, part.GetOperation(i));
    int timed = 0;
    double length = 0.0, minutes = 0.0, corrected = 0.0;
    part.CalculateMachiningTime(0, &timed, &length, &minutes, &corrected, false);
    EXPECT_EQ(timed, 1);
    double travel = 0.0;
    for (std::int64_t k = 1; k < toolpaths[1]->GetMovementCount(); ++k) {
        const CUTTERMOVEMENT& a = toolpaths[1]->GetMovement(k - 1);
        const CUTTERMOVEMENT& b = toolpaths[1]->GetMovement(k);
        travel += std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
    }
    EXPECT_NEAR(length, travel, 1e-9 * travel);
    EXPECT_GT(minutes, 0.0);
    for (int i : {0, 2})
        part.SetOperationsShown(true, 0, part.GetOperation(i));
    double allLength = 0.0, allMinutes = 0.0;
    part.CalculateMachiningTime(0, &timed, &allLength, &allMinutes, &corrected, false);
    EXPECT_EQ(timed, 3);
    EXPECT_GT(allLength, length);
    EXPECT_GT(allMinutes, minutes);

    // One program holds every movement of the three, in order.
    const std::string program = (work / "mixed.nc").string();
    ASSERT_EQ(part.WriteNCProgram(program, 0, true), File_NCProgram::kWritten);
    std::vector<kxtest::Position> expected;
    for (int i = 0; i < 3; ++i) {
        double ox = 0, oy = 0, oz = 0, oa = 0;
        part.GetOperation(i)->GetNCOffsets(&ox, &oy, &oz, &oa);
        for (std::int64_t k = 0; k < toolpaths[i]->GetMovementCount(); ++k) {
            const CUTTERMOVEMENT& m = toolpaths[i]->GetMovement(k);
            expected.push_back({m.x + ox, m.y + oy, m.z + oz, 0.0});
        }
    }
    kxtest::ExpectSamePath(kxtest::InterpretedPositions(Interpret(program)), expected);

    // Saved and opened again: all three come back movement for movement,
    // nothing is calculated, and the program is the same.
    ASSERT_TRUE(project->SaveProject(path, false));
    auto reopened = Open();
    EXPECT_TRUE(ui.shown().empty()) << ui.shown().back().text;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Toolpath23D_Base& read = *reopened->GetPart(0)->GetOperation(i)->GetMovementList();
        EXPECT_FALSE(read.IsModified());
        ASSERT_EQ(read.GetMovementCount(), toolpaths[i]->GetMovementCount());
        for (std::int64_t k = 0; k < read.GetMovementCount(); ++k)
            ASSERT_EQ(std::memcmp(&read.GetMovement(k), &toolpaths[i]->GetMovement(k), sizeof(CUTTERMOVEMENT)), 0);
    }
    const Toolpath23D_Base* loaded = reopened->GetPart(0)->GetOperation(0)->GetMovementList();
    EXPECT_EQ(Program(*reopened, "again.nc"), kxtest::ReadFileBytes(program));
    EXPECT_EQ(reopened->GetPart(0)->GetOperation(0)->GetMovementList(), loaded); // not calculated again
}

// The byte offsets of each record of a cache, and of the table's checksums.
struct CacheLayout {
    std::vector<std::size_t> records; // and the table's offset last
    explicit CacheLayout(const std::string& bytes)
    {
        std::size_t at = 10;
        std::int32_t count = 0;
        std::memcpy(&count, bytes.data() + 6, 4);
        for (int r = 0; r < count; ++r) {
            records.push_back(at);
            std::int64_t n = 0;
            std::int32_t rows = 0, columns = 0;
            std::memcpy(&n, bytes.data() + at + 12, 8);
            at += 20 + 40 * static_cast<std::size_t>(n);
            std::memcpy(&rows, bytes.data() + at, 4);
            std::memcpy(&columns, bytes.data() + at + 4, 4);
            at += 8 + 8 * static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
        }
        records.push_back(at);
    }
    // After an edit of record r's bytes: its checksum in the table again.
    void Reseal(std::string& bytes, int r) const
    {
        ContentHash h;
        h.Add(bytes.data() + records[r], records[r + 1] - records[r]);
        const std::uint64_t sum = h.Value();
        std::memcpy(bytes.data() + records.back() + 4 + 16 * r + 8, &sum, 8);
    }
};

// What a cache holds never changes a program: not when the project was
// changed after the cache was written (a save killed between the project
// file and its cache), not when the cache was edited, and not after a
// recalculation of an operation whose grid came from the cache.
TEST_F(MixedRoad, NoStaleOrCraftedCacheChangesAProgram)
{
    auto project = NewMixedProject();
    ASSERT_EQ(project->GetActivePart()->CalculateToolpaths(false, 0), 0);
    ASSERT_TRUE(project->SaveProject(path, false));
    const std::string cache = kxtest::ReadFileBytes(path + ".ktp");
    const std::string reference = Program(*project, "reference.nc");

    // The project file of a changed strategy beside the old cache.
    auto changed = Open();
    static_cast<Operation*>(changed->GetPart(0)->GetOperation(0))->SetStrategy(Strategy_Crosswise);
    ASSERT_TRUE(changed->GetProjectFile()->Write(path, false, true));
    const std::string changedReference = Program(*changed, "changed.nc");
    ASSERT_NE(changedReference, reference);
    const std::size_t shown = ui.shown().size();
    auto stale = Open();
    EXPECT_TRUE(NeedsCalculation(*stale, 0));
    EXPECT_FALSE(NeedsCalculation(*stale, 1));
    ASSERT_EQ(ui.shown().size(), shown + 1);
    EXPECT_NE(ui.shown().back().text.find(path), std::string::npos);
    EXPECT_EQ(Program(*stale, "stale.nc"), changedReference);
    ASSERT_TRUE(project->GetProjectFile()->Write(path, false, true));

    const CacheLayout layout(cache);
    const std::size_t firstMovement = layout.records[0] + 20;
    struct Case {
        const char* name;
        std::function<void(std::string&)> edit;
    };
    const std::vector<Case> cases = {
        {"another kind", [&](std::string& b) { b[layout.records[0] + 8] = 6; }},
        {"the rotary flag", [&](std::string& b) { b[firstMovement + 28] |= kMoveRotary; }},
        {"a feed factor that is not a number",
         [&](std::string& b) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             std::memcpy(b.data() + firstMovement + 40 + 24, &nan, 4);
         }},
        {"a 1 x 1 grid",
         [&](std::string& b) {
             std::int64_t n = 0;
             std::memcpy(&n, b.data() + layout.records[0] + 12, 8);
             const std::size_t grid = layout.records[0] + 20 + 40 * static_cast<std::size_t>(n);
             const std::int32_t one = 1;
             std::memcpy(b.data() + grid, &one, 4);
             std::memcpy(b.data() + grid + 4, &one, 4);
             // The cells after the first become the padding of the record.
             b.erase(grid + 16, layout.records[1] - grid - 16);
             const std::uint64_t offset = layout.records.back() - (layout.records[1] - grid - 16);
             std::memcpy(b.data() + b.size() - 16, &offset, 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = cache;
        c.edit(bytes);
        // Sealed again, so that only the content gives it away.
        CacheLayout(bytes).Reseal(bytes, 0);
        kxtest::WriteFileBytes(path + ".ktp", bytes);
        auto opened = Open();
        EXPECT_EQ(Program(*opened, std::string("crafted.nc")), reference);
    }

    // A grid of the right size but other heights loads; the next
    // calculation of its operation does not build on it.
    {
        std::string bytes = cache;
        std::int64_t n = 0;
        std::memcpy(&n, bytes.data() + layout.records[0] + 12, 8);
        const std::size_t cells = layout.records[0] + 20 + 40 * static_cast<std::size_t>(n) + 8;
        for (std::size_t at = cells; at < layout.records[1]; at += 8) {
            const double low = -50.0;
            std::memcpy(bytes.data() + at, &low, 8);
        }
        layout.Reseal(bytes, 0);
        kxtest::WriteFileBytes(path + ".ktp", bytes);
        auto opened = Open();
        EXPECT_FALSE(NeedsCalculation(*opened, 0));
        auto& op = *static_cast<Operation*>(opened->GetPart(0)->GetOperation(0));
        op.SetDirection(1);
        auto fresh = NewMixedProject();
        static_cast<Operation*>(fresh->GetPart(0)->GetOperation(0))->SetDirection(1);
        EXPECT_EQ(Program(*opened, "recalculated.nc"), Program(*fresh, "fresh.nc"));
    }
}

} // namespace
} // namespace kx
