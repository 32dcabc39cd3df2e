// The batch run of the real program (Kx project.kxj out.nc) as a server
// starts it from cron: without a display, on a first start whose data folder
// is not there yet, with names relative to the folder it was started in. It
// never waits for an answer, writes every part it can, and says on the
// standard error which part failed and why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "common/RegistryHelpers.h"
#include "calc/CutterAroundAxis.h"
#include "calc/CutterOnMesh.h"
#include "files/Rs274Check.h"
#include "support/RunProcess.h"
#include "support/ScopedRegistry.h"
#include "support/TempDir.h"
#include "support/TestMeshes.h"
#include "support/TestOutlines.h"
#include "support/TestPictures.h"

namespace {

namespace fs = std::filesystem;
using kxtest::BoxFacets;

constexpr int kSeconds = 300;

constexpr const char* kBall3 = "Ball nose, radius 1.5 = diameter 3 mm";

// The keys of a finishing operation with a ball cutter, tilted by `tilt`
// degrees where the part stands on a 5th axis.
std::string FinishingKeys(const std::string& name, double feed, const std::string& more = "", int tilt = 0)
{
    return "Name = " + name + "\nCutter = " + kBall3 + "\nVisible = 1\nFeedrate = " + std::to_string(feed) +
           "\nToolpathDistance = 2\nToolpathStepsize = 1\nTiltAngle = " + std::to_string(tilt) + "\n" + more;
}

// A 2D operation following the outlines of a drawing at one depth, unscaled
// and unmoved.
std::string OutlineKeys(const std::string& file, double depth)
{
    return std::string("Name = Engrave\nCutter = ") + kBall3 +
           "\nOperationType = 0\nVisible = 1\nFeedrate = 30\n2DGeometryFileName = " + file +
           "\nzLevelPenDown = " + std::to_string(depth) +
           "\nzLevelPenUp = 5\nScaleX = 1\nScaleY = 1\nTranslateX = 0\nTranslateY = 0\nzRotation = 0\n"
           "RelativeToPart = 0\n";
}

// A relief of a picture.
std::string PictureKeys(const std::string& file)
{
    return std::string("Name = Relief\nCutter = ") + kBall3 +
           "\nOperationType = 2\nVisible = 1\nFeedrate = 30\nBitmapFileName = " + file +
           "\nToolpathDistance = 0.5\nToolpathStepsize = 0.5\nzLevelWhite = 2\nzLevelBlack = 1\nTiltAngle = 0\n";
}

// One part of a project file: its name, machine, kind of axes and its
// operations (one finishing operation with a ball cutter unless given).
struct PartText {
    std::string name;
    std::string operation;
    std::string machine = "Generic 3-axis machine";
    int operationsType = 0;
    double feed = 30;
    std::vector<std::string> operations = {};
};

std::string ProjectText(const std::string& geometry, const std::vector<PartText>& parts, bool cache = false)
{
    std::string text = "[Korvantix Project]\nVersion = 5.0\nCADFile = " + geometry +
                       "\nNumberOfParts = " + std::to_string(parts.size()) +
                       "\nActivePartIndex = 0\nSaveToolPaths = " + (cache ? "1" : "0") + "\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartText& p = parts[i];
        const std::string part = "Part" + std::to_string(i);
        const std::vector<std::string> operations =
            p.operations.empty() ? std::vector<std::string>{FinishingKeys(p.operation, p.feed)} : p.operations;
        text += "\n[" + part + "]\nName = " + p.name + "\nMachine = " + p.machine +
                "\nOperationsType = " + std::to_string(p.operationsType) +
                "\nNumberOfOperations = " + std::to_string(operations.size()) + "\n";
        for (std::size_t j = 0; j < operations.size(); ++j)
            text += "\n[" + part + " Operation" + std::to_string(j) + "]\n" + operations[j];
    }
    return text;
}

// Whether an NC program was written that cuts.
bool Cuts(const fs::path& file)
{
    return kxtest::ReadFileBytes(file).find("\nG1 ") != std::string::npos;
}

// What the interpreter makes of an NC program, which it must accept; the
// tool table holds the cutter the program changes to.
std::vector<kxtest::Position> Interpreted(const fs::path& program)
{
    const std::string text = kxtest::ReadFileBytes(program);
    std::smatch tool;
    if (!std::regex_search(text, tool, std::regex(R"(\bT(\d+))"))) {
        ADD_FAILURE() << "no tool change in " << program;
        return {};
    }
    const fs::path table = program.parent_path() / "tools.tbl";
    kxtest::WriteFileBytes(table, "T" + tool[1].str() + " P1 D3.0 Z0 ;ball\n");
    const kxtest::ProcessResult run = kxtest::RunRs274(table.string(), program.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return kxtest::InterpretedPositions(run.output);
}

// Whether the interpreter went through the points one after another, each
// within the written precision.
bool MovesThrough(const std::vector<kxtest::Position>& moves, const std::vector<kxtest::Position>& points)
{
    constexpr double kResolution = 0.0006;
    const auto near = [](const kxtest::Position& a, const kxtest::Position& b) {
        for (int k = 0; k < 4; ++k)
            if (std::fabs(a[k] - b[k]) > kResolution)
                return false;
        return true;
    };
    for (std::size_t start = 0; start + points.size() <= moves.size(); ++start) {
        std::size_t k = 0;
        while (k < points.size() && near(moves[start + k], points[k]))
            ++k;
        if (k == points.size())
            return true;
    }
    return false;
}

// A picture's relief wrapped round the rotation axis, exactly: the pixel in
// row r (of rows, the first at the largest angle) and column c is the
// solid of the points x0 + c pw <= x <= x0 + (c + 1) pw, at angles (from +Z
// toward +Y) between (rows - 1 - r) ph / radius and (rows - r) ph / radius
// radians, no farther from the axis than its height. Nothing here is
// shared with the program.
class WrappedPicture {
public:
    WrappedPicture(int columns, int rows, std::vector<double> heights, double x0, double pw, double ph, double radius)
        : columns(columns), rows(rows), heights(std::move(heights)), x0(x0), pw(pw), ph(ph), radius(radius)
    {
    }

    // How far a ball of radius ball whose tip stands `tip` from the axis at
    // x and `degrees` keeps clear of the relief: below 0 where it cuts in.
    double Clearance(double x, double degrees, double tip, double ball) const
    {
        const double centre = tip + ball;
        const double angle = degrees * 3.14159265358979323846 / 180.0;
        double nearest = std::numeric_limits<double>::infinity();
        for (int r = 0; r < rows; ++r) {
            const double a0 = (rows - 1 - r) * ph / radius, a1 = a0 + ph / radius;
            for (int c = 0; c < columns; ++c) {
                const double rho = heights[std::size_t(r * columns + c)];
                const double left = x0 + c * pw;
                const double dx = std::max({left - x, x - left - pw, 0.0});
                nearest = std::min(nearest, std::hypot(dx, ToSector(centre, angle, a0, a1, rho)));
            }
        }
        return nearest - ball;
    }

private:
    // The distance of the point at distance d from the axis and angle a
    // from the sector of radius rho between angles a0 and a1, in the plane
    // across the axis.
    static double ToSector(double d, double a, double a0, double a1, double rho)
    {
        const double twoPi = 2.0 * 3.14159265358979323846;
        const double within = std::remainder(a - (a0 + a1) / 2, twoPi);
        if (std::fabs(within) <= (a1 - a0) / 2)
            return std::max(d - rho, 0.0);
        double best = std::numeric_limits<double>::infinity();
        for (const double edge : {a0, a1}) {
            const double turn = std::remainder(a - edge, twoPi);
            const double along = std::clamp(d * std::cos(turn), 0.0, rho);
            best = std::min(best, std::sqrt(std::max(d * d + along * along - 2 * d * along * std::cos(turn), 0.0)));
        }
        return best;
    }

    int columns, rows;
    std::vector<double> heights;
    double x0, pw, ph, radius;
};

// Every position of a program on the rotation axis, and every straight move
// between two (read every 0.1 mm and 1 degree), keeps a ball of radius
// `ball` outside the exact wrapped relief; clearances gets each position's.
void ExpectOutsideWrapped(const WrappedPicture& exact, const std::vector<kxtest::Position>& moves, double ball,
                          std::vector<double>& clearances)
{
    clearances.clear();
    for (std::size_t k = 0; k < moves.size(); ++k) {
        const kxtest::Position& p = moves[k];
        clearances.push_back(exact.Clearance(p[0], p[3], p[2], ball));
        ASSERT_GE(clearances.back(), -0.005) << "X" << p[0] << " Z" << p[2] << " A" << p[3];
        if (k == 0)
            continue;
        const kxtest::Position& b = moves[k - 1];
        const int samples = static_cast<int>(std::max(std::fabs(p[0] - b[0]) / 0.1, std::fabs(p[3] - b[3]) / 1.0)) + 1;
        for (int s = 1; s < samples; ++s) {
            const double t = double(s) / samples;
            const double x = b[0] + t * (p[0] - b[0]), z = b[2] + t * (p[2] - b[2]), a = b[3] + t * (p[3] - b[3]);
            ASSERT_GE(exact.Clearance(x, a, z, ball), -0.005)
                << "X" << x << " Z" << z << " A" << a << " on the way from X" << b[0] << " Z" << b[2] << " A" << b[3]
                << " to X" << p[0] << " Z" << p[2] << " A" << p[3];
        }
    }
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

// The batch run's output is the program's to name: a link planted there is
// replaced, the file it points to stays; and a run that succeeds reports no
// failed call of the kernel.
TEST_F(BatchRun, TheOutputReplacesALinkAndAGoodRunIsQuiet)
{
    const fs::path project = dir / "job.kxj";
    kxtest::WriteFileBytes(project, ProjectText("box.stl", {{"Top", "Finish"}}));
    const fs::path out = dir / "out.nc";
    const fs::path victim = dir / "victim.txt";
    kxtest::WriteFileBytes(victim, "someone else's file");
    fs::create_symlink(victim, out);
    const kxtest::ProcessResult run = Run({project.string(), out.string()}, dir.path());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(kxtest::ReadFileBytes(victim), "someone else's file");
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_TRUE(Cuts(out)) << run.output;
    EXPECT_EQ(run.output.find("of the kernel failed"), std::string::npos) << run.output;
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

// A 2D operation reaches the program of a batch run, alone and beside a 3D
// and a picture operation: the interpreter accepts the program and moves
// along each outline of the drawing at the operation's depth.
TEST_F(BatchRun, TwoDimensionalOperationsAreWrittenAlongTheirOutlines)
{
    const std::vector<kxtest::TestOutline> outlines = {
        {{{-20.125, -5.5}, {10.25, -5.5}, {10.25, 5.0625}, {-20.125, 5.0625}}, true},
        {{{-10, 0.3333}, {5.3125, 2}}, false},
    };
    kxtest::WriteFileBytes(dir / "outlines.dxf", kxtest::LwPolylineDxf(outlines));
    const auto bmp = kxtest::MakeGreyBmp(4, 2, {0, 64, 128, 255, 255, 128, 64, 0}, 3937);
    kxtest::WriteFileBytes(dir / "relief.bmp", std::string(bmp.begin(), bmp.end()));
    constexpr double kDepth = -1.25;
    const struct {
        const char* what;
        std::string geometry;
        std::vector<std::string> operations;
    } cases[] = {
        {"a 2D job", "<none>", {OutlineKeys("outlines.dxf", kDepth)}},
        {"a 3D, a 2D and a picture operation", "box.stl",
         {FinishingKeys("Finish", 30), OutlineKeys("outlines.dxf", kDepth), PictureKeys("relief.bmp")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::WriteFileBytes(dir / "job.kxj", ProjectText(c.geometry, {{"Part", "", {}, 0, 30, c.operations}}));
        const fs::path out = dir / "out.nc";
        fs::remove(out);
        const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<kxtest::Position> moves = Interpreted(out);
        for (const kxtest::TestOutline& outline : outlines) {
            std::vector<kxtest::Position> along;
            for (const auto& [x, y] : outline.points)
                along.push_back({x, y, kDepth, 0.0});
            if (outline.closed)
                along.push_back(along.front());
            EXPECT_TRUE(MovesThrough(moves, along))
                << "outline from " << along.front()[0] << ", " << along.front()[1] << "\n"
                << kxtest::ReadFileBytes(out);
        }
    }
}

// The feed positions of an NC program the way the shipped postprocessor
// writes them (G0 or G1 and all three coordinates on every line), each with
// whether it is a feed move.
std::vector<std::pair<std::array<double, 3>, bool>> WrittenPositions(const fs::path& program)
{
    std::vector<std::pair<std::array<double, 3>, bool>> out;
    const std::string text = kxtest::ReadFileBytes(program);
    const std::regex line(R"(^G([01]) X(\S+) Y(\S+) Z(\S+))", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back({{std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])}, (*it)[1] == "1"});
    return out;
}

// A picture's relief as the program mills it: each pixel a column on the
// floor at Z 0, as high as its grey is light (white at `white`), the
// picture's top row at the relief's far end in Y, as it looks from above.
std::vector<kxtest::Tri> PixelColumns(const std::vector<std::uint8_t>& grey, int width, int height, double x0,
                                      double y0, double sizeX, double sizeY, double white)
{
    std::vector<kxtest::Tri> columns;
    const double w = sizeX / width, h = sizeY / height;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const double top = white * grey[std::size_t(row * width + column)] / 255.0;
            const double left = x0 + column * w, right = left + w;
            const double front = y0 + (height - 1 - row) * h, back = front + h;
            const double c[8][3] = {{left, front, 0},  {right, front, 0},  {right, back, 0},  {left, back, 0},
                                    {left, front, top}, {right, front, top}, {right, back, top}, {left, back, top}};
            const int quads[5][4] = {{4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
            for (const auto& q : quads)
                for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
                    kxtest::Tri tri;
                    for (int v = 0; v < 3; ++v)
                        std::copy(c[t[v]], c[t[v]] + 3, tri.p[v]);
                    columns.push_back(tri);
                }
        }
    return columns;
}

// A picture of 3 x 3 grey pixels, black at the corners and white at the
// middle of each side, as an 18 x 10 mm relief finished in circles round its
// centre: the outer rings are arcs over the corners only, and no arc runs on
// into the next in a straight cut past the white middle of the side between
// them (a 2 mm gouge once). Every feed move, sampled along its length,
// stays above the exact cutter over the pixels' columns.
TEST_F(BatchRun, CircularFinishesOfAPictureCutNoArcIntoTheNext)
{
    constexpr int kPixels = 3;
    const std::vector<std::uint8_t> grey = {0, 255, 0, 255, 128, 255, 0, 255, 0};
    const auto bmp = kxtest::MakeGreyBmp(kPixels, kPixels, grey, 3937);
    kxtest::WriteFileBytes(dir / "relief.bmp", std::string(bmp.begin(), bmp.end()));
    constexpr double kX0 = 7, kY0 = -4, kSizeX = 18, kSizeY = 10, kWhite = 2;
    const std::vector<kxtest::Tri> columns = PixelColumns(grey, kPixels, kPixels, kX0, kY0, kSizeX, kSizeY, kWhite);
    const struct {
        const char* cutter;
        kxtest::CutterProfile profile;
        int strategy;
    } cases[] = {
        {"Flat end mill, diameter 3 mm", kxtest::CutterProfile::Flat(1.5), 14},
        {"Flat end mill, diameter 3 mm", kxtest::CutterProfile::Flat(1.5), 15},
        {kBall3, kxtest::CutterProfile::Ball(1.5), 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutter << ", strategy " << c.strategy);
        const std::string keys =
            std::string("Name = Relief\nCutter = ") + c.cutter +
            "\nOperationType = 2\nVisible = 1\nFeedrate = 300\nBitmapFileName = relief.bmp\n"
            "ToolpathDistance = 0.5\nToolpathStepsize = 0.5\nzLevelWhite = 2\nzLevelBlack = 0\nTiltAngle = 0\n"
            "BitmapDimensionsType = 3\nxBitmapSize = 18\nyBitmapSize = 10\nxTranslation = 7\nyTranslation = -4\n"
            "SegmentMethod = 3\nBordersizeMethod = 0\nRoughingSkin = 0\nStrategy = " +
            std::to_string(c.strategy) + "\n";
        kxtest::WriteFileBytes(dir / "job.kxj", ProjectText("<none>", {{"Part", "", {}, 0, 30, {keys}}}));
        const fs::path out = dir / "out.nc";
        fs::remove(out);
        const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const kxtest::CutterOnMesh exact(c.profile, columns);
        const auto positions = WrittenPositions(out);
        int feeds = 0;
        for (std::size_t i = 1; i < positions.size(); ++i) {
            if (!positions[i].second)
                continue;
            ++feeds;
            const auto& a = positions[i - 1].first;
            const auto& b = positions[i].first;
            const int samples = static_cast<int>(std::hypot(b[0] - a[0], b[1] - a[1]) / 0.05) + 1;
            for (int k = 0; k <= samples; ++k) {
                const double t = double(k) / samples;
                const double x = a[0] + t * (b[0] - a[0]), y = a[1] + t * (b[1] - a[1]), z = a[2] + t * (b[2] - a[2]);
                // The written precision and the cells' sampling of an edge.
                ASSERT_GE(z, exact.TipHeight(x, y) - 0.02)
                    << "move " << i << " from " << a[0] << "," << a[1] << "," << a[2] << " to " << b[0] << "," << b[1]
                    << "," << b[2] << " at " << x << "," << y;
            }
        }
        EXPECT_GT(feeds, 100);
    }
}

// A picture finished in parallel rows with each shipped cutter, along X
// and along Y: the program's points on the relief's outer rows and columns
// stand on the border's edge, off their cells' centres, and beside a
// pixel's step a V's height there is no blend of its cells' (a V of 60
// degrees went 0.3 to 0.4 mm into the edge pixels once). Every written
// point stays above the exact cutter over the pixels' columns.
TEST_F(BatchRun, ParallelFinishesOfAPictureStandOnItsEdgePixels)
{
    constexpr int kWidth = 6, kHeight = 5;
    std::vector<std::uint8_t> grey;
    for (int k = 0; k < kWidth * kHeight; ++k)
        grey.push_back(static_cast<std::uint8_t>((k * 97 + 13) % 256));
    const auto bmp = kxtest::MakeGreyBmp(kWidth, kHeight, grey, 3937);
    kxtest::WriteFileBytes(dir / "relief.bmp", std::string(bmp.begin(), bmp.end()));
    constexpr double kX0 = 0, kY0 = -2.1, kSizeX = 12.9, kSizeY = 10.75, kWhite = 2.5;
    const std::vector<kxtest::Tri> columns = PixelColumns(grey, kWidth, kHeight, kX0, kY0, kSizeX, kSizeY, kWhite);
    const struct {
        const char* cutter;
        kxtest::CutterProfile profile;
    } cutters[] = {
        {kBall3, kxtest::CutterProfile::Ball(1.5)},
        {"Flat end mill, diameter 3 mm", kxtest::CutterProfile::Flat(1.5)},
        {"V cutter 60 degrees, diameter 6 mm", kxtest::CutterProfile::Vee(3.0, 30.0)},
        {"V cutter 90 degrees, diameter 6 mm", kxtest::CutterProfile::Vee(3.0, 45.0)},
        {"Bull nose, diameter 6 mm, corner radius 1 mm", kxtest::CutterProfile::BullNose(3.0, 1.0)},
    };
    for (const auto& c : cutters)
        for (const int strategy : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.cutter << ", strategy " << strategy);
            const std::string keys =
                std::string("Name = Relief\nCutter = ") + c.cutter +
                "\nOperationType = 2\nVisible = 1\nFeedrate = 300\nBitmapFileName = relief.bmp\n"
                "ToolpathDistance = 0.6\nToolpathStepsize = 0.6\nzLevelWhite = 2.5\nzLevelBlack = 0\nTiltAngle = 0\n"
                "BitmapDimensionsType = 3\nxBitmapSize = 12.9\nyBitmapSize = 10.75\nxTranslation = 0\n"
                "yTranslation = -2.1\nSegmentMethod = 3\nBordersizeMethod = 0\nRoughingSkin = 0\nStrategy = " +
                std::to_string(strategy) + "\n";
            kxtest::WriteFileBytes(dir / "job.kxj", ProjectText("<none>", {{"Part", "", {}, 0, 30, {keys}}}));
            const fs::path out = dir / "out.nc";
            fs::remove(out);
            const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
            ASSERT_FALSE(run.timedOut) << run.output;
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const kxtest::CutterOnMesh exact(c.profile, columns);
            // Feed points on the -X, -Y, +X and +Y edges.
            int onEdge[4] = {0, 0, 0, 0};
            for (const auto& [p, feed] : WrittenPositions(out)) {
                if (!feed)
                    continue;
                // Written to the thousandth: the point stands for one
                // within half of that in X and Y, and its Z as much lower.
                ASSERT_GE(p[2], exact.LowestTipWithin(p[0], p[1], 0.0005) - 0.0005)
                    << "at " << p[0] << "," << p[1] << "," << p[2];
                onEdge[0] += std::fabs(p[0] - kX0) < 0.01;
                onEdge[1] += std::fabs(p[1] - kY0) < 0.01;
                onEdge[2] += std::fabs(p[0] - kX0 - kSizeX) < 0.01;
                onEdge[3] += std::fabs(p[1] - kY0 - kSizeY) < 0.01;
            }
            for (int side = 0; side < 4; ++side)
                EXPECT_GT(onEdge[side], 2) << "side " << side;
        }
}

// A project that states the unit of its files reads them in that unit: the
// preference of the session that runs it (here inch, where the files are in
// millimetres) changes no coordinate of its program.
TEST_F(BatchRun, AProjectReadsItsFilesInItsOwnUnitWhateverThePreferenceSays)
{
    const std::vector<kxtest::TestOutline> outlines = {
        {{{-20.125, -5.5}, {10.25, -5.5}, {10.25, 5.0625}, {-20.125, 5.0625}}, true}};
    kxtest::WriteFileBytes(dir / "outlines.dxf", kxtest::LwPolylineDxf(outlines));
    std::string project = ProjectText(
        "box.stl", {{"Part", "", {}, 0, 30, {FinishingKeys("Finish", 30), OutlineKeys("outlines.dxf", -1.25)}}});
    const std::string version = "Version = 5.0\n";
    project.insert(project.find(version) + version.size(), "CADFileUnit = 0\n");
    kxtest::WriteFileBytes(dir / "job.kxj", project);
    std::vector<std::string> programs;
    for (int inch : {0, 1}) {
        SCOPED_TRACE(inch ? "inch" : "mm");
        kx::KernelProfile().WriteInt("Preferences General", "Unit", inch);
        const fs::path out = dir / "out.nc";
        fs::remove(out);
        const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        programs.push_back(kxtest::ReadFileBytes(out));
        double highest = 0;
        for (const kxtest::Position& move : Interpreted(out))
            highest = std::max(highest, std::fabs(move[0]));
        EXPECT_LT(highest, 60.0) << "the 40 mm box read as inches";
    }
    EXPECT_EQ(programs[0], programs[1]);
}

// A part whose program would hold no movement (a contour strategy on a flat
// plate finds no contour) gives no program, says so on the standard error
// and ends with a status that is not 0.
TEST_F(BatchRun, AProgramWithoutMovementsIsAFailure)
{
    kxtest::WriteFileBytes(dir / "plate.stl", "solid plate\n"
                                              " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                                              "   vertex 20 0 0\n   vertex 20 20 0\n  endloop\n endfacet\n"
                                              " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                                              "   vertex 20 20 0\n   vertex 0 20 0\n  endloop\n endfacet\n"
                                              "endsolid plate\n");
    kxtest::WriteFileBytes(dir / "job.kxj",
                           ProjectText("plate.stl", {{"Plate", "", {}, 0, 30,
                                                      {FinishingKeys("Contour", 30, "Strategy = 9\n")}}}));
    const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_FALSE(fs::exists(dir / "out.nc"));
    EXPECT_NE(run.output.find("Kx: Part 1 'Plate' of the project gave no NC program"), std::string::npos)
        << run.output;
}

// A batch run has nobody to read a warning: what the project does not name
// (a machine or cutter the drivers folder lacks, or the whole folder) is
// not put in its place. That part gets no program and the status says so;
// the other parts are written.
TEST_F(BatchRun, AMachineOrCutterTheProjectNamesIsNeverReplaced)
{
    PartText missingMachine{"Lost", "Finish", "Machine nobody has"};
    PartText missingCutter{"Blunt", "", "Generic 3-axis machine", 0, 30,
                           {"Name = Finish\nCutter = Cutter nobody has\nFeedrate = 30\nTiltAngle = 0\n"}};
    const struct {
        const char* what;
        PartText part;
        bool driversGone;
        std::string message;
    } cases[] = {
        {"a machine not in the drivers folder", missingMachine, false,
         "its machine 'Machine nobody has' is not in the drivers folder"},
        {"a cutter not in the drivers folder", missingCutter, false,
         "the cutter 'Cutter nobody has' of its operation 'Finish' is not in the drivers folder"},
        // Whatever stands in for the whole folder, nothing is written.
        {"no drivers folder", {"Top", "Finish"}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.driversGone)
            kx::KernelProfile().WriteString("Preferences File Locations", "DriversLocation",
                                            (dir / "gone" / "").string());
        kxtest::WriteFileBytes(dir / "job.kxj", ProjectText("box.stl", {c.part, {"Second", "Finish second"}}));
        fs::remove(dir / "out.nc");
        fs::remove(dir / "out#2.nc");
        const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_FALSE(fs::exists(dir / "out.nc")) << run.output;
        // The second part names what there is, unless nothing is there.
        EXPECT_EQ(Cuts(dir / "out#2.nc"), !c.driversGone) << run.output;
        if (c.driversGone)
            continue;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Kx: Part 1 '" + c.part.name + "' of the project gave no NC program"),
                  std::string::npos)
            << run.output;
    }
}

// A project file that ends before its whole project, or holds a value the
// program does not take, is not opened: nothing is written, the status is
// not 0 and the standard error says what is wrong. A FIFO is no project.
TEST_F(BatchRun, AProjectCutShortOrOutOfRangeWritesNothing)
{
    const std::string good = ProjectText(
        "box.stl", {{"Top", "Finish"},
                    {"Second", "", "Generic 3-axis machine", 0, 30, {FinishingKeys("A", 30), FinishingKeys("B", 30)}}});
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        const std::size_t at = good.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? good : good.substr(0, at) + to + good.substr(at + from.size());
    };
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"a part missing", good.substr(0, good.find("[Part1]")), "part 2 is missing"},
        {"an operation missing", good.substr(0, good.find("[Part1 Operation1]")),
         "operation 2 of part 2 ('Second') is missing"},
        {"a strategy of 99", replaced("TiltAngle = 0\n", "TiltAngle = 0\nStrategy = 99\n"),
         "the value '99' of 'Strategy' in section [Part0 Operation0]"},
        {"a plunge rate of 0", replaced("TiltAngle = 0\n", "TiltAngle = 0\nPlungeRate = 0\n"),
         "the value '0' of 'PlungeRate' in section [Part0 Operation0]"},
        {"operations below none", replaced("NumberOfOperations = 1", "NumberOfOperations = -1"),
         "the value '-1' of 'NumberOfOperations' in section [Part0]"},
        // A start rate is a percentage of the feed rate: 100000 would ask a
        // machine of 3000 mm/min for F600000, 0 or less for its slowest feed.
        {"a start rate of 100000", replaced("TiltAngle = 0\n", "TiltAngle = 0\nStartRate = 100000\n"),
         "the value '100000' of 'StartRate' in section [Part0 Operation0]"},
        {"a start rate of 0", replaced("TiltAngle = 0\n", "TiltAngle = 0\nStartRate = 0\n"),
         "the value '0' of 'StartRate' in section [Part0 Operation0]"},
        {"a start rate of -50", replaced("TiltAngle = 0\n", "TiltAngle = 0\nStartRate = -50\n"),
         "the value '-50' of 'StartRate' in section [Part0 Operation0]"},
        // A number is its whole text, not the digits it begins with.
        {"a strategy in text", replaced("TiltAngle = 0\n", "TiltAngle = 0\nStrategy = x4\n"),
         "the value 'x4' of 'Strategy' in section [Part0 Operation0] is not a whole number"},
        {"an empty strategy", replaced("TiltAngle = 0\n", "TiltAngle = 0\nStrategy =\n"),
         "the value '' of 'Strategy' in section [Part0 Operation0] is not a whole number"},
        {"a feed rate with a decimal comma", replaced("Feedrate = 30.000000", "Feedrate = 1234,5"),
         "the value '1234,5' of 'Feedrate' in section [Part0 Operation0] is not a number"},
        {"a rotation with a decimal comma", replaced("Name = Top\n", "Name = Top\nRotationZ = 22,5\n"),
         "the value '22,5' of 'RotationZ' in section [Part0] is not a number"},
        {"a part written twice", good + "\n[Part0]\nScaleX = 2\n", "the section [Part0] stands in it twice"},
        // Only a part on the 5th axis stands at a distance from it: on any
        // other the distance would be dropped without a word.
        {"a distance to the part off the 5th axis", replaced("Name = Top\n", "Name = Top\nTranslationDist2Part = 30\n"),
         "section [Part0] gives 'TranslationDist2Part', a distance only a part on the 5th axis has"},
        // A skin of minus half the cutter or more would leave no cutter to
        // cut with: the 3 mm ball takes down to -1.5 exclusive.
        // Rays laid on a flat part, read as angles on the rotation axis, went
        // through the part to the axis.
        {"a radial strategy on the rotation axis",
         ProjectText("box.stl", {{"Round", "", "Generic 4-axis machine, rotary A axis", 1, 300,
                                  {FinishingKeys("Radial", 300, "Strategy = 12\n")}}}),
         "The radial and circular strategies machine a part that neither turns nor tilts"},
        {"a skin of minus the cutter's radius", replaced("TiltAngle = 0\n", "TiltAngle = 0\nRoughingSkin = -1.5\n"),
         "the value '-1.5' of 'RoughingSkin' in section [Part0 Operation0] is outside what the program takes "
         "(-1.499 to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::WriteFileBytes(dir / "job.kxj", c.text);
        const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_FALSE(fs::exists(dir / "out.nc")) << run.output;
        EXPECT_FALSE(fs::exists(dir / "out#2.nc")) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // A part without operations (a script may leave one) is what the file
    // says: no program for it, not one of an operation it never had.
    kxtest::WriteFileBytes(dir / "job.kxj", replaced("NumberOfOperations = 1", "NumberOfOperations = 0"));
    kxtest::ProcessResult empty = Run({"job.kxj", "out.nc"}, dir.path());
    ASSERT_FALSE(empty.timedOut) << empty.output;
    EXPECT_NE(empty.exitCode, 0) << empty.output;
    EXPECT_FALSE(fs::exists(dir / "out.nc")) << empty.output;
    EXPECT_TRUE(Cuts(dir / "out#2.nc")) << empty.output;
    fs::remove(dir / "out#2.nc");

    fs::remove(dir / "job.kxj");
    ASSERT_EQ(mkfifo((dir / "job.kxj").c_str(), 0600), 0);
    const kxtest::ProcessResult run = Run({"job.kxj", "out.nc"}, dir.path());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.exitCode, 0) << run.output;
}

// A rotary project written by hand, as a user writes one: a part on the
// 4-axis machine whose operation says nothing of its skin. A skin left out
// is 10 mm of material left on the part, as in files of every version, so
// the program stands 10 mm off the surface all round; a skin of 0 touches
// it, and a Z translation moves every Z by itself. Every point of the
// program is checked against the exact distance of the cutter from the
// axis at its angle, brute force from the facets.
TEST_F(BatchRun, ARotaryProjectWrittenByHandCutsWhatItsKeysSay)
{
    struct Box {
        double y0, z0, y1, z1; // X from -20 to 20
    };
    const Box centred{-15, -5, 15, 5}, offCentre{-15, 0, 15, 10}, slab{-28, -3, 28, 3};
    const struct {
        const char* what;
        Box box;
        std::string keys;      // added to the part's
        std::string operation; // added to the operation's
        double offset;         // of every Z from the surface
    } cases[] = {
        {"the skin left out", centred, "", "", 10.0},
        {"no skin", centred, "", "RoughingSkin = 0\n", 0.0},
        {"a skin of 2.5", centred, "", "RoughingSkin = 2.5\n", 2.5},
        {"a Z translation of 5", centred, "TranslationMethodZ = 4\nTranslationCustomZ = 5\n", "RoughingSkin = 0\n",
         5.0},
        {"a box off the axis", offCentre, "CentreAroundRotationAxis = 0\n", "RoughingSkin = 0\n", 0.0},
        {"a slab", slab, "", "RoughingSkin = 0\n", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::WriteFileBytes(dir / "bar.stl", kxtest::BoxStl(-20, c.box.y0, c.box.z0, 20, c.box.y1, c.box.z1));
        std::string part = "Machine = Generic 4-axis machine, rotary A axis\nOperationsType = 1\n";
        part += c.keys.find("CentreAroundRotationAxis") == std::string::npos ? "CentreAroundRotationAxis = 1\n" : "";
        part += "TranslationMethodX = 0\nTranslationMethodY = 0\n";
        part += c.keys.find("TranslationMethodZ") == std::string::npos ? "TranslationMethodZ = 0\n" : "";
        const std::string text = "[Korvantix Project]\nVersion = 5.0\nCADFile = bar.stl\nNumberOfParts = 1\n"
                                 "ActivePartIndex = 0\n\n[Part0]\nName = Round\n" +
                                 part + c.keys + "NumberOfOperations = 1\n\n[Part0 Operation0]\n" +
                                 FinishingKeys("Finish", 300, "BordersizeMethod = 0\n" + c.operation);
        kxtest::WriteFileBytes(dir / "round.kxj", text);
        fs::remove(dir / "round.nc");
        const kxtest::ProcessResult run = Run({"round.kxj", "round.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output;

        // The part as the file places it: centred on the axis unless it
        // says otherwise.
        const bool centred = c.keys.find("CentreAroundRotationAxis = 0") == std::string::npos;
        const double centreY = centred ? (c.box.y0 + c.box.y1) / 2 : 0.0;
        const double centreZ = centred ? (c.box.z0 + c.box.z1) / 2 : 0.0;
        kxtest::CutterAroundAxis exact(kxtest::CutterProfile::Ball(1.5),
                                       BoxFacets(-20, c.box.y0 - centreY, c.box.z0 - centreZ, 20, c.box.y1 - centreY,
                                                 c.box.z1 - centreZ));

        const std::vector<kxtest::Position> moves = Interpreted(dir / "round.nc");
        ASSERT_GT(moves.size(), 100u);
        double nearest = 1e300;
        for (const kxtest::Position& p : moves) {
            const double surface = exact.TipRadius(p[3], p[0]);
            if (!std::isfinite(surface))
                continue;
            const double gap = p[2] - c.offset - surface;
            // A cut that ends on the part's end stands no lower than the
            // highest of the cells either side of it, not on the line
            // between, which passed a few hundredths under the edge.
            ASSERT_GE(gap, -0.005) << "X" << p[0] << " Z" << p[2] << " A" << p[3];
            nearest = std::min(nearest, gap);
        }
        // The cuts reach down to the surface plus the offset: the program
        // stands off by what the file says, not by more.
        EXPECT_LT(nearest, 0.05);
    }
}

// The NC of a rotary part as the machine reads it (the interpreter's
// positions, A in degrees) turns the part as the toolpath did: a box beside
// the axis, which no mirror image or turn by another angle matches, moved
// along X by its translation, over part of a turn and over a whole one,
// and tilted on a 5th axis about its left end. Every feed position and
// every straight move between two (X, A and Z together, read every 0.05 mm
// and 0.5 degrees) stays outside the box turned to its angle (and tilted);
// and the cuts come down to it.
TEST_F(BatchRun, TheAAxisWordsTurnTheBoxAsTheToolpathDid)
{
    kxtest::WriteFileBytes(dir / "bar.stl", kxtest::BoxStl(-20, 4, 2, 20, 24, 12));
    // A machine whose 5th axis tilts the rotation axis.
    fs::copy(fs::path(KX_PROGRAM_FOLDER) / "drivers", dir / "drivers");
    std::string machine = kxtest::ReadFileBytes(dir / "drivers" / "Generic 4-axis.mch");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Generic 4-axis machine, rotary A axis",
                                                                       "Generic 5-axis machine"},
                                   {"Has5thAxis = 0", "Has5thAxis = 1"}})
        machine.replace(machine.find(from), from.size(), to);
    kxtest::WriteFileBytes(dir / "drivers" / "Generic 5-axis.mch", machine);
    kx::KernelProfile().WriteString("Preferences File Locations", "DriversLocation", (dir / "drivers" / "").string());
    const struct {
        const char* what;
        std::string segment; // the part's
        double from, to;     // degrees
        int tilt;            // degrees, on the 5th axis
    } cases[] = {
        {"a whole turn", "", 0.0, 360.0, 0},
        {"from 30 to 250 degrees",
         "SegmentMethod = 1\nSegmentMinimumX = -20\nSegmentMaximumX = 20\nSegmentMinimumZ = -26.84\n"
         "SegmentMaximumZ = 26.84\nSegmentMinimumAngle = 30\nSegmentMaximumAngle = 250\n",
         30.0, 250.0, 0},
        {"from -90 to 95 degrees",
         "SegmentMethod = 1\nSegmentMinimumX = -20\nSegmentMaximumX = 20\nSegmentMinimumZ = -26.84\n"
         "SegmentMaximumZ = 26.84\nSegmentMinimumAngle = -90\nSegmentMaximumAngle = 95\n",
         -90.0, 95.0, 0},
        {"tilted by 35 degrees", "", 0.0, 360.0, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::CutterAroundAxis exact(kxtest::CutterProfile::Ball(1.5), BoxFacets(-13, 4, 2, 27, 24, 12));
        if (c.tilt != 0)
            exact.TiltAfterTurn(c.tilt, -13.0, 0.0);
        const std::string axes = c.tilt != 0
                                     ? "Machine = Generic 5-axis machine\nOperationsType = 2\n"
                                     : "Machine = Generic 4-axis machine, rotary A axis\nOperationsType = 1\n";
        const std::string text =
            "[Korvantix Project]\nVersion = 5.0\nCADFile = bar.stl\nNumberOfParts = 1\nActivePartIndex = 0\n\n"
            "[Part0]\nName = Beside\n" + axes +
            "CentreAroundRotationAxis = 0\nTranslationMethodX = 4\nTranslationCustomX = 7\n"
            "TranslationMethodY = 0\nTranslationMethodZ = 0\n" +
            c.segment + "NumberOfOperations = 1\n\n[Part0 Operation0]\n" +
            FinishingKeys("Finish", 300, "BordersizeMethod = 0\nRoughingSkin = 0\n", c.tilt);
        kxtest::WriteFileBytes(dir / "beside.kxj", text);
        fs::remove(dir / "beside.nc");
        const kxtest::ProcessResult run = Run({"beside.kxj", "beside.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output;

        const std::vector<kxtest::Position> moves = Interpreted(dir / "beside.nc");
        ASSERT_GT(moves.size(), 100u);
        double nearest = 1e300, lowestA = 1e300, highestA = -1e300;
        for (std::size_t k = 0; k < moves.size(); ++k) {
            const kxtest::Position& p = moves[k];
            const kxtest::AxisPlace here{p[0], p[3], p[2]};
            const double surface = exact.TipRadius(here.angle, here.x);
            ASSERT_LE(surface - here.radius, 0.005) << "X" << p[0] << " Z" << p[2] << " A" << p[3];
            if (k > 0) {
                const kxtest::Position& b = moves[k - 1];
                kxtest::AxisPlace at = here;
                ASSERT_LE(exact.DeepestOnMove({b[0], b[3], b[2]}, here, 0.05, 0.5, at), 0.005)
                    << "X" << at.x << " A" << at.angle << " Z" << at.radius << " on the way from X" << b[0] << " A"
                    << b[3] << " Z" << b[2] << " to X" << p[0] << " A" << p[3] << " Z" << p[2];
            }
            if (std::isfinite(surface))
                nearest = std::min(nearest, here.radius - surface);
            lowestA = std::min(lowestA, here.angle);
            highestA = std::max(highestA, here.angle);
        }
        // The cuts come down to the box, over the angles the part asks:
        // from the start of its range to its end, as written, neither
        // short of the end, which leaves a seam, nor past it.
        EXPECT_LT(nearest, 0.05);
        EXPECT_NEAR(lowestA, c.from, 0.0006);
        EXPECT_NEAR(highestA, c.to, 0.0006);
    }
}

// A postprocessor that splits programs by size names the pieces as the run
// names the parts: a project of one part is split, one of several parts is
// refused before anything is written, so no file holds two parts' programs.
TEST_F(BatchRun, ProgramsSplitBySizeNeverMeetAnotherPartsNames)
{
    fs::copy(fs::path(KX_PROGRAM_FOLDER) / "drivers", dir / "drivers");
    const fs::path post = dir / "drivers" / "Generic G-code.ppr";
    std::string text = kxtest::ReadFileBytes(post);
    const std::string off = "UseMaximumOutputFilesize = 0";
    text.replace(text.find(off), off.size(), "UseMaximumOutputFilesize = 1");
    const std::string size = "MaximumOutputFilesize = 1024";
    text.replace(text.find(size), size.size(), "MaximumOutputFilesize = 1");
    kxtest::WriteFileBytes(post, text);
    kx::KernelProfile().WriteString("Preferences File Locations", "DriversLocation", (dir / "drivers" / "").string());

    kxtest::WriteFileBytes(dir / "one.kxj", ProjectText("box.stl", {{"Top", "Finish"}}));
    kxtest::ProcessResult run = Run({"one.kxj", "one.nc"}, dir.path());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(dir / "one.nc")) << run.output;
    EXPECT_TRUE(fs::exists(dir / "one#2.nc")) << "the program was not split; the test shows nothing\n" << run.output;

    kxtest::WriteFileBytes(dir / "two.kxj", ProjectText("box.stl", {{"Top", "Finish"}, {"Second", "Finish second"}}));
    run = Run({"two.kxj", "two.nc"}, dir.path());
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.exitCode, 0) << run.output;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().rfind("two", 0) == 0 && entry.path().extension() == ".nc")
            << entry.path();
    EXPECT_NE(run.output.find("splits programs by size"), std::string::npos) << run.output;
}

// A slip of the shell's completion must not destroy the user's work: an
// output that names a file the run reads (the project, its geometry, its
// picture, the postprocessor or machine file the NC is made with, a link to
// one of them, or the name a later part gets) is refused by name, whatever
// spelling reaches it, and the inputs stay byte for byte.
TEST_F(BatchRun, TheOutputNeverReplacesAFileTheRunReads)
{
    fs::copy(fs::path(KX_PROGRAM_FOLDER) / "drivers", dir / "drivers");
    kx::KernelProfile().WriteString("Preferences File Locations", "DriversLocation", (dir / "drivers" / "").string());
    const fs::path postProcessor = dir / "drivers" / "Generic G-code.ppr";
    const fs::path machine = dir / "drivers" / "Generic 3-axis.mch";
    const auto picture = kxtest::MakeGreyBmp(4, 2, {0, 64, 128, 255, 255, 128, 64, 0}, 3937);
    const std::string project =
        ProjectText("box.stl", {{"Top", "", {}, 0, 30, {FinishingKeys("Finish", 30), PictureKeys("pic#2.bmp")}},
                                {"Second", "Finish second"}});
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* kept; // the input the message names
    } cases[] = {
        {"the project", {"job.kxj", "job.kxj"}, "job.kxj"},
        {"the project by another spelling", {"job.kxj", "./sub/../job.kxj"}, "job.kxj"},
        {"its geometry", {"job.kxj", "box.stl"}, "box.stl"},
        {"its picture", {"job.kxj", "pic#2.bmp"}, "pic#2.bmp"},
        {"its picture as the second part's name", {"job.kxj", "pic.bmp"}, "pic#2.bmp"},
        {"a hard link to its geometry", {"job.kxj", "hard.nc"}, "box.stl"},
        {"a link to the project", {"job.kxj", "soft.nc"}, "job.kxj"},
        {"the mesh alone", {"box.stl", "box.stl"}, "box.stl"},
        {"the postprocessor", {"job.kxj", "../drivers/./Generic G-code.ppr"}, "Generic G-code.ppr"},
        {"a link to the postprocessor", {"job.kxj", "post.nc"}, "Generic G-code.ppr"},
        {"the postprocessor of a mesh alone", {"box.stl", postProcessor.string()}, "Generic G-code.ppr"},
        {"the machine", {"job.kxj", machine.string()}, "Generic 3-axis.mch"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / std::to_string(++number);
        fs::create_directories(folder / "sub");
        fs::copy_file(dir / "box.stl", folder / "box.stl");
        kxtest::WriteFileBytes(folder / "pic#2.bmp", std::string(picture.begin(), picture.end()));
        kxtest::WriteFileBytes(folder / "job.kxj", project);
        fs::create_hard_link(folder / "box.stl", folder / "hard.nc");
        fs::create_symlink(folder / "job.kxj", folder / "soft.nc");
        fs::create_symlink(postProcessor, folder / "post.nc");
        std::vector<std::pair<fs::path, std::string>> inputs;
        for (const fs::path& file : {folder / "job.kxj", folder / "box.stl", folder / "pic#2.bmp", postProcessor, machine})
            inputs.emplace_back(file, kxtest::ReadFileBytes(file));

        const kxtest::ProcessResult run = Run(c.arguments, folder);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.exitCode, 0) << run.output;
        for (const auto& [file, bytes] : inputs)
            EXPECT_EQ(kxtest::ReadFileBytes(file), bytes) << file;
        EXPECT_TRUE(fs::is_symlink(folder / "soft.nc"));
        EXPECT_TRUE(fs::is_symlink(folder / "post.nc"));
        const std::size_t refusal = run.output.find("would replace");
        ASSERT_NE(refusal, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.kept, refusal), std::string::npos) << run.output;
    }
}

// A pipe or a device where the run expects a file (the project, its
// geometry, its picture, or the geometry given on the command line) is
// refused by name at once: the run ends without a program long before the
// watchdog of 20 s would kill it.
TEST_F(BatchRun, PipesAndDevicesAreRefusedByNameAtOnce)
{
    ASSERT_EQ(::mkfifo((dir / "pipe.kxj").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.stl").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.stl");
    fs::create_symlink("/dev/zero", dir / "zero.kxj");
    const struct {
        const char* what;
        std::string project; // written as job.kxj unless empty
        std::string first;   // the first argument
        const char* named;
    } cases[] = {
        {"a project that is a pipe", "", "pipe.kxj", "pipe.kxj"},
        {"a project that links to a device", "", "zero.kxj", "zero.kxj"},
        {"geometry that is a pipe", ProjectText("pipe.stl", {{"Top", "Finish"}}), "job.kxj", "pipe.stl"},
        {"geometry that links to a device", ProjectText("zero.stl", {{"Top", "Finish"}}), "job.kxj", "zero.stl"},
        {"a picture that is a pipe",
         ProjectText("box.stl", {{"Top", "", {}, 0, 30, {FinishingKeys("Finish", 30), PictureKeys("pipe.bmp")}}}),
         "job.kxj", "pipe.bmp"},
        {"geometry on the command line that is a pipe", "", "pipe.stl", "pipe.stl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.project.empty())
            kxtest::WriteFileBytes(dir / "job.kxj", c.project);
        std::vector<std::string> argv{std::string(KX_PROGRAM_FOLDER) + "/Kx", c.first, "out.nc"};
        const kxtest::ProcessResult run =
            kxtest::RunProcess(argv, 20, {"KX_REGISTRY_DIR=" + registry.folder().string(), "DISPLAY", "WAYLAND_DISPLAY"},
                               dir.path().string());
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_FALSE(fs::exists(dir / "out.nc")) << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    }
}

// What is no batch run opens the main window, which needs a display: from a
// shell without one the program says why it cannot start and ends with a
// failure, whatever the command line holds (the toolkit once lost the
// reason in an assertion about the message box it could not open).
TEST_F(BatchRun, AWindowedStartWithoutADisplaySaysWhyItEnds)
{
    kxtest::WriteFileBytes(dir / "mesh.wrl", "#VRML V2.0 utf8\n");
    const std::vector<std::vector<std::string>> lines = {{}, {"mesh.wrl", "out.nc"}, {"box.stl"}};
    for (const auto& arguments : lines) {
        const kxtest::ProcessResult run = Run(arguments, dir.path());
        SCOPED_TRACE(arguments.empty() ? std::string("no arguments") : arguments.front());
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("is DISPLAY set properly?"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("assert"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(dir / "out.nc"));
    }
}

// The contour strategy goes round what stands above the ambient level, on
// a flat part and on the rotation axis, and every feed move stays outside
// the exact cutter over the part: a picture wrapped round the axis is gone
// round on its black, as on the table, all the way round the axis where its
// shapes go all the way round. On a part on the 5th axis the run refuses
// it by name, writes nothing and ends with a status that is not 0.
TEST_F(BatchRun, TheContourGoesRoundThePartOrIsRefusedByName)
{
    fs::copy(fs::path(KX_PROGRAM_FOLDER) / "drivers", dir / "drivers");
    std::string machine = kxtest::ReadFileBytes(dir / "drivers" / "Generic 4-axis.mch");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Name = Generic 4-axis machine, rotary A axis",
                                                                        "Name = Tilting 5-axis machine"},
                                   {"Has5thAxis = 0", "Has5thAxis = 1"}}) {
        ASSERT_NE(machine.find(from), std::string::npos) << from;
        machine.replace(machine.find(from), from.size(), to);
    }
    kxtest::WriteFileBytes(dir / "drivers" / "Tilting 5-axis.mch", machine);
    kx::KernelProfile().WriteString("Preferences File Locations", "DriversLocation", (dir / "drivers" / "").string());

    // A white square of 8 x 8 mm in the middle of a black picture of 16 x 16
    // mm, black at Z 1 and white at Z 2.
    constexpr int kPixels = 8;
    std::vector<std::uint8_t> grey(kPixels * kPixels, 0);
    for (int row = 2; row < 6; ++row)
        for (int column = 2; column < 6; ++column)
            grey[std::size_t(row * kPixels + column)] = 255;
    const auto bmp = kxtest::MakeGreyBmp(kPixels, kPixels, grey, 3937);
    kxtest::WriteFileBytes(dir / "square.bmp", std::string(bmp.begin(), bmp.end()));
    // A white band along the middle of a black picture, from its first row
    // to its last.
    std::vector<std::uint8_t> band(kPixels * kPixels, 0);
    for (int row = 0; row < kPixels; ++row)
        for (int column = 2; column < 6; ++column)
            band[std::size_t(row * kPixels + column)] = 255;
    const auto bandBmp = kxtest::MakeGreyBmp(kPixels, kPixels, band, 3937);
    kxtest::WriteFileBytes(dir / "band.bmp", std::string(bandBmp.begin(), bandBmp.end()));
    auto picture = [](int black, const char* file = "square.bmp", const char* length = "16") {
        return std::string("Name = Contour\nCutter = ") + kBall3 +
               "\nOperationType = 2\nVisible = 1\nFeedrate = 300\nBitmapFileName = " + file +
               "\nToolpathDistance = 0.5\nToolpathStepsize = 0.5\nzLevelWhite = " + std::to_string(black + 1) +
               "\nzLevelBlack = " + std::to_string(black) +
               "\nTiltAngle = 0\nBitmapDimensionsType = 3\nxBitmapSize = 16\nyBitmapSize = " + length +
               "\nSegmentMethod = 3\nBordersizeMethod = 0\nRoughingSkin = 0\nStrategy = 9\nDirection = 1\n";
    };
    // A bar round the rotation axis whose ends stand in a border of 5 mm at
    // the part's ambient level, 3 mm from the axis.
    kxtest::WriteFileBytes(dir / "bar.stl", kxtest::BoxStl(-20, -15, -5, 20, 15, 5));
    const std::string rotary = "OperationsType = 1\nCentreAroundRotationAxis = 1\nTranslationMethodX = 0\n"
                               "TranslationMethodY = 0\nTranslationMethodZ = 0\nAmbientlevelMethod = 2\n"
                               "AmbientlevelZ = 3\n";
    const std::string bar = FinishingKeys("Contour", 300,
                                          "BordersizeMethod = 3\nBordersizeStartX = 5\nBordersizeEndX = 5\n"
                                          "BordersizeStartY = 0\nBordersizeEndY = 0\nRoughingSkin = 0\n"
                                          "Strategy = 9\nDirection = 1\n");
    auto project = [](const std::string& geometry, const std::string& machine, const std::string& part,
                      const std::string& operation) {
        return "[Korvantix Project]\nVersion = 5.0\nCADFile = " + geometry +
               "\nNumberOfParts = 1\nActivePartIndex = 0\n\n[Part0]\nName = Round\nMachine = " + machine + "\n" +
               part + "NumberOfOperations = 1\n\n[Part0 Operation0]\n" + operation;
    };
    const std::string rotaryMachine = "Generic 4-axis machine, rotary A axis";

    // Each pixel a column on the floor at Z 0, the picture's top row at the
    // relief's far end in Y.
    std::vector<kxtest::Tri> columns;
    for (int row = 0; row < kPixels; ++row)
        for (int column = 0; column < kPixels; ++column) {
            const double top = 1.0 + grey[std::size_t(row * kPixels + column)] / 255.0;
            const double x0 = column * 2.0, y0 = (kPixels - 1 - row) * 2.0;
            for (const kxtest::Tri& t : BoxFacets(x0, y0, 0, x0 + 2, y0 + 2, top))
                columns.push_back(t);
        }
    const kxtest::CutterOnMesh onPicture(kxtest::CutterProfile::Ball(1.5), columns);
    // The same pictures wrapped round the axis on the cylinder of their black
    // at 20 mm: the square over 16 / 20 radians, the band all the way round.
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    constexpr double kFullTurnLength = 2.0 * 3.14159265358979323846 * 20.0;
    auto wrapped = [](const std::vector<std::uint8_t>& pixels, double length) {
        std::vector<double> heights(pixels.size());
        for (std::size_t k = 0; k < pixels.size(); ++k)
            heights[k] = 20.0 + pixels[k] / 255.0;
        return WrappedPicture(kPixels, kPixels, heights, 0.0, 2.0, length / kPixels, 20.0);
    };
    const WrappedPicture wrappedSquare = wrapped(grey, 16.0), wrappedBand = wrapped(band, kFullTurnLength);
    // The positions of a program where the ball touches the wrapped relief,
    // after every position and move is found outside it (none where one is
    // not); each touches at the black, where the contour goes round.
    auto touching = [](const WrappedPicture& exact, const fs::path& program) {
        const std::vector<kxtest::Position> moves = Interpreted(program);
        std::vector<double> clearances;
        std::vector<kxtest::Position> out;
        ExpectOutsideWrapped(exact, moves, 1.5, clearances);
        if (clearances.size() != moves.size())
            return out;
        for (std::size_t k = 0; k < clearances.size(); ++k)
            if (clearances[k] < 0.01) {
                EXPECT_NEAR(moves[k][2], 20.0, 0.001) << "X" << moves[k][0] << " A" << moves[k][3];
                out.push_back(moves[k]);
            }
        return out;
    };
    kxtest::CutterAroundAxis aroundBar(kxtest::CutterProfile::Ball(1.5), BoxFacets(-20, -15, -5, 20, 15, 5));

    const struct {
        const char* what;
        std::string text;
        const char* refusal; // empty: the contour is written
        std::function<void(const fs::path&)> check;
    } cases[] = {
        {"a picture on a flat part",
         project("<none>", "Generic 3-axis machine", "OperationsType = 0\n", picture(1)), "",
         [&](const fs::path& program) {
             // Round the white square at the black level, never into it.
             double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
             const auto positions = WrittenPositions(program);
             for (std::size_t i = 1; i < positions.size(); ++i) {
                 if (!positions[i].second)
                     continue;
                 const auto& a = positions[i - 1].first;
                 const auto& b = positions[i].first;
                 EXPECT_NEAR(b[2], 1.0, 0.001) << "at " << b[0] << "," << b[1];
                 for (int k = 0; k < 2; ++k)
                     low[k] = std::min(low[k], b[k]), high[k] = std::max(high[k], b[k]);
                 const int samples = static_cast<int>(std::hypot(b[0] - a[0], b[1] - a[1]) / 0.05) + 1;
                 for (int s = 0; s <= samples; ++s) {
                     const double t = double(s) / samples;
                     const double x = a[0] + t * (b[0] - a[0]), y = a[1] + t * (b[1] - a[1]);
                     ASSERT_GE(a[2] + t * (b[2] - a[2]), onPicture.TipHeight(x, y) - 0.005) << "at " << x << "," << y;
                 }
             }
             for (int k = 0; k < 2; ++k) {
                 EXPECT_LT(low[k], 4.0) << "axis " << k;
                 EXPECT_GT(high[k], 12.0) << "axis " << k;
                 EXPECT_GT(low[k], 0.0) << "axis " << k;
                 EXPECT_LT(high[k], 16.0) << "axis " << k;
             }
         }},
        {"a bar on the rotation axis", project("bar.stl", rotaryMachine, rotary, bar), "",
         [&](const fs::path& program) {
             // Round both ends of the bar, all the way round, at the
             // ambient level; every move outside the bar.
             const std::vector<kxtest::Position> moves = Interpreted(program);
             int beyondEnds = 0;
             for (std::size_t k = 0; k < moves.size(); ++k) {
                 const kxtest::Position& p = moves[k];
                 const kxtest::AxisPlace here{p[0], p[3], p[2]};
                 ASSERT_LE(aroundBar.TipRadius(here.angle, here.x) - here.radius, 0.005)
                     << "X" << p[0] << " Z" << p[2] << " A" << p[3];
                 if (k > 0) {
                     const kxtest::Position& b = moves[k - 1];
                     kxtest::AxisPlace at = here;
                     ASSERT_LE(aroundBar.DeepestOnMove({b[0], b[3], b[2]}, here, 0.05, 0.5, at), 0.005)
                         << "X" << at.x << " A" << at.angle << " Z" << at.radius;
                 }
                 beyondEnds += std::fabs(p[0]) > 20.0 && std::fabs(p[2] - 3.0) < 0.001;
             }
             EXPECT_GT(beyondEnds, 0);
         }},
        {"a bar on the 5th axis",
         project("bar.stl", "Tilting 5-axis machine", "OperationsType = 2\nCentreAroundRotationAxis = 1\n", bar),
         "The contour strategy goes round a part that does not tilt", nullptr},
        {"a picture on the rotation axis", project("<none>", rotaryMachine, "OperationsType = 1\n", picture(20)), "",
         [&](const fs::path& program) {
             // Round the white square, as on the flat part, in X and in the
             // turn, and never beyond the picture.
             const std::vector<kxtest::Position> touches = touching(wrappedSquare, program);
             ASSERT_FALSE(touches.empty());
             double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
             for (const kxtest::Position& p : touches)
                 for (int k = 0; k < 2; ++k) {
                     const double v = k == 0 ? p[0] : p[3] / kDegrees * 20.0; // along the surface
                     low[k] = std::min(low[k], v), high[k] = std::max(high[k], v);
                 }
             for (int k = 0; k < 2; ++k) {
                 EXPECT_LT(low[k], 4.0) << "axis " << k;
                 EXPECT_GT(high[k], 12.0) << "axis " << k;
                 EXPECT_GT(low[k], 0.0) << "axis " << k;
                 EXPECT_LT(high[k], 16.0) << "axis " << k;
             }
         }},
        {"a band all round the rotation axis",
         project("<none>", rotaryMachine, "OperationsType = 1\n", picture(20, "band.bmp", "125.66370614359")), "",
         [&](const fs::path& program) {
             // Along both sides of the band, each all the way round the axis
             // (read a degree at a time).
             const std::vector<kxtest::Position> touches = touching(wrappedBand, program);
             ASSERT_FALSE(touches.empty());
             const std::vector<kxtest::Position> moves = Interpreted(program);
             for (const double side : {2.5, 13.5}) {
                 std::vector<bool> reached(360, false);
                 for (std::size_t k = 1; k < moves.size(); ++k) {
                     const kxtest::Position &a = moves[k - 1], &b = moves[k];
                     if (std::fabs(a[0] - side) > 0.6 || std::fabs(b[0] - side) > 0.6 ||
                         std::fabs(a[2] - 20.0) > 0.001 || std::fabs(b[2] - 20.0) > 0.001)
                         continue;
                     const int steps = static_cast<int>(std::fabs(b[3] - a[3])) + 1;
                     for (int s = 0; s <= steps; ++s) {
                         const double angle = a[3] + (b[3] - a[3]) * s / steps;
                         reached[std::size_t(std::clamp(static_cast<int>(std::floor(angle)), 0, 359))] = true;
                     }
                 }
                 EXPECT_EQ(std::count(reached.begin(), reached.end(), true), 360) << "side X" << side;
             }
             for (const kxtest::Position& p : touches)
                 EXPECT_TRUE(std::fabs(p[0] - 2.5) < 0.6 || std::fabs(p[0] - 13.5) < 0.6) << "X" << p[0];
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::WriteFileBytes(dir / "contour.kxj", c.text);
        fs::remove(dir / "contour.nc");
        const kxtest::ProcessResult run = Run({"contour.kxj", "contour.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        if (std::string(c.refusal).empty()) {
            ASSERT_EQ(run.exitCode, 0) << run.output;
            ASSERT_TRUE(Cuts(dir / "contour.nc")) << run.output;
            c.check(dir / "contour.nc");
        } else {
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_FALSE(fs::exists(dir / "contour.nc")) << run.output;
            EXPECT_NE(run.output.find("Operation 'Contour' Of Part 'Round': " + std::string(c.refusal)),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(run.output.find("no valid toolpath"), std::string::npos) << run.output;
        }
    }
}

} // namespace

namespace {

// A picture on a part that turns is wrapped round the rotation axis: its
// rows stand at the angles their distance along Y makes on the cylinder of
// the black level, each pixel as far from the axis as its grey lifts it.
// A ramp of grey along X with a white block in the middle, cut along the
// axis, round it and both: every position of the program, and every
// straight move between two (read every 0.1 mm and 1 degree), keeps the
// ball outside the exact wrapped relief, brute force from the pixels; and
// the cuts come down to the relief, on the black and on the block, over
// the whole angle the picture spans. With the part's ambient level above
// the black the relief below the level is still cut, as on the table.
TEST_F(BatchRun, APictureOnAPartThatTurnsIsCutWrappedRoundTheAxis)
{
    constexpr int kColumns = 20, kRows = 30;
    std::vector<std::uint8_t> grey(kColumns * kRows);
    std::vector<double> heights(grey.size());
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const std::size_t k = std::size_t(r * kColumns + c);
            grey[k] = r >= 10 && r < 20 && c >= 6 && c < 14 ? 255 : static_cast<std::uint8_t>(c * 8);
            heights[k] = 20.0 + 2.0 * grey[k] / 255.0;
        }
    const auto bmp = kxtest::MakeGreyBmp(kColumns, kRows, grey, 3937);
    kxtest::WriteFileBytes(dir / "wrapped.bmp", std::string(bmp.begin(), bmp.end()));
    // Pixels of 0.5 mm, the black level 20 mm from the axis: the picture
    // spans 15 / 20 radians.
    const WrappedPicture exact(kColumns, kRows, heights, 0.0, 0.5, 0.5, 20.0);
    const double span = 15.0 / 20.0 * 180.0 / 3.14159265358979323846;
    const struct {
        const char* what;
        int strategy;
        const char* ambient; // the part's keys
        double reached;      // the cuts come down below this
    } cases[] = {{"along the axis", 0, "", 20.1},
                 {"round the axis", 1, "", 20.1},
                 {"both ways", 4, "", 20.1},
                 {"round the axis, the ambient level at 21", 1, "AmbientlevelMethod = 2\nAmbientlevelZ = 21\n", 20.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            "[Korvantix Project]\nVersion = 5.0\nCADFile = <none>\nNumberOfParts = 1\nActivePartIndex = 0\n\n"
            "[Part0]\nName = Round\nMachine = Generic 4-axis machine, rotary A axis\nOperationsType = 1\n" +
            std::string(c.ambient) + "NumberOfOperations = 1\n\n[Part0 Operation0]\nName = Wrapped\nCutter = " +
            std::string(kBall3) +
            "\nOperationType = 2\nVisible = 1\nFeedrate = 300\nBitmapFileName = wrapped.bmp\n"
            "ToolpathDistance = 0.5\nToolpathStepsize = 0.5\nzLevelWhite = 22\nzLevelBlack = 20\nTiltAngle = 0\n"
            "BitmapDimensionsType = 3\nxBitmapSize = 10\nyBitmapSize = 15\nSegmentMethod = 3\n"
            "BordersizeMethod = 0\nRoughingSkin = 0\nStrategy = " +
            std::to_string(c.strategy) + "\n";
        kxtest::WriteFileBytes(dir / "wrapped.kxj", text);
        fs::remove(dir / "wrapped.nc");
        const kxtest::ProcessResult run = Run({"wrapped.kxj", "wrapped.nc"}, dir.path());
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_TRUE(Cuts(dir / "wrapped.nc")) << run.output;

        const std::vector<kxtest::Position> moves = Interpreted(dir / "wrapped.nc");
        ASSERT_GT(moves.size(), 100u);
        std::vector<double> clearances;
        ASSERT_NO_FATAL_FAILURE(ExpectOutsideWrapped(exact, moves, 1.5, clearances));
        double nearest = 1e300, lowestA = 1e300, highestA = -1e300;
        int onBlack = 0, onBlock = 0;
        for (std::size_t k = 0; k < moves.size(); ++k) {
            const kxtest::Position& p = moves[k];
            const double clear = clearances[k];
            if (clear < 0.05) {
                nearest = std::min(nearest, clear);
                lowestA = std::min(lowestA, p[3]);
                highestA = std::max(highestA, p[3]);
                onBlack += p[2] < c.reached;
                onBlock += std::fabs(p[2] - 22.0) < 0.01;
            }
        }
        EXPECT_LT(nearest, 0.01);
        EXPECT_GT(onBlack, 0);
        EXPECT_GT(onBlock, 0);
        EXPECT_LT(lowestA, 2.0);
        EXPECT_GT(highestA, span - 2.0);
    }
}

} // namespace
