// The grid export dialog without its window: the file name's extension
// following type and subtype, the operations offered, the grey images in
// their four formats, and what OK calculates and writes for an operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <wx/image.h>
#include <wx/init.h>

#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "common/ProgressObserver.h"
#include "dialogs/project/SaveGridAs.h"
#include "geometry/Arrays.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
namespace fs = std::filesystem;

// An extension that already suits the subtype is kept as typed, whatever its case; "part.Jfif"
// stays because JPEG accepts several. Otherwise the part after the last dot is replaced, so
// "a.b.c" becomes "a.b.xyz". A dot in a folder name is no extension, with either kind of slash. An
// unknown subtype such as 9 and an empty name change nothing.
TEST(SaveGridAs, TheExtensionFollowsTypeAndSubtype)
{
    const struct {
        const char* name;
        int type, subtype;
        const char* fixed;
    } cases[] = {
        {"part", kGridFileBitmap, 2, "part.png"},
        {"part.XYZ", kGridFileXYZ, 1, "part.XYZ"},
        {"part.Jfif", kGridFileBitmap, 3, "part.Jfif"},
        {"part.bmp", kGridFileBitmap, 3, "part.jpg"},
        {"part.bmp", kGridFileBitmap, 9, "part.bmp"},
        {"/models.old/part", kGridFileGeometry, 2, "/models.old/part.stl"},
        {"C:\\models.old\\part", kGridFileGeometry, 2, "C:\\models.old\\part.stl"},
        {"a.stl", kGridFileGeometry, 4, "a.dxf"},
        {"a.dxf", kGridFileGeometry, 6, "a.wrl"},
        {"a.b.c", kGridFileXYZ, 1, "a.b.xyz"},
        {"", kGridFileGeometry, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixExtension(c.name, c.type, c.subtype), c.fixed) << c.name << " " << c.type << "/" << c.subtype;
}

TEST(SaveGridAs, TypeSubtypeAndBrowseChangeTheName)
{
    // Without a part there are no operations, but type and subtype still have their starting
    // values.
    SaveGridAsState state(nullptr);
    EXPECT_EQ(state.type, kGridFileBitmap);
    EXPECT_EQ(state.subtype, 1);
    EXPECT_FALSE(state.CanExport()) << "no operation";

    state.SetType(kGridFileGeometry);
    EXPECT_EQ(state.subtype, 2) << "binary STL first";
    state.SetSubtype(1);
    // Assigned directly to the field, so the extension is corrected only by the next SetSubtype.
    state.name = "a.stl";
    state.SetSubtype(4);
    EXPECT_EQ(state.name, "a.dxf");
    state.SetType(kGridFileXYZ);
    EXPECT_EQ(state.name, "") << "a new type empties the name";
    EXPECT_EQ(state.subtype, 1);

    state.SetType(kGridFileBitmap);
    // The name comes back without an extension, and the filter number becomes the subtype before
    // the extension is added.
    state.TakeBrowsed("/tmp/picture", 3);
    EXPECT_EQ(state.subtype, 3) << "the third filter is JPEG";
    EXPECT_EQ(state.name, "/tmp/picture.jpg");
    EXPECT_EQ(GridBrowseFilter(kGridFileBitmap),
              "Bitmap (*.bmp)|*.bmp|PNG (*.png)|*.png|JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
              "GIF (*.gif)|*.gif||");
}

// A 40 x 30 grid: a white spot at (3, 2), grey 128 at (20, 10), the rest
// black; levels 0 to 10.
struct SpotGrid : DoubleArray2D {
    // With 0 as the low and 10 as the high level, 10.0 becomes 255 and 5.0 becomes 127.5, which
    // rounds to 128.
    SpotGrid()
    {
        Create(40, 30, 0.0);
        Set(3, 2, 10.0);
        Set(20, 10, 5.0);
    }
};

TEST(SaveGridAs, EachBitmapFormatReadsBackWithItsGreys)
{
    // Has to live as long as the images are used; the handlers added next let wxWidgets read and
    // write the formats beyond BMP.
    wxInitializer wx;
    wxInitAllImageHandlers();
    kxtest::TempDir dir;
    const SpotGrid grid;
    const struct {
        int subtype;
        const char* file;
        wxBitmapType type;
        // JPEG is lossy, and a single bright pixel blurs into its neighbours, so it alone gets
        // leeway; the other formats must return the exact grey.
        int tolerance;
    } cases[] = {
        {1, "g.bmp", wxBITMAP_TYPE_BMP, 0},
        {2, "g.png", wxBITMAP_TYPE_PNG, 0},
        {3, "g.jpg", wxBITMAP_TYPE_JPEG, 40},
        {4, "g.gif", wxBITMAP_TYPE_GIF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        // The last two arguments are the border left out on each side: 40 - 2 = 38 columns and 30
        // - 2 = 28 rows.
        ASSERT_EQ(ExportBitmap(nullptr, false, path, c.subtype, grid, 0.0, 10.0, 1, 1), kGridExportDone);
        wxImage image;
        ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path), c.type));
        ASSERT_EQ(image.GetWidth(), 38);
        ASSERT_EQ(image.GetHeight(), 28);
        // Grid point (i, k) is pixel (i - 1, 27 - (k - 1)).
        EXPECT_NEAR(image.GetRed(2, 26), 255, c.tolerance);
        // Rows are flipped, as images count from the top: grid point (20, 10) is pixel (19, 27 -
        // 9) = (19, 18).
        EXPECT_NEAR(image.GetGreen(19, 18), 128, c.tolerance);
        EXPECT_NEAR(image.GetBlue(30, 5), 0, c.tolerance);
    }
    // Cancelled: no file.
    struct CancelAtOnce : Observer_NoProgress {
        // Returning false asks the export to stop, here at the very first report.
        bool SetProgress(int) override { return false; }
    } cancel;
    EXPECT_EQ(ExportBitmap(&cancel, true, (dir / "none.png").string(), 2, grid, 0.0, 10.0, 0, 0),
              kGridExportCancelled);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

TEST(SaveGridAs, AFailedBitmapNamesTheFileAndTheRealReason)
{
    wxInitializer wx;
    wxInitAllImageHandlers();
    // It is passed to no call, yet the messages are read from it, so it must exist before the
    // exports run.
    kxtest::ScriptedUserInterface ui;
    kxtest::TempDir dir;
    // JPEG holds at most 65,500 pixels a side; a folder that is not there
    // cannot take the file. Neither is a lack of memory.
    DoubleArray2D wide;
    // Less a border of 1 on each side this leaves 65502 x 2 pixels, just over the JPEG limit,
    // while the few rows keep the grid small.
    wide.Create(65504, 4, 0.0);
    const SpotGrid spot;
    const struct {
        const DoubleArray2D* grid;
        fs::path path;
        int subtype;
        const char* reason;
    } cases[] = {
        {&wide, dir / "wide.jpg", 3, "the JPEG format holds images of at most 65500 pixels a side; this one is 65502 x 2 pixels"},
        {&spot, dir / "missing" / "g.bmp", 1, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // The messages of earlier cases stay in the list, so each case checks that exactly one was
        // added.
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(ExportBitmap(nullptr, false, c.path.string(), c.subtype, *c.grid, 0.0, 10.0, 1, 1),
                  kGridExportFailed);
        // Fatal, because back() on an empty list would be undefined.
        ASSERT_EQ(ui.shown().size(), before + 1);
        const std::string text = ui.shown().back().text;
        EXPECT_NE(text.find(c.path.string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(text.find("memory"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(c.path));
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

TEST(SaveGridAs, AnImageTooLargeForMemoryIsToldWithItsSize)
{
    kxtest::ScriptedUserInterface ui;
    // The report is called directly, so the test needs no grid of that size.
    ReportImageTooLarge("/somewhere/huge.bmp", 200000, 150000);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text,
              "Problem accessing the file\n\n/somewhere/huge.bmp\n\nCannot allocate memory (200000 x 150000 pixels)");
    EXPECT_EQ(ui.shown()[0].caption, "Error");
}

// Records the calculation thread mode while a calculation reports; cancels
// the report cancelAt (from 1) when set.
struct ModeRecorder : Observer_NoProgress {
    int reports = 0;
    // Zero never cancels, since the count is already 1 when it is first compared.
    int cancelAt = 0;
    int kind = -1;
    bool sawWorkerMode = false;
    void Begin(int k, bool) override { kind = k; }
    bool SetProgress(int) override
    {
        // Reports made while the file is written are left out: by then the mode may be back at 1,
        // which would set the flag although the calculation ran inline. The flag stays set once
        // any calculation report has seen a mode other than 0.
        if (kind != kProgressExportZGrid && kind != kProgressExportSimulation)
            sawWorkerMode |= CalculationThreadMode.load() != 0;
        return ++reports != cancelAt;
    }
};

// Loads a 20 x 20 ramp with one corner raised to 4 and uses the operation that comes with the
// loaded part.
class SaveGridAsProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string stl = (dir / "ramp.stl").string();
        std::ofstream(stl) << "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 20 0 0\n"
                              "   vertex 0 20 0\n  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n"
                              "   vertex 20 0 0\n   vertex 20 20 4\n   vertex 0 20 0\n  endloop\n endfacet\n"
                              "endsolid t\n";
        ASSERT_EQ(project.LoadGeometry(stl, false, nullptr, false), 0);
        operation().SetPrecision(1.0, 1.0, 1);
        operation().SetSimulationDetailMethod(1);
        // The mode is global. Starting from 1 gives the tests something to see: an inline
        // calculation has to switch it to 0 and back.
        CalculationThreadMode = 1;
        // The project holds this object's address, so it is reset by assignment; counts from
        // loading are dropped and the address stays valid.
        progress = ModeRecorder();
    }
    // Runs after a failed test too, so a changed mode can't leak into later tests.
    void TearDown() override { CalculationThreadMode = 1; }
    // The cast gives null if the first operation is of another class, so this holds only for
    // projects loaded as in SetUp.
    Operation& operation() { return *dynamic_cast<Operation*>(project.GetPart(0)->GetOperation(0)); }

    kxtest::TempDir dir;
    ModeRecorder progress;
    MillingMachine machine;
    Cutter cutter;
    // Comes last because it keeps pointers to the machine, cutter and observer above.
    KxProject project{"", "part", "operation", &machine, &cutter, false, &progress};
};

TEST_F(SaveGridAsProject, OnlyThreeDAndBitmapOperationsAreOffered)
{
    const SaveGridAsState state(project.GetPart(0));
    ASSERT_EQ(state.OperationNames().size(), 1u);
    EXPECT_EQ(state.OperationIndexOfItem(0), 0);
    // An item past the end of the list maps to -1 rather than to some operation.
    EXPECT_EQ(state.OperationIndexOfItem(1), -1);
    EXPECT_EQ(state.item, 0) << "the first one chosen";
}

TEST_F(SaveGridAsProject, TheZGridIsCalculatedInlineAndWrittenWithoutBorder)
{
    const std::string path = (dir / "zgrid.xyz").string();
    const GridExportOutcome outcome = ExportOperationGrid(operation(), false, kGridFileXYZ, 1, path, &progress, false);
    EXPECT_EQ(outcome.calculation, kCalculationDone);
    EXPECT_EQ(outcome.exported, kGridExportDone);
    EXPECT_FALSE(progress.sawWorkerMode) << "calculated on this thread";
    EXPECT_EQ(CalculationThreadMode.load(), 1) << "the mode is put back";
    // The grid stays with the operation after the export, so the file can be compared with its
    // size.
    const OperationZGrid* grid = operation().GetZGrid();
    ASSERT_NE(grid, nullptr);
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    // One comment line and then one line per grid point; a grid of 5 rows and 4 columns would give
    // 21 lines.
    EXPECT_EQ(lines, 1 + grid->GetRowCount() * grid->GetColumnCount());
}

TEST_F(SaveGridAsProject, TheSimulationIsWrittenOnItsFineCellsWithoutTheCuttersReach)
{
    const std::string path = (dir / "simulation.xyz").string();
    const GridExportOutcome outcome = ExportOperationGrid(operation(), true, kGridFileXYZ, 1, path, &progress, false);
    ASSERT_EQ(outcome.calculation, kCalculationDone);
    ASSERT_EQ(outcome.exported, kGridExportDone);
    // Each grid cell is divided into 3 x 3 fine cells, so distances shrink by 3 and counts of
    // cells grow by 3.
    const int s = operation().GetSimulationSubSampling();
    ASSERT_EQ(s, 3);
    int cx = 0, cy = 0;
    operation().GetCutterGridSize(&cx, &cy);
    const GridExportValues values = GridExportValuesOf(operation(), true);
    ASSERT_EQ(values.grid, operation().GetSimulationZGrid());
    EXPECT_DOUBLE_EQ(values.window.dx, operation().GetGridDistanceX() / s);
    EXPECT_DOUBLE_EQ(values.window.dy, operation().GetGridDistanceY() / s);
    // Half the cutter's grid size, rounded up, in fine cells. With cx = 5 this is 3 * (6 / 2) = 9;
    // with cx = 4 the integer division gives 3 * 2 = 6.
    EXPECT_EQ(values.window.bx, s * ((cx + 1) / 2));
    EXPECT_EQ(values.window.by, s * ((cy + 1) / 2));
    EXPECT_LE(values.low, values.high);
    EXPECT_GT(progress.reports, 0);
    EXPECT_FALSE(progress.sawWorkerMode) << "calculated on this thread";

    // The first point written lies at the border's first fine cell.
    std::ifstream in(path);
    std::string comment, x, y;
    // Skips the comment line so that the next two words are the coordinates of the first point.
    std::getline(in, comment);
    in >> x >> y;
    // Index times fine distance: with bx = 9 and dx a third of the grid distance, x is 3 grid
    // distances. The tolerance allows for rounding in the text.
    EXPECT_NEAR(std::stod(x), values.window.bx * values.window.dx, 1e-5);
    EXPECT_NEAR(std::stod(y), values.window.by * values.window.dy, 1e-5);
}

TEST_F(SaveGridAsProject, ACancelledCalculationWritesNoFileAndPutsTheModeBack)
{
    for (int type : {kGridFileXYZ, kGridFileGeometry, kGridFileBitmap}) {
        SCOPED_TRACE(type);
        // Drops any stored grids so that each pass has to calculate again and has a first report
        // to cancel.
        operation().InvalidateGrids();
        // Without this the count would go on from the previous pass, skip 1 and never match
        // cancelAt.
        progress.reports = 0;
        progress.cancelAt = 1;
        const std::string path = (dir / ("cancelled" + std::to_string(type))).string();
        const GridExportOutcome outcome = ExportOperationGrid(operation(), true, type, 1, path, &progress, false);
        EXPECT_EQ(outcome.calculation, kCalculationCancelled);
        // A cancelled calculation ends before the export starts, which is a different outcome from
        // an export that was itself cancelled.
        EXPECT_EQ(outcome.exported, kGridExportNothing);
        EXPECT_EQ(CalculationThreadMode.load(), 1);
    }
    // Counts everything in the folder, so a partial or temporary file under another name would be
    // noticed too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the ramp";
}

} // namespace
