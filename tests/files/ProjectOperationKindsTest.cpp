// Project files with 2D and bitmap operations: their keys, the files they
// load, and their templates in the default project.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProjectFileFixture.h"
#include "common/ProgressObserver.h"
#include "common/RegistryHelpers.h"
#include "files/CIniFile.h"
#include "geometry/FreeformSegment.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "support/TestMeshes.h"
#include "support/TestOutlines.h"
#include "support/TestPictures.h"

namespace {

namespace fs = std::filesystem;
using kx::File_KxProject;
using kx::Operation2D;
using kx::OperationBitmap;

class ProjectOperationKinds : public kxtest::ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        kx::SetThePictureDecoder(&decoder);
        kxtest::WriteFileBytes(dir / "outlines.dxf",
                               kxtest::LwPolylineDxf({{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
                                                      {{{20, 5}, {30, 5}}, false}}));
        const auto bmp = kxtest::MakeGreyBmp(4, 2, {0, 64, 128, 255, 255, 128, 64, 0}, 3937);
        kxtest::WriteFileBytes(dir / "relief.bmp", std::string(bmp.begin(), bmp.end()));
    }
    void TearDown() override
    {
        kx::SetThePictureDecoder(nullptr);
        ProjectFileTest::TearDown();
    }
    std::string Dir() const { return dir.path().string(); }

    // Part 0 with a 3D, a 2D and a bitmap operation, each off its defaults.
    std::unique_ptr<kx::KxProject> MixedProject()
    {
        auto project = NewProject();
        kx::Part& part = *project->GetPart(0);
        part.SetName("Mixed");
        Op(*project, 0, 0)->SetName("Finish");
        Operation2D& outline = *part.AddOperation2D(Tool("Flat 10"));
        outline.SetName("Engrave");
        EXPECT_EQ(outline.LoadGeometryFile(Dir() + "/outlines.dxf", false, false), kx::Outlines2DLoaded);
        outline.SetZLevelPenDown(-1.5);
        outline.SetFreeMovementHeight(7.25);
        outline.SetRoughingRiseFreeMovement(false);
        outline.SetScale(2.0, 0.5);
        outline.SetTranslate(3.0, -4.0);
        outline.SetZRotation(-90.0);
        outline.SetProjectionPrecision(0.5);
        outline.SetPlungeRate(40);
        OperationBitmap& relief = *part.AddOperationBitmap(Tool(kxtest::kBallCutter));
        relief.SetName("Relief");
        EXPECT_EQ(relief.LoadBitmap(Dir() + "/relief.bmp"), kx::BitmapLoaded);
        relief.SetBitmapDimensionsType(1);
        relief.SetPrecisionFactors(-2, 3);
        relief.SetTranslation(5.0, 6.0);
        relief.SetZLevels(4.0, 1.0);
        relief.SetBitmapAmbientLevel(2, 0.75);
        return project;
    }

    std::string Golden() const
    {
        std::string text = kxtest::ReadFileBytes(kxtest::DataFile("project/mixed_operations.kxj"));
        const std::string marker = "@DIR@";
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
            text.replace(at, marker.size(), Dir());
        return text;
    }

    kxtest::TempDir dir;
    kxtest::BmpTestDecoder decoder;
    kx::Observer_NoProgress progress;
};

TEST_F(ProjectOperationKinds, MixedProjectRoundTripsByteForByte)
{
    auto project = MixedProject();
    File_KxProject file(Dir() + "/job.kxj", project.get());
    ASSERT_TRUE(file.Write("", false, true));
    const std::string written = kxtest::ReadFileBytes(dir / "job.kxj");
    const bool same = written == Golden();
    EXPECT_TRUE(same) << "written text differs; see mixed_operations.kxj.actual in the temporary folder";
    if (!same)
        kxtest::WriteFileBytes(fs::temp_directory_path() / "mixed_operations.kxj.actual", written);

    // Read with progress, the outlines and the picture are loaded again.
    auto reread = NewProject();
    File_KxProject reader(Dir() + "/job.kxj", reread.get());
    int geometry = -1, contour = -1, bitmap = -1;
    ASSERT_EQ(reader.Read(Dir() + "/job.kxj", "", false, &geometry, &contour, &bitmap, &progress, true), 0);
    EXPECT_EQ(contour, 0);
    EXPECT_EQ(bitmap, 0);
    kx::Part& part = *reread->GetPart(0);
    ASSERT_EQ(part.GetNumberOfOperations(), 3);
    auto* outline = dynamic_cast<Operation2D*>(part.GetOperation(1));
    auto* relief = dynamic_cast<OperationBitmap*>(part.GetOperation(2));
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(relief, nullptr);
    EXPECT_TRUE(outline->HasGeometry());
    EXPECT_EQ(outline->GetZRotation(), 270.0);
    EXPECT_TRUE(relief->IsBitmapLoaded());
    EXPECT_EQ(relief->GetBitmapDPI(), 100);
    EXPECT_DOUBLE_EQ(relief->GetBitmapAmbientlevel(), 0.75);

    File_KxProject again(Dir() + "/again.kxj", reread.get());
    ASSERT_TRUE(again.Write("", false, true));
    std::string second = kxtest::ReadFileBytes(dir / "again.kxj");
    EXPECT_TRUE(second == written) << "the second write differs from the first";
}

TEST_F(ProjectOperationKinds, ABitmapSegmentStaysWhereItWasThroughSaveAndOpen)
{
    // The part is moved, and the relief keeps its segment moved with it: the
    // file must hold it so that reading puts it back in the same place.
    for (const bool freeform : {false, true}) {
        SCOPED_TRACE(freeform ? "freeform" : "box");
        auto project = MixedProject();
        kx::Part& part = *project->GetPart(0);
        part.SetTranslation(4, 4, 4, 1.0, 2.0, -3.0, 0.0);
        auto& relief = dynamic_cast<OperationBitmap&>(*part.GetOperation(2));
        kx::FreeformSegment record;
        if (freeform) {
            kx::Polygon2D* polygon = record.AddPolygon();
            for (const auto& [x, y] : {std::pair{-5.0, 3.0}, {40.0, 3.0}, {40.0, 30.0}, {-5.0, 30.0}})
                record.AddPolygonPoint(polygon, x, y, false);
            record.SetFreeform(true);
            record.UpdateBoundsFromPolygons(true);
            record.UpdatePolygonNesting();
            record.TriangulatePolygons();
        } else {
            record.Set(-5.0, 3.0, 0.0, 40.0, 30.0, 5.0, 0.0, 360.0, false);
        }
        relief.SetSegment(freeform ? 2 : 1, &record, false);
        const kx::SegmentBox before = relief.GetSegment();

        const std::string text = WriteText(*project);
        auto reread = NewProject();
        ASSERT_EQ(ReadText(*reread, text) & kx::kProjectErrorMask, 0);
        auto& back = dynamic_cast<OperationBitmap&>(*reread->GetPart(0)->GetOperation(2));
        const kx::SegmentBox after = back.GetSegment();
        EXPECT_DOUBLE_EQ(after.minX, before.minX);
        EXPECT_DOUBLE_EQ(after.minY, before.minY);
        EXPECT_DOUBLE_EQ(after.maxX, before.maxX);
        EXPECT_DOUBLE_EQ(after.maxY, before.maxY);
    }
}

// Sections as other programs and hand edits leave them: keys missing, older
// values, the project without geometry.
TEST_F(ProjectOperationKinds, ReadDefaultsAndRules)
{
    auto read = [&](const std::string& operationLines, int* contour, int* bitmap) {
        std::string text = kxtest::OnePartProject("", "", operationLines);
        kxtest::WriteFileBytes(dir / "hand.kxj", text);
        auto project = NewProject();
        File_KxProject file(Dir() + "/hand.kxj", project.get());
        int geometry = -1;
        EXPECT_EQ(file.Read(Dir() + "/hand.kxj", "", false, &geometry, contour, bitmap, &progress, true), 0);
        return project;
    };
    const std::string outlines = "2DGeometryFileName = " + Dir() + "/outlines.dxf\n";

    int contour = -1;
    auto p = read("OperationType = 0\n" + outlines + "zRotation = -90\nRelativeToPart = 1\n", &contour, nullptr);
    auto& o = dynamic_cast<Operation2D&>(*p->GetPart(0)->GetOperation(0));
    EXPECT_EQ(o.GetZRotation(), 270.0);
    EXPECT_EQ(o.GetTranslateX(), 1.0);
    EXPECT_EQ(o.GetTranslateY(), 1.0);
    EXPECT_EQ(o.GetScaleX(), 1.0);
    EXPECT_EQ(o.GetZLevelPenDown(), 10.0);
    EXPECT_FALSE(o.GetRoughingRiseFreeMovement());
    // Relative to a part without geometry: cleared, and said so.
    EXPECT_FALSE(o.GetRelativeToPart());
    EXPECT_EQ(contour, kx::Outlines2DNoProjectGeometry);

    // A file name never loaded is written empty; reading it gives a result.
    contour = -1;
    read("OperationType = 0\n2DGeometryFileName = \n", &contour, nullptr);
    EXPECT_EQ(contour, kx::Outlines2DNoFile);

    const struct {
        std::string lines;
        int dpi;
        int method;
        double level;
    } bitmaps[] = {
        {"BitmapDPI = 300.000000\nbitmapAmbientlevelMethod = 1\nbitmapAmbientlevel = 5\n", 300, 1, 0.0},
        {"bitmapAmbientlevelMethod = 2\nbitmapAmbientlevel = 5\n", -1, 2, 5.0},
    };
    for (const auto& c : bitmaps) {
        int bitmap = -1;
        auto q = read("OperationType = 2\n" + c.lines, nullptr, &bitmap);
        auto& r = dynamic_cast<OperationBitmap&>(*q->GetPart(0)->GetOperation(0));
        EXPECT_EQ(r.GetBitmapDPI(), c.dpi) << c.lines;
        EXPECT_EQ(r.GetBitmapAmbientlevelMethod(), c.method) << c.lines;
        EXPECT_EQ(r.GetBitmapAmbientlevel(), c.level) << c.lines;
        EXPECT_NE(bitmap, 0) << "no picture named";
    }
}

// The outline and picture files an operation names are found relative to the
// project file, whatever folder the process runs in, and written with '\'
// from another system.
TEST_F(ProjectOperationKinds, OperationFilesAreRelativeToTheProjectFile)
{
    fs::create_directories(dir / "files" / "sub");
    fs::create_directories(dir / "jobs");
    fs::rename(dir / "outlines.dxf", dir / "files" / "outlines.dxf");
    fs::rename(dir / "relief.bmp", dir / "files" / "sub" / "relief.bmp");
    const struct {
        const char* name;
        const char* project; // below the test's folder
        std::string outlines;
        std::string picture;
    } cases[] = {
        {"beside the project", "files/job.kxj", "outlines.dxf", "sub/relief.bmp"},
        {"up and down", "jobs/job.kxj", "../files/outlines.dxf", "../files/sub/relief.bmp"},
        {"with backslashes", "jobs/job.kxj", "..\\files\\outlines.dxf", "..\\files\\sub\\relief.bmp"},
        {"absolute", "jobs/job.kxj", Dir() + "/files/outlines.dxf", Dir() + "/files/sub/relief.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir() + "/" + c.project;
        std::string text = kxtest::OnePartProject("", "NumberOfOperations = 2\n",
                                                  "OperationType = 0\n2DGeometryFileName = " + c.outlines + "\n");
        text += "[Part0 Operation1]\nName = Relief\nCutter = Flat 10\nOperationType = 2\nBitmapFileName = " +
                c.picture + "\n";
        kxtest::WriteFileBytes(path, text);
        auto project = NewProject();
        File_KxProject file(path, project.get());
        int geometry = -1, contour = -1, bitmap = -1;
        ASSERT_EQ(file.Read(path, "", false, &geometry, &contour, &bitmap, &progress, true), 0);
        EXPECT_EQ(contour, 0);
        EXPECT_EQ(bitmap, 0);
        kx::Part& part = *project->GetPart(0);
        ASSERT_EQ(part.GetNumberOfOperations(), 2);
        auto& outline = dynamic_cast<Operation2D&>(*part.GetOperation(0));
        auto& relief = dynamic_cast<OperationBitmap&>(*part.GetOperation(1));
        EXPECT_TRUE(outline.HasGeometry());
        EXPECT_TRUE(relief.IsBitmapLoaded());
        // The operation names the file it read, so that a later save or
        // reload finds it again.
        EXPECT_EQ(fs::path(outline.GetGeometryFileName()).lexically_normal(),
                  (dir / "files" / "outlines.dxf").lexically_normal());
        EXPECT_EQ(fs::path(relief.GetBitmapFileName()).lexically_normal(),
                  (dir / "files" / "sub" / "relief.bmp").lexically_normal());
    }
}

// A file the project names but could not load (moved away, or not what
// its name says) stays named through a save, also a save into another
// folder: the user puts it back and the project finds it again. Opened
// over another project that has a mesh, a save names the project's own
// files, never the other's mesh.
TEST_F(ProjectOperationKinds, FilesThatCouldNotBeLoadedStayNamedAfterASave)
{
    fs::create_directories(dir / "files");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "other");
    kxtest::WriteFileBytes(dir / "files" / "broken.bmp", "BM no picture");
    kxtest::WriteFileBytes(dir / "other" / "other.stl", kxtest::BoxStl(40, 30, 10));
    const std::string other = Dir() + "/other/other.kxj";
    kxtest::WriteFileBytes(other, kxtest::OnePartProject("CADFile = " + Dir() + "/other/other.stl\n", "", ""));
    const std::string gone = Dir() + "/gone/";
    const std::string bitmapOperation = "[Part0 Operation1]\nName = Relief\nCutter = Flat 10\nOperationType = 2\n";
    const struct {
        const char* name;
        std::string projectLines;
        std::string operationLines; // of Part0 Operation0
        std::string secondOperation;
        const char* section;
        const char* key;
        std::string named; // the name every save writes
        bool overAnother = false; // opened while the other project is open
    } cases[] = {
        {"mesh by its full name", "CADFile = " + gone + "box.stl\n", "", "", "Korvantix Project", "CADFile",
         gone + "box.stl"},
        {"mesh beside the project", "CADFile = box.stl\n", "", "", "Korvantix Project", "CADFile",
         Dir() + "/files/box.stl"},
        {"picture", "", "", bitmapOperation + "BitmapFileName = " + gone + "relief.bmp\n", "Part0 Operation1",
         "BitmapFileName", gone + "relief.bmp"},
        {"picture beside the project", "", "", bitmapOperation + "BitmapFileName = relief.png\n",
         "Part0 Operation1", "BitmapFileName", Dir() + "/files/relief.png"},
        {"picture that is none", "", "", bitmapOperation + "BitmapFileName = broken.bmp\n", "Part0 Operation1",
         "BitmapFileName", Dir() + "/files/broken.bmp"},
        {"outlines", "", "OperationType = 0\n2DGeometryFileName = " + gone + "outlines.dxf\n", "",
         "Part0 Operation0", "2DGeometryFileName", gone + "outlines.dxf"},
        {"outlines beside the project", "", "OperationType = 0\n2DGeometryFileName = outlines.eps\n", "",
         "Part0 Operation0", "2DGeometryFileName", Dir() + "/files/outlines.eps"},
        {"mesh, opened over another project", "CADFile = " + gone + "box.stl\n", "", "", "Korvantix Project",
         "CADFile", gone + "box.stl", true},
        {"mesh beside the project, opened over another project", "CADFile = box.stl\n", "", "",
         "Korvantix Project", "CADFile", Dir() + "/files/box.stl", true},
        {"picture, opened over another project", "", "", bitmapOperation + "BitmapFileName = " + gone + "relief.bmp\n",
         "Part0 Operation1", "BitmapFileName", gone + "relief.bmp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir() + "/files/job.kxj";
        const std::string operations = c.secondOperation.empty() ? "" : "NumberOfOperations = 2\n";
        kxtest::WriteFileBytes(path, kxtest::OnePartProject(c.projectLines, operations, c.operationLines) +
                                         c.secondOperation);
        auto project = NewProject();
        int geometry = -1, contour = -1, bitmap = -1;
        // The project object's Open, and File > Open, read into the open
        // project through its own project file.
        File_KxProject file(c.overAnother ? other : path, project.get());
        if (c.overAnother) {
            ASSERT_EQ(file.Read(other, "", false, &geometry, &contour, &bitmap, &progress, true) &
                          kx::kProjectErrorMask,
                      0);
            ASSERT_EQ(geometry, 0);
            ASSERT_TRUE(project->IsGeometryLoaded());
        }
        geometry = contour = bitmap = -1;
        file.Read(path, "", false, &geometry, &contour, &bitmap, &progress, true);
        ASSERT_EQ(project->GetPartCount(), 1);
        EXPECT_TRUE(geometry > 1 || contour > 1 || bitmap > 1) << "the file must fail to load";
        // A project that names no mesh names none after a save.
        const std::string mesh = std::string(c.key) == "CADFile" ? c.named : "<none>";

        // Saved in place, then into another folder, then reread and saved
        // again: every save names the file the project named.
        const std::string saves[] = {path, Dir() + "/elsewhere/job.kxj"};
        for (const std::string& save : saves) {
            ASSERT_TRUE(file.Write(save, false, true));
            kx::CIniFile written(save);
            ASSERT_TRUE(written.Load(save));
            EXPECT_EQ(written.GetString(c.section, c.key, "?"), c.named) << save;
            EXPECT_EQ(written.GetString("Korvantix Project", "CADFile", "?"), mesh) << save;
        }
        auto reread = NewProject();
        File_KxProject again(saves[1], reread.get());
        again.Read(saves[1], "", false, &geometry, &contour, &bitmap, &progress, true);
        ASSERT_TRUE(again.Write("", false, true));
        kx::CIniFile written(saves[1]);
        ASSERT_TRUE(written.Load(saves[1]));
        EXPECT_EQ(written.GetString(c.section, c.key, "?"), c.named) << "after a reopen";
        EXPECT_EQ(written.GetString("Korvantix Project", "CADFile", "?"), mesh) << "after a reopen";
    }
}

// A project opened over another whose mesh, outlines and picture are loaded
// takes none of them in place of a file of its own that could not be
// loaded: it would machine the other project's part. Only a project that
// names no mesh is placed on the open one's.
TEST_F(ProjectOperationKinds, FilesThatCouldNotBeLoadedAreNotTakenFromTheProjectOpenBefore)
{
    fs::create_directories(dir / "other");
    kxtest::WriteFileBytes(dir / "other" / "other.stl", kxtest::BoxStl(40, 30, 10));
    kxtest::WriteFileBytes(dir / "other" / "junk.stl", "no mesh");
    const std::string mesh = Dir() + "/other/other.stl";
    const std::string gone = Dir() + "/gone/";
    // Part 0: its 3D operation, outlines and a picture.
    const auto project = [](const std::string& cadFile, const std::string& outlines, const std::string& picture) {
        return kxtest::OnePartProject("CADFile = " + cadFile + "\n", "NumberOfOperations = 3\n", "") +
               "[Part0 Operation1]\nName = Engrave\nCutter = Flat 10\nOperationType = 0\n2DGeometryFileName = " +
               outlines + "\n[Part0 Operation2]\nName = Relief\nCutter = Flat 10\nOperationType = 2\n"
               "BitmapFileName = " + picture + "\n";
    };
    const std::string other = Dir() + "/other/other.kxj";
    kxtest::WriteFileBytes(other, project(mesh, Dir() + "/outlines.dxf", Dir() + "/relief.bmp"));
    const struct {
        const char* name;
        std::string cadFile, outlines, picture;
        const char* told;  // the start of what the project tells of the file it lacks
        std::string named; // that file
    } cases[] = {
        {"mesh gone", gone + "box.stl", Dir() + "/outlines.dxf", Dir() + "/relief.bmp", "Geometry file not found.",
         gone + "box.stl"},
        {"mesh that is none", Dir() + "/other/junk.stl", Dir() + "/outlines.dxf", Dir() + "/relief.bmp",
         "Invalid geometry file format.", Dir() + "/other/junk.stl"},
        {"outlines gone", mesh, gone + "outlines.dxf", Dir() + "/relief.bmp", "2D data file not found.",
         gone + "outlines.dxf"},
        {"picture gone", mesh, Dir() + "/outlines.dxf", gone + "relief.bmp", "The bitmap file was not found",
         gone + "relief.bmp"},
        {"no mesh named", "<none>", Dir() + "/outlines.dxf", Dir() + "/relief.bmp", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir() + "/job.kxj";
        kxtest::WriteFileBytes(path, project(c.cadFile, c.outlines, c.picture));
        // Read as the project reads its own files, with progress: the
        // outlines and the picture are loaded too.
        kx::KxProject open("", "part", "operation", Machine("Mill 3"), Tool(kxtest::kBallCutter), false, &progress);
        int geometry = -1, contour = -1, bitmap = -1;
        ASSERT_EQ(open.LoadProject(other, "", false, &geometry, &contour, &bitmap), 0);
        ASSERT_EQ(geometry + contour + bitmap, 0) << "the other project's files are loaded";
        ASSERT_TRUE(open.IsGeometryLoaded());

        ASSERT_EQ(open.LoadProject(path, "", false, &geometry, &contour, &bitmap) & kx::kProjectErrorMask, 0);
        kx::Part& part = *open.GetPart(0);
        ASSERT_EQ(part.GetNumberOfOperations(), 3);
        auto& outlines = static_cast<Operation2D&>(*part.GetOperation(1));
        auto& picture = static_cast<OperationBitmap&>(*part.GetOperation(2));
        const bool meshGone = c.cadFile != mesh && c.cadFile != "<none>";
        EXPECT_EQ(open.IsGeometryLoaded(), !meshGone);
        EXPECT_EQ(open.IsGeometryLent(), c.cadFile == "<none>");
        EXPECT_EQ(outlines.GetPlotData() != nullptr, c.outlines != gone + "outlines.dxf");
        EXPECT_EQ(picture.IsBitmapLoaded(), c.picture != gone + "relief.bmp");

        // The project is refused for the mesh it lacks, the picture operation
        // for its picture; each names the file as opening the project does.
        int failingPart = -1, failingOperation = -1;
        const int code = open.Validate(&failingPart, &failingOperation);
        EXPECT_EQ(code == 1 && failingPart < 0, meshGone) << code;
        EXPECT_EQ(picture.Validate() == OperationBitmap::kNoPicture, !picture.IsBitmapLoaded());
        std::string told;
        if (meshGone)
            told = open.GetValidationMessage(1);
        else if (!outlines.GetPlotData())
            told = Operation2D::LoadErrorText(outlines.GetLastLoadResult(), outlines.GetGeometryFileName());
        else if (!picture.IsBitmapLoaded())
            told = OperationBitmap::LoadErrorText(picture.GetLastLoadResult(), picture.GetBitmapFileName());
        if (!c.told) {
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_EQ(told.rfind(c.told, 0), 0u) << told;
        EXPECT_NE(told.find("'" + c.named + "'"), std::string::npos) << told;
    }
}

// A refused project leaves the open one as it was: its next save names its
// own geometry file, not the refused file's.
TEST_F(ProjectOperationKinds, RefusedProjectLeavesTheNamedGeometry)
{
    const std::string good = Dir() + "/job.kxj";
    kxtest::WriteFileBytes(good, kxtest::OnePartProject("CADFile = " + Dir() + "/gone/mine.stl\n", "", ""));
    const std::string refused = Dir() + "/refused.kxj";
    // Refused for a value met after the project's keys.
    kxtest::WriteFileBytes(refused, kxtest::OnePartProject("CADFile = " + Dir() + "/gone/other.stl\n", "",
                                                           "OperationType = 0\nPlungeRate = 500\n"));
    auto project = NewProject();
    File_KxProject file(good, project.get());
    int geometry = -1, contour = -1, bitmap = -1;
    file.Read(good, "", false, &geometry, &contour, &bitmap, &progress, true);
    EXPECT_EQ(file.Read(refused, "", false, &geometry, &contour, &bitmap, &progress, true),
              kx::kProjectValueRefused);
    file.SetFilePath(good);
    ASSERT_TRUE(file.Write(good, false, true));
    kx::CIniFile written(good);
    ASSERT_TRUE(written.Load(good));
    EXPECT_EQ(written.GetString("Korvantix Project", "CADFile", "?"), Dir() + "/gone/mine.stl");
}

// A project folder moved away from the files it names: each file is looked
// for in the project's new folder and in the data folder.
TEST_F(ProjectOperationKinds, MissingFilesOfAMovedProject)
{
    fs::create_directories(dir / "moved");
    fs::create_directories(dir / "data");
    kxtest::WriteFileBytes(dir / "moved" / "box.stl", "solid b\nendsolid b\n");
    kxtest::WriteFileBytes(dir / "moved" / "outlines.dxf", "  0\r\nEOF\r\n");
    kxtest::WriteFileBytes(dir / "data" / "relief.bmp", "BM");
    kx::KernelProfile().WriteString("Preferences File Locations", "DataLocation", Dir() + "/data/");
    auto project = NewProject();
    const std::string old = "/no/such/folder/";

    struct Step {
        std::string path;
        int kind;
        int answer; // 0: no question expected
        bool forAll;
        int result;
        std::string after;
    };
    const std::string moved = Dir() + "/moved/";
    const std::string data = Dir() + "/data/";
    const std::vector<std::vector<Step>> runs = {
        {
            {moved + "box.stl", File_KxProject::kMissingGeometry, 0, false, 13, moved + "box.stl"},
            {old + "box.stl", File_KxProject::kMissingGeometry, kx::kButtonYes, false, 15, moved + "box.stl"},
            {old + "relief.bmp", File_KxProject::kMissingBitmap, kx::kButtonNo, false, 14, old + "relief.bmp"},
            {old + "outlines.dxf", File_KxProject::kMissingOutlines, kx::kButtonNo, false, 10, old + "outlines.dxf"},
            {old + "gone.dxf", File_KxProject::kMissingOutlines, 0, false, 10, old + "gone.dxf"},
            {"C:\\jobs\\gone.bmp", File_KxProject::kMissingBitmap, 0, false, 2, "C:\\jobs\\gone.bmp"},
            {"C:\\jobs\\box.stl", File_KxProject::kMissingGeometry, kx::kButtonYes, false, 15, moved + "box.stl"},
        },
        // No for all files declines the later ones without asking.
        {
            {old + "box.stl", File_KxProject::kMissingGeometry, kx::kButtonNo, true, 14, old + "box.stl"},
            {old + "relief.bmp", File_KxProject::kMissingBitmap, 0, false, 14, old + "relief.bmp"},
            {old + "outlines.dxf", File_KxProject::kMissingOutlines, 0, false, 10, old + "outlines.dxf"},
        },
        // Yes for all files takes the later ones without asking.
        {
            {old + "relief.bmp", File_KxProject::kMissingBitmap, kx::kButtonYes, true, 15, data + "relief.bmp"},
            {old + "outlines.dxf", File_KxProject::kMissingOutlines, 0, false, 15, moved + "outlines.dxf"},
        },
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        File_KxProject file(moved + "job.kxj", project.get());
        for (std::size_t i = 0; i < runs[r].size(); ++i) {
            const Step& step = runs[r][i];
            const std::size_t before = ui.shown().size();
            if (step.answer != 0)
                ui.answer(step.answer, step.forAll);
            std::string path = step.path;
            EXPECT_EQ(file.LocateMissingFile(path, step.kind), step.result) << "run " << r << " step " << i;
            EXPECT_EQ(path, step.after) << "run " << r << " step " << i;
            const auto shown = ui.shown();
            ASSERT_EQ(shown.size(), before + (step.answer != 0 ? 1 : 0)) << "run " << r << " step " << i;
            if (step.answer != 0) {
                EXPECT_EQ(shown.back().caption, "Geometry Error");
                EXPECT_NE(shown.back().text.find(step.path), std::string::npos) << shown.back().text;
                EXPECT_TRUE(shown.back().withCheckBox);
                EXPECT_FALSE(shown.back().checkedOnEntry);
            }
        }
    }
}

} // namespace
