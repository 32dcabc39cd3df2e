// The batch run of the real program (Kx project.kxj out.nc) as a server
// starts it from cron: without a display, on a first start whose data folder
// is not there yet, with names relative to the folder it was started in. It
// never waits for an answer, writes every part it can, and says on the
// standard error which part failed and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/RegistryHelpers.h"
#include "support/RunProcess.h"
#include "support/ScopedRegistry.h"
#include "support/TempDir.h"
#include "support/TestMeshes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 300;

// One part of a project file: its name, machine, kind of axes and one
// finishing operation with a ball cutter.
struct PartText {
    std::string name;
    std::string operation;
    std::string machine = "Generic 3-axis machine";
    int operationsType = 0;
    double feed = 30;
};

std::string ProjectText(const std::string& geometry, const std::vector<PartText>& parts, bool cache = false)
{
    std::string text = "[Korvantix Project]\nVersion = 5.0\nCADFile = " + geometry +
                       "\nNumberOfParts = " + std::to_string(parts.size()) +
                       "\nActivePartIndex = 0\nSaveToolPaths = " + (cache ? "1" : "0") + "\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartText& p = parts[i];
        const std::string part = "Part" + std::to_string(i);
        text += "\n[" + part + "]\nName = " + p.name + "\nMachine = " + p.machine +
                "\nOperationsType = " + std::to_string(p.operationsType) + "\nNumberOfOperations = 1\n";
        text += "\n[" + part + " Operation0]\nName = " + p.operation +
                "\nCutter = Ball nose, radius 1.5 = diameter 3 mm\nVisible = 1\nFeedrate = " +
                std::to_string(p.feed) + "\nToolpathDistance = 2\nToolpathStepsize = 1\n";
    }
    return text;
}

// Whether an NC program was written that cuts.
bool Cuts(const fs::path& file)
{
    return kxtest::ReadFileBytes(file).find("\nG1 ") != std::string::npos;
}

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        kxtest::WriteFileBytes(dir / "box.stl", kxtest::BoxStl(40, 30, 10));
        // A first start: the data folder the preferences name is not there.
        kx::KernelProfile().WriteString("Preferences File Locations", "DataLocation",
                                        (dir / "data" / "").string());
    }

    // Kx with the arguments, started in folder, without a display.
    kxtest::ProcessResult Run(const std::vector<std::string>& arguments, const fs::path& folder)
    {
        std::vector<std::string> argv{std::string(KX_PROGRAM_FOLDER) + "/Kx"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return kxtest::RunProcess(argv, kSeconds,
                                  {"KX_REGISTRY_DIR=" + registry.folder().string(), "DISPLAY", "WAYLAND_DISPLAY"},
                                  folder.string());
    }

    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
};

TEST_F(BatchRun, EachPartFailsOnItsOwnAndTheOthersAreStillWritten)
{
    kxtest::WriteFileBytes(dir / "job.kxj", ProjectText("box.stl", {{"Top", "Finish top", {}, 0, 0},
                                                                    {"Second", "Finish second"}}));
    const kxtest::ProcessResult run = Run({(dir / "job.kxj").string(), (dir / "out.nc").string()}, dir.path());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_FALSE(fs::exists(dir / "out.nc"));
    EXPECT_TRUE(Cuts(dir / "out#2.nc")) << run.output;
    // The first start's notice went to the standard error, not to a box.
    EXPECT_NE(run.output.find("could not be located and will be created"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_directory(dir / "data")) << run.output;
    EXPECT_NE(run.output.find("Operation 'Finish top' Of Part 'Top': The feedrate should be larger than 0."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Kx: Part 1 'Top' of the project gave no NC program (" + (dir / "out.nc").string() +
                              ")."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Finish second"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Kx: Part 2"), std::string::npos) << run.output;
}

TEST_F(BatchRun, AWarningGoesToTheStandardErrorAndTheProgramIsWritten)
{
    const struct {
        const char* what;
        PartText part;
        bool cache;
        const char* warning;
    } cases[] = {
        {"a part on the rotation axis of a 3-axis machine", {"Round", "Finish", "Generic 3-axis machine", 1},
         false, "does not support rotation-axis"},
        {"a toolpath cache that cannot be read", {"Top", "Finish"}, true, "Error while loading toolpaths from disk"},
    };
    for (const auto& c : cases) {
        const fs::path project = dir / "job.kxj";
        kxtest::WriteFileBytes(project, ProjectText("box.stl", {c.part}, c.cache));
        if (c.cache)
            kxtest::WriteFileBytes(dir / "job.kxj.ktp", "this is no toolpath cache\n");
        const fs::path out = dir / "out.nc";
        fs::remove(out);
        const kxtest::ProcessResult run = Run({project.string(), out.string()}, dir.path());
        ASSERT_FALSE(run.timedOut) << c.what << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_TRUE(Cuts(out)) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << c.what << "\n" << run.output;
    }
}

TEST_F(BatchRun, NamesAreRelativeToTheStartFolderAndTheGeometryToTheProject)
{
    // The project names its geometry relative to its own folder; the
    // program is started in other folders with relative names.
    fs::create_directories(dir / "jobs" / "nc");
    fs::create_directories(dir / "geo");
    fs::create_directories(dir / "elsewhere");
    fs::rename(dir / "box.stl", dir / "geo" / "box.stl");
    kxtest::WriteFileBytes(dir / "jobs" / "job.kxj", ProjectText("../geo/box.stl", {{"Top", "Finish"}}));
    const struct {
        const char* start;
        const char* project;
        const char* output;
        const char* written;
    } cases[] = {
        {"", "jobs/job.kxj", "jobs/nc/a.nc", "jobs/nc/a.nc"},
        {"jobs", "./job.kxj", "nc/b.nc", "jobs/nc/b.nc"},
        {"jobs", "job.kxj", "c.nc", "jobs/c.nc"},
        {"elsewhere", "../jobs/job.kxj", "d.nc", "elsewhere/d.nc"},
        {"jobs/nc", "../../geo/box.stl", "e.nc", "jobs/nc/e.nc"},
    };
    for (const auto& c : cases) {
        const kxtest::ProcessResult run = Run({c.project, c.output}, dir / c.start);
        ASSERT_FALSE(run.timedOut) << c.project << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << c.project << "\n" << run.output;
        EXPECT_TRUE(Cuts(dir / c.written)) << c.project << " -> " << c.written << "\n" << run.output;
    }
}

TEST_F(BatchRun, AProjectThatCannotBeReadFailsByNameAndWritesNothing)
{
    kxtest::WriteFileBytes(dir / "broken.kxj", "this is no project\n");
    const kxtest::ProcessResult run = Run({"broken.kxj", "out.nc"}, dir.path());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_FALSE(fs::exists(dir / "out.nc"));
    EXPECT_NE(run.output.find("Project file is corrupt."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Kx: No project is open"), std::string::npos) << run.output;
}

} // namespace
