// The project file as a whole: a three-part project written byte for byte,
// round trips, the header test, versions, chains, failed reads, geometry
// file names and the default project in the registry store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/CIniFile.h"
#include "files/File_KxProject.h"
#include "geometry/Geometry.h"
#include "model/DefaultProject.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/OperationChainLink.h"
#include "platform/Registry.h"
#include "support/CommaDecimalLocale.h"
#include "support/TestMeshes.h"
#include "ProjectFileFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace kx;
using kxtest::DataFile;
using kxtest::OnePartProject;
using kxtest::ReadFileBytes;
using kxtest::WriteFileBytes;

// Builds a project in memory, writes it out through File_KxProject and holds the bytes against a
// stored text, then goes the other way and reads texts back into a model. ThreePartProject and
// Golden are the two halves of that comparison: the first sets up the model, the second gives the
// text it must turn into, so a change to one needs the matching change in the other. The later
// tests feed in hand-written or altered texts and check the result code together with the state
// the project is left in. A read reports its own code and, through a separate pointer, the outcome
// of loading the mesh, and the tests keep the two apart.
class ProjectFile : public kxtest::ProjectFileTest {
protected:
    // The base fixture is set up first, then the box is written, 100 by 40 by 20. Texts and calls
    // below name it as box.stl in this folder, so it has to exist before a test body runs.
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        WriteFileBytes(dir / "box.stl", kxtest::BoxStl(100, 40, 20));
    }

    // The folder goes both into the paths given to LoadGeometry and into the golden text. The byte
    // comparison holds because both take the same spelling from here.
    std::string Dir() const { return dir.path().string(); }

    // Three parts over the box: chained operations within and across parts,
    // NC steps with blanks and tildes, a custom and a freeform segment,
    // custom bridges, custom translation and changed views.
    std::unique_ptr<KxProject> ThreePartProject()
    {
        auto project = NewProject();
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns a pointer. A failed load is reported and the building
        // goes on.
        EXPECT_EQ(project->LoadGeometry(Dir() + "/box.stl", false, nullptr, false), 0);
        project->FlipNormals();
        project->SetSkipBackfaces(false);
        project->SetSaveToolpaths(true);

        Part* base = project->GetPart(0);
        base->SetName("Base");
        Operation* rough = static_cast<Operation*>(base->GetOperation(0));
        rough->SetName("Rough");
        rough->SetCutter(Tool("Flat 10"));
        rough->SetStrategy(Strategy_Crosswise);
        rough->SetUseRoughingLayers(true);
        rough->SetRoughingLayer(1, 5.0);
        rough->SetRoughingSkin(0.5);
        rough->SetFeedrateAndSpindlespeed(30.0, 12000);
        rough->SetPrecision(1.5, 2.0, 2);
        OperationStep& pre = *rough->GetNCSteps()->GetPreStep();
        // ReadRestoresTheModel expects these two flags together as the number 5, so the flag
        // values are part of the file format and cannot be renumbered freely.
        pre.Flags = OperationStep::kZMovement | OperationStep::kXMovement;
        pre.ZMovement = 12.5;
        pre.XMovement = -3.25;
        // The blanks at both ends are the point: a reader that trims the values of its keys would
        // give back "M08", and ReadRestoresTheModel asks for the blanks as well.
        pre.UserDefined = "  M08  ";
        OperationStep& post = *rough->GetNCSteps()->GetPostStep();
        post.Flags = OperationStep::kAngle;
        post.Angle = 90.0;
        post.UserDefined2 = "~tilde~";
        Operation* finish = base->AddOperation3D(Tool(kxtest::kBallCutter));
        finish->SetName("Finish");
        finish->SetStrategy(Strategy_RadialX);
        finish->SetSegmentValues(1, 10, 5, 0, 90, 35, 20, 0, 360);
        // The box is 100 long in X, so a centre at 150 lies outside the segment.
        // ReadRestoresTheModel relies on this: it expects the machine corners to be on after
        // reading, though they are not switched on here.
        finish->SetStrategyCentre(2, 150.0, 20.0);
        finish->SetDirection(2);
        // The link takes a pointer to the target, so the second operation has to exist first. In
        // the file the first operation then refers to one that comes after it, which the reader
        // must be able to resolve.
        rough->SetChainOperation(finish, false);
        // Hides the second operation in the views of this part. Reading must bring that back for
        // drawing 1 of each scene, which ReadRestoresTheModel checks scene by scene.
        base->SetOperationsShown(false, 0, finish);
        Drawing_Scene& top = *base->GetDrawingScene(0);
        top.SetName("Top view");
        top.GetGeometryWireframeDrawing().SetVisible(true);
        top.GetGeometryWireframeDrawing().SetRemoveHiddenLines(true);
        top.GetSegmentDrawing().SetTranslucent(true);
        top.SetRotation(0.0, 0.0, 0.0);
        top.SetZooming(150.0);
        static_cast<Drawing_Operation&>(base->GetDrawingScene(2)->GetOperationDrawing(1))
            .GetSegmentDrawing()
            .SetTranslucent(true);

        project->AddPart(Machine("Mill 45"), Tool(kxtest::kBallCutter));
        Part* free = project->GetPart(1);
        free->SetName("Freeform");
        free->SetScale(2.0, 1.0, 1.0);
        free->SetMirror(false, true, false);
        free->SetRotation(0.0, 0.0, 90.0);
        Operation* spiral = static_cast<Operation*>(free->GetOperation(0));
        spiral->SetName("Spiral");
        spiral->SetSegmentValues(2, 0, 0, 0, 0, 0, 20, 0, 360);
        // Outlines are given as points "x;y|", here a rectangle of 60 by 30, followed by a smaller
        // four-sided outline inside it. The closing "END" adds no polygon: two are counted after
        // reading. The odd value 10.25 makes the first point of the second outline easy to
        // recognise there.
        spiral->SetFirstOutlineText("0;0|60;0|60;30|0;30|");
        spiral->AddOutlineText("10.25;10|20;10|20;20.5|10;20|");
        spiral->AddOutlineText("END");
        spiral->SetAmbientSize(0, 0, 0, 0, 0);
        spiral->SetStrategy(Strategy_CircularX);
        spiral->SetStrategyCircularSpiral(true);
        spiral->SetTiltAngle(15.0);
        Operation* waterline = free->AddOperation3D(Tool("Flat 10"));
        waterline->SetName("Waterline");
        waterline->SetStrategy(Strategy_WaterlineDown);
        waterline->SetWaterlineDistance(0.75);
        waterline->SetSimulationToleranceRemoved(true, 0.02);
        waterline->SetUseSimulationPrecisionAsTolerance(false, true);
        free->GetDrawingScene(1)->SetName("Front");
        free->GetDrawingScene(1)->SetPanning(12.5, -4.0);
        // The placements are taken over before the third part's blocks
        // enter the mesh.
        base->UpdateBoundingBox(true, true);
        free->UpdateBoundingBox(true, true);

        project->AddPart(Machine("Mill 3"), Tool(kxtest::kBallCutter));
        Part* blocks = project->GetPart(2);
        blocks->SetName("Blocks");
        blocks->SetSegmentRange(2, 0, 0, 0, 0, 0, 0, 0, 360);
        blocks->SetAmbientLevel(2, -1.0);
        blocks->SetTranslation(4, 4, 4, 1.0, 2.0, -3.0, 0.0);
        blocks->SetWindowLayout(3);
        Operation* pocket = static_cast<Operation*>(blocks->GetOperation(0));
        pocket->SetName("Pocket");
        pocket->SetAmbientSize(3, 1.0, 2.0, 3.0, 4.0);
        // This chain crosses from the second part to the third, so it can be set only now that the
        // third exists. A reader meets the name of a part it has not read yet and has to keep the
        // name until all parts are there.
        spiral->SetChainOperation(pocket, false);
        BoxSolid bridges[4];
        // Centres of the four side faces of the box at half its height, in the order left, right,
        // front, back. With X from 0 to 100 and Y from 0 to 40, the left one is at (0, 20, 10) and
        // the back one at (50, 40, 10).
        const Point3D at[4] = {{0, 20, 10}, {100, 20, 10}, {50, 0, 10}, {50, 40, 10}};
        for (int i = 0; i < 4; ++i) {
            // The first two bridges sit on faces across X and are longer in X, the other two are
            // longer in Y. Only the back one (i = 3) gets type 3 and only the front one (i = 2) is
            // inactive, so bridges swapped by the reader or writer show up in
            // ReadRestoresTheModel.
            bridges[i].size = i < 2 ? Point3D(8, 4, 2) : Point3D(4, 8, 2);
            bridges[i].SetType(i == 3 ? 3 : 0);
            Point3D p = at[i];
            bridges[i].Place(p, i + 1);
            bridges[i].active = i != 2;
            bridges[i].Positioned = true;
        }
        blocks->SetSupportBlock(SupportBlock_Custom, &bridges[0], &bridges[1], &bridges[2], &bridges[3], false);
        // Neither the first nor the last part, so that a reader which ignores the key and stays at
        // part 0 is noticed.
        project->SetActivePartIndex(1);
        return project;
    }

    // The golden text with this test's folder in place of the marker.
    std::string Golden() const
    {
        std::string text = ReadFileBytes(DataFile("project/three_parts.kxj"));
        const std::string marker = "@DIR@";
        // Each search starts again at the beginning of the text, so the loop ends only because the
        // folder's path does not itself contain the marker.
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
            text.replace(at, marker.size(), Dir());
        return text;
    }

    // The kept file holds this test's real folder where the golden file has the marker, so a diff
    // of the two shows the lines with paths as well. Two tests write to the same name, and the
    // later failure replaces the earlier one.
    void ExpectGolden(const std::string& actual) const
    {
        // The texts are long: on a difference the written one is kept for
        // a diff instead of being printed.
        const bool same = actual == Golden();
        EXPECT_TRUE(same) << "written text differs; see three_parts.kxj.actual in the temporary folder";
        if (!same)
            WriteFileBytes(fs::temp_directory_path() / "three_parts.kxj.actual", actual);
    }

    // GoogleTest makes a new fixture object for each test, so files written here by one test are
    // not seen by the next.
    kxtest::TempDir dir;
};

// Only the writer is involved, with no read before it. The golden file is also the input of the
// reading tests, so an intended change of the format has to be made there and then holds for both
// directions.
TEST_F(ProjectFile, ThreePartProjectIsWrittenByteForByte)
{
    auto project = ThreePartProject();
    File_KxProject file(Dir() + "/job.kxj", project.get());
    ASSERT_TRUE(file.Write("", false, true));
    ExpectGolden(ReadFileBytes(dir / "job.kxj"));
}

TEST_F(ProjectFile, CommaDecimalLocaleWritesTheSameBytes)
{
    // The project is built before the locale changes, so that only writing and reading run under
    // the comma.
    auto project = ThreePartProject();
    kxtest::CommaDecimalLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    File_KxProject file(Dir() + "/job.kxj", project.get());
    ASSERT_TRUE(file.Write("", false, true));
    ExpectGolden(ReadFileBytes(dir / "job.kxj"));
    auto reread = NewProject();
    File_KxProject reader(Dir() + "/job.kxj", reread.get());
    int geometry = -1;
    ASSERT_EQ(reader.Read(Dir() + "/job.kxj", "", false, &geometry, nullptr, nullptr, nullptr, true), 0);
    // A reader that parses by the locale would stop at the point of "0.500000" and get 0. The
    // comparison after it covers the remaining numbers by writing both projects out again.
    EXPECT_DOUBLE_EQ(Op(*reread, 0, 0)->GetRoughingSkin(), 0.5);
    EXPECT_TRUE(WriteText(*reread) == WriteText(*project));
}

TEST_F(ProjectFile, WriteReadWriteGivesTheSameBytesTwice)
{
    WriteFileBytes(dir / "job.kxj", Golden());
    std::string previous = Golden();
    // Round 0 reads the golden text and writes over the same file, and round 1 reads what round 0
    // wrote. Each round has a new project, so nothing can survive in memory that the file does not
    // hold.
    for (int round = 0; round < 2; ++round) {
        auto project = NewProject();
        File_KxProject file(Dir() + "/job.kxj", project.get());
        // Starts at -1 so that a read which never reports on the mesh is told apart from one that
        // reports 0, a loaded mesh.
        int geometry = -1;
        ASSERT_EQ(file.Read(Dir() + "/job.kxj", "", false, &geometry, nullptr, nullptr, nullptr, true), 0);
        EXPECT_EQ(geometry, 0);
        ASSERT_TRUE(file.Write("", false, true));
        const std::string written = ReadFileBytes(dir / "job.kxj");
        EXPECT_TRUE(written == previous) << "round " << round;
        if (written != previous)
            WriteFileBytes(fs::temp_directory_path() / ("round" + std::to_string(round) + ".kxj"), written);
        // After a difference in round 0 the next round is compared with what was really written,
        // so it still tells whether the text settles or keeps changing.
        previous = written;
    }
}

// Looks at the values in the model itself. A round trip would also pass if reader and writer
// shared the same mistake, such as two keys exchanged in both.
TEST_F(ProjectFile, ReadRestoresTheModel)
{
    WriteFileBytes(dir / "job.kxj", Golden());
    auto project = NewProject();
    File_KxProject file(Dir() + "/job.kxj", project.get());
    int geometry = -1;
    ASSERT_EQ(file.Read(Dir() + "/job.kxj", "", false, &geometry, nullptr, nullptr, nullptr, true), 0);
    ASSERT_EQ(project->GetPartCount(), 3);
    EXPECT_EQ(project->GetActivePartIndex(), 1);
    EXPECT_TRUE(project->GetFlipNormals());
    EXPECT_FALSE(project->GetSkipBackfaces());
    EXPECT_TRUE(project->GetSaveToolpaths());
    // Six sides of the box with two triangles each.
    EXPECT_EQ(project->GetGeometry()->GetNumberOfFacets(), 12);

    Operation* rough = Op(*project, 0, 0);
    Operation* finish = Op(*project, 0, 1);
    EXPECT_EQ(rough->GetCutter(), Tool("Flat 10"));
    EXPECT_EQ(rough->GetChainOperation(), finish);
    const OperationStep& pre = *rough->GetNCSteps()->GetPreStep();
    EXPECT_EQ(pre.Flags, 5);
    EXPECT_DOUBLE_EQ(pre.ZMovement, 12.5);
    EXPECT_DOUBLE_EQ(pre.XMovement, -3.25);
    EXPECT_EQ(pre.UserDefined, "  M08  ");
    EXPECT_EQ(rough->GetNCSteps()->GetPostStep()->UserDefined2, "~tilde~");
    EXPECT_EQ(finish->GetStrategyCentreMethod(), 2);
    EXPECT_TRUE(finish->GetStrategyMachineCorners()) << "a centre outside the segment writes the corners on";
    for (int scene = 0; scene < Part::kSceneCount; ++scene)
        EXPECT_FALSE(project->GetPart(0)->GetDrawingScene(scene)->GetOperationDrawing(1).IsVisible());
    Drawing_Scene& top = *project->GetPart(0)->GetDrawingScene(0);
    EXPECT_EQ(top.GetName(), "Top view");
    EXPECT_TRUE(top.GetGeometryWireframeDrawing().GetRemoveHiddenLines());
    EXPECT_DOUBLE_EQ(top.GetZooming(), 150.0);

    Operation* spiral = Op(*project, 1, 0);
    EXPECT_EQ(spiral->GetChainOperation(), Op(*project, 2, 0)) << "a chain across parts";
    ASSERT_EQ(spiral->GetSegment().GetNumPolygons(), 2);
    EXPECT_DOUBLE_EQ(spiral->GetSegment().GetPolygon(1)->GetPoint(0)->x, 10.25);
    EXPECT_DOUBLE_EQ(project->GetPart(1)->GetDrawingScene(1)->GetPanningX(), 12.5);

    Part* blocks = project->GetPart(2);
    EXPECT_EQ(blocks->GetSupportBlockType(), SupportBlock_Custom);
    EXPECT_TRUE(blocks->GetSupportBlock().Leftbridge.active);
    EXPECT_FALSE(blocks->GetSupportBlock().Frontbridge.active);
    EXPECT_EQ(blocks->GetSupportBlock().Backbridge.type, 3);
    EXPECT_EQ(blocks->GetWindowLayout(), 3);
}

// --- header

struct HeaderCase {
    const char* name;
    // A std::string because the UTF-16 texts contain zero bytes, at which a plain C string would
    // end.
    std::string bytes;
    int expected;
};

// Puts the little-endian byte order mark in front and a zero byte after each character, so "[K"
// becomes FF FE 5B 00 4B 00. This is right for ASCII text, which is all the cases use.
std::string Utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_F(ProjectFile, HeaderTest)
{
    // The rules differ by encoding: an 8-bit header must be the very first line and match in case,
    // while UTF-16 may have blank lines before it. After a UTF-8 mark the header may also end the
    // file without a line break. In those literals the escape ends at "[" because that is no
    // hexadecimal digit; a letter from A to F there would be taken into it.
    const std::vector<HeaderCase> cases = {
        {"8-bit", "[Korvantix Project]\r\nVersion = 5.0\r\n", 0},
        {"8-bit after a blank line", "\r\n[Korvantix Project]\r\n", 6},
        {"8-bit other case", "[korvantix project]\r\n", 6},
        {"8-bit cut short", "[Korvantix Proj", 6},
        {"UTF-16", Utf16("[Korvantix Project]\r\nVersion = 5.0\r\n"), 0},
        {"UTF-16 after blank lines", Utf16("\r\n\r\n\n[Korvantix Project]\r\n"), 0},
        {"UTF-16 other text", Utf16("[Korvantix Machine]\r\n"), 6},
        {"UTF-16 cut short", Utf16("[Korvantix"), 6},
        {"UTF-8 mark", "\xEF\xBB\xBF[Korvantix Project]\r\nVersion = 5.0\r\n", 0},
        {"UTF-8 mark, header alone", "\xEF\xBB\xBF[Korvantix Project]", 0},
        {"UTF-8 mark, other text", "\xEF\xBB\xBF[Korvantix Machine]\r\n", 6},
        {"UTF-8 mark cut short", "\xEF\xBB\xBF[Korvantix", 6},
        {"empty", "", 6},
    };
    for (const HeaderCase& c : cases) {
        WriteFileBytes(dir / "h.kxj", c.bytes);
        File_KxProject file(Dir() + "/h.kxj", nullptr);
        EXPECT_EQ(file.CheckHeader(), c.expected) << c.name;
    }
    // A file that is not there gives 2, unlike the empty file above, which exists and gives 6. No
    // project is needed for either, hence the null pointer.
    File_KxProject missing(Dir() + "/missing.kxj", nullptr);
    EXPECT_EQ(missing.CheckHeader(), 2);
}

// --- versions and project keys

TEST_F(ProjectFile, VersionsGiveTheirCodes)
{
    struct Case {
        const char* line;
        int expected;
    };
    // Older versions and text that is no number share code 5, while an empty value counts like a
    // missing key and gives 6. A version above 5.0 has a code of its own.
    const Case cases[] = {
        {"Version = 5.0\n", 0},   {"Version = 5.1\n", NewerVersion}, {"Version = 1.1\n", 5},
        {"Version = 1.0\n", 5},   {"Version = abc\n", 5},            {"Version =\n", 6},
        {"NoVersion = 1\n", 6},
    };
    for (const Case& c : cases) {
        auto project = NewProject();
        EXPECT_EQ(ReadText(*project, OnePartProject(c.line, "", "")), c.expected) << c.line;
    }
}

TEST_F(ProjectFile, ProjectKeysAndTheirDefaults)
{
    auto project = NewProject();
    // Set beforehand because the file says 0: only a flag that is already on can show that the
    // read does not switch it off.
    project->SetSaveToolpaths(true);
    ASSERT_EQ(ReadText(*project, OnePartProject("SaveToolPaths = 0\nActivePartIndex = 7\n", "", "")), 0);
    EXPECT_TRUE(project->GetSaveToolpaths()) << "0 leaves the flag as it was";
    EXPECT_TRUE(project->GetSkipBackfaces()) << "a missing SkipBackfaces reads on";
    // The file asks for part 7 but has a single part, so the index falls back to the first.
    EXPECT_EQ(project->GetActivePartIndex(), 0);

    auto inch = NewProject();
    // The difference in units is reported although no mesh is named in the text.
    EXPECT_EQ(ReadText(*inch, OnePartProject("CADFileUnit = 1\n", "", "")), UnitDiffers);
}

// A project reads its geometry in the unit its file states, not in the one
// of the session that reads it, and writes that unit back; a file older
// than the key reads in the session's unit.
TEST_F(ProjectFile, GeometryIsReadInTheUnitTheProjectStates)
{
    const std::string path = Dir() + "/unit.kxj";
    struct Case {
        const char* name;
        const char* unitLine;
        bool sessionInch;
        // The box is 100 wide in the numbers of its file. Read as inches that is 100 * 25.4 = 2540
        // millimetres, read as millimetres it stays 100.
        double sizeX;
        // Where the file states no unit, the session that reads it decides, and that choice
        // sticks: read in an inch session, the project writes 1 even when a millimetre session
        // saves it.
        int unitWritten;
    };
    const Case cases[] = {
        {"millimetres, read in an inch session", "CADFileUnit = 0\n", true, 100.0, 0},
        {"inch, read in a millimetre session", "CADFileUnit = 1\n", false, 2540.0, 1},
        {"no unit, read in an inch session", "", true, 2540.0, 1},
        {"no unit, read in a millimetre session", "", false, 100.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, OnePartProject(std::string("CADFile = box.stl\n") + c.unitLine, "", ""));
        auto project = NewProject();
        int geometry = -1;
        int second = 0;
        int third = 0;
        File_KxProject file(path, project.get());
        // The result is not checked because it may report differing units, which some of these
        // cases bring about on purpose. What matters is the outcome for the mesh, asserted next.
        file.Read(path, Dir(), c.sessionInch, &geometry, &second, &third, nullptr, true);
        ASSERT_EQ(geometry, 0);
        ASSERT_NE(project->GetGeometry(), nullptr);
        EXPECT_DOUBLE_EQ(project->GetGeometry()->GetBoundingBox().SizeX(), c.sizeX);
        // Saved in a session of the other unit, the project keeps its own.
        ASSERT_TRUE(project->SaveProject(path, !c.sessionInch));
        EXPECT_NE(ReadFileBytes(path).find("CADFileUnit = " + std::to_string(c.unitWritten)), std::string::npos)
            << ReadFileBytes(path);
    }
}

// --- chains

TEST_F(ProjectFile, BrokenChainsAreCut)
{
    // A and B both name C as their next operation, but an operation can follow only one other. The
    // link resolved later wins, so B keeps C and A is left unchained.
    const std::string twoTargets = "[Korvantix Project]\nVersion = 5.0\n[Part0]\nName = P\nMachine = Mill 3\n"
                                   "NumberOfOperations = 3\n"
                                   "[Part0 Operation0]\nName = A\nCutter = Flat 10\nChainPart = P\nChainOperation = C\n"
                                   "[Part0 Operation1]\nName = B\nCutter = Flat 10\nChainPart = P\nChainOperation = C\n"
                                   "[Part0 Operation2]\nName = C\nCutter = Flat 10\n";
    auto project = NewProject();
    EXPECT_EQ(ReadText(*project, twoTargets), ChainBroken);
    EXPECT_FALSE(Op(*project, 0, 0)->IsChained()) << "the one resolved first loses the link";
    EXPECT_EQ(Op(*project, 0, 1)->GetChainOperation(), Op(*project, 0, 2));

    // A leads to B and B back to A. Here the earlier link stays and the later one is cut, because
    // it is the one that would close the circle; with two links to one target it is the other way
    // round.
    const std::string loop = "[Korvantix Project]\nVersion = 5.0\n[Part0]\nName = P\nMachine = Mill 3\n"
                             "NumberOfOperations = 2\n"
                             "[Part0 Operation0]\nName = A\nCutter = Flat 10\nChainPart = P\nChainOperation = B\n"
                             "[Part0 Operation1]\nName = B\nCutter = Flat 10\nChainPart = P\nChainOperation = A\n";
    auto looped = NewProject();
    EXPECT_EQ(ReadText(*looped, loop), ChainBroken);
    EXPECT_EQ(Op(*looped, 0, 0)->GetChainOperation(), Op(*looped, 0, 1));
    EXPECT_FALSE(Op(*looped, 0, 1)->IsChained());

    // A name that matches no part is dropped without an error code, unlike the broken chains
    // above. The pending name must be emptied too, so that nothing of the unresolved link is left
    // on the operation.
    const std::string wrongPart = OnePartProject("", "", "ChainPart = Q\nChainOperation = Op\n");
    auto unresolved = NewProject();
    EXPECT_EQ(ReadText(*unresolved, wrongPart), 0);
    EXPECT_FALSE(Op(*unresolved, 0, 0)->IsChained());
    EXPECT_TRUE(Op(*unresolved, 0, 0)->GetPendingChainPartName().empty());
}

// --- failed reads

TEST_F(ProjectFile, FailedReadLeavesTheProjectAsItWas)
{
    struct Case {
        const char* name;
        std::string text;
        int expected;
    };
    const std::string geometry = "CADFile = " + Dir() + "/box.stl\n";
    // The failures come at different depths: at the header, at the version, in a second part after
    // the first was read, and after the text has named a mesh. The later ones show that parts and
    // mesh already taken in do not reach the open project.
    const Case cases[] = {
        {"bad header", "\n[Korvantix Project]\nVersion = 5.0\n", 6},
        {"version 1.1", OnePartProject("Version = 1.1\n", "", ""), 5},
        {"section without cutter", OnePartProject("NumberOfParts = 2\n", "", "") + "[Part1]\nName = Second\n"
                                       "[Part1 Operation0]\nName = X\n", 6},
        {"no cutter after a new geometry",
         "[Korvantix Project]\nVersion = 5.0\n" + geometry +
             "[Part0]\nName = P\nMachine = Mill 3\n[Part0 Operation0]\nName = Op\nCutter =\n",
         6},
    };
    for (const Case& c : cases) {
        auto project = ThreePartProject();
        // Done before the text and the counts are taken, so that it belongs to the state that must
        // survive the failed read.
        project->GetPart(1)->SetSupportBlock(SupportBlock_Automatic, nullptr, nullptr, nullptr, nullptr, false);
        // Building the project leaves it modified. Marking it saved first makes the later
        // IsModified check speak for the read alone.
        project->SetSaved(true);
        const std::string before = WriteText(*project);
        // Its address is compared after the read: the project must still hold this very object,
        // not another one with equal contents. Counts and the first normal then show that the
        // object itself was not refilled.
        const Geometry& mesh = *project->GetGeometry();
        const std::int64_t facets = mesh.GetNumberOfFacets();
        const std::int64_t points = mesh.GetNumberOfPoints();
        Facet first;
        mesh.GetFacet(0, first);
        WriteFileBytes(dir / "bad.kxj", c.text);

        File_KxProject file(Dir() + "/bad.kxj", project.get());
        int geometryResult = -1;
        EXPECT_EQ(file.Read(Dir() + "/bad.kxj", "", false, &geometryResult, nullptr, nullptr, nullptr, true),
                  c.expected)
            << c.name;
        EXPECT_EQ(project->GetGeometry(), &mesh) << c.name;
        EXPECT_EQ(mesh.GetNumberOfFacets(), facets) << c.name;
        EXPECT_EQ(mesh.GetNumberOfPoints(), points) << c.name;
        Facet firstAfter;
        mesh.GetFacet(0, firstAfter);
        EXPECT_EQ(firstAfter.normal.z, first.normal.z) << c.name;
        EXPECT_FALSE(project->IsModified()) << c.name;
        EXPECT_TRUE(WriteText(*project) == before) << c.name;
    }
}

// Numbers that are no finite numbers, put into the golden project in
// place of the written ones: the read fails naming file, key and section,
// and the project stays as it was.
TEST_F(ProjectFile, NumbersThatAreNotFiniteFailTheReadNamingTheValue)
{
    // The forms cover what common number parsers accept besides digits: nan, inf and infinity in
    // different cases and with a sign, nan with a payload, and 1e999, which is too large for a
    // double and overflows to infinity. Two cases put the value inside a list of points instead of
    // a plain key.
    const struct {
        const char* written;
        const char* replaced;
        const char* key;
        const char* section;
    } cases[] = {
        {"Feedrate = 30.000000", "Feedrate = nan", "Feedrate", "Part0 Operation0"},
        {"ToolpathStepsize = 1.500000", "ToolpathStepsize = inf", "ToolpathStepsize", "Part0 Operation0"},
        {"BordersizeStartX = 5.500000", "BordersizeStartX = -inf", "BordersizeStartX", "Part0 Operation0"},
        {"ScaleX = 2.000000", "ScaleX = 1e999", "ScaleX", "Part1"},
        {"Zooming = 150.000000", "Zooming = NAN", "Zooming", "Part0 View0"},
        {"PreStep XMovement = -3.250000", "PreStep XMovement = nan(0x1)", "PreStep XMovement", "Part0 Operation0"},
        {"SegmentPolygon_2_1 = 10.25;10.00|", "SegmentPolygon_2_1 = 10.25;nan|", "SegmentPolygon_2_1",
         "Part1 Operation0"},
        {"SegmentPolygon_1_1 = 0.00;", "SegmentPolygon_1_1 = infinity;", "SegmentPolygon_1_1", "Part1 Operation0"},
    };
    const std::string golden = Golden();
    for (const auto& c : cases) {
        std::string text = golden;
        // Only the first occurrence is replaced, so the section named in a case must be the one
        // where the text first appears in the golden file. If a change of that file removes the
        // text, the assertion stops the test instead of letting an unaltered project be read.
        const std::size_t at = text.find(c.written);
        ASSERT_NE(at, std::string::npos) << c.written;
        text.replace(at, std::strlen(c.written), c.replaced);
        WriteFileBytes(dir / "bad.kxj", text);

        auto project = ThreePartProject();
        project->SetSaved(true);
        const std::string before = WriteText(*project);
        File_KxProject file(Dir() + "/bad.kxj", project.get());
        EXPECT_EQ(file.Read(Dir() + "/bad.kxj", "", false, nullptr, nullptr, nullptr, nullptr, true),
                  kProjectValueRefused)
            << c.replaced;
        // The message must quote the file and the key and put the section in brackets, for example
        // 'Feedrate' and [Part0 Operation0], so that a user can find the line.
        const std::string& failure = file.GetReadFailure();
        EXPECT_NE(failure.find("'" + Dir() + "/bad.kxj'"), std::string::npos) << failure;
        EXPECT_NE(failure.find("'" + std::string(c.key) + "'"), std::string::npos) << failure;
        EXPECT_NE(failure.find("[" + std::string(c.section) + "]"), std::string::npos) << failure;
        EXPECT_TRUE(WriteText(*project) == before) << c.replaced;

        // The same text through a string fails too.
        EXPECT_EQ(ReadText(*NewProject(), text) & kProjectErrorMask, kProjectValueRefused) << c.replaced;
    }
    // The golden file itself reads.
    WriteFileBytes(dir / "good.kxj", golden);
    auto project = NewProject();
    File_KxProject file(Dir() + "/good.kxj", project.get());
    // The mask leaves only the error part of the result, which has to be 0; other bits do not
    // count here.
    EXPECT_EQ(file.Read(Dir() + "/good.kxj", "", false, nullptr, nullptr, nullptr, nullptr, true) & kProjectErrorMask,
              0);
    EXPECT_TRUE(file.GetReadFailure().empty());
}

// --- geometry file names

TEST_F(ProjectFile, GeometryFileNamesWithEitherSeparator)
{
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "other");
    WriteFileBytes(dir / "sub" / "part.stl", kxtest::BoxStl(100, 40, 20));
    std::string backslashed = Dir() + "/sub/part.stl";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    struct Case {
        const char* name;
        std::string cadFile;
        // Serves only as the starting point for relative names. No project file is written under
        // it, since the text goes straight into the store below.
        std::string projectPath;
        std::string dataFolder;
        int expected;
    };
    const Case cases[] = {
        {"bare name beside the project", "part.stl", Dir() + "/sub/job.kxj", "", 0},
        {"bare name without project folder", "part.stl", "", Dir() + "/sub/", 0},
        {"absolute path with slashes", Dir() + "/sub/part.stl", Dir() + "/other/job.kxj", "", 0},
        {"absolute path with backslashes", backslashed, Dir() + "/other/job.kxj", "", 0},
        // Relative to the project's folder, whatever folder the process is in.
        {"relative path with a folder", "../sub/part.stl", Dir() + "/other/job.kxj", "", 0},
        {"relative path with backslashes", "..\\sub\\part.stl", Dir() + "/other/job.kxj", "", 0},
        {"relative path below the project", "sub/part.stl", Dir() + "/job.kxj", "", 0},
        {"missing file", Dir() + "/sub/none.stl", "", "", 2},
        {"no geometry", "<none>", "", "", 2},
        {"empty", "", "", "", 2},
    };
    for (const Case& c : cases) {
        auto project = NewProject();
        File_KxProject file(c.projectPath, project.get());
        // Fills the store directly. The read that follows gets an empty path and false as its last
        // argument and works on this text.
        static_cast<CIniFile*>(file.GetStore())->FromString(OnePartProject("CADFile = " + c.cadFile + "\n", "", ""));
        int geometry = -1;
        // A mesh that cannot be found does not fail the project: the read still gives 0, and the 2
        // appears only in the separate geometry result, with the project left holding no facets.
        EXPECT_EQ(file.Read("", c.dataFolder, false, &geometry, nullptr, nullptr, nullptr, false), 0) << c.name;
        EXPECT_EQ(geometry, c.expected) << c.name;
        EXPECT_EQ(project->GetGeometry()->GetNumberOfFacets(), c.expected == 0 ? 12 : 0) << c.name;
    }

    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(backslashed, false, nullptr, false), 0);
    EXPECT_NE(WriteText(*project).find("CADFile = " + Dir() + "/sub/part.stl\r\n"), std::string::npos)
        << "written with '/'";
}

TEST_F(ProjectFile, FailedGeometryLoadKeepsTheMesh)
{
    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(Dir() + "/box.stl", false, nullptr, false), 0);
    // Kept to show that failed loads leave the file object in place along with the mesh, so that
    // the project goes on naming the file its mesh came from.
    File_Geometry* file = project->GetGeometryFile();
    EXPECT_EQ(project->LoadGeometry(Dir() + "/missing.stl", false, nullptr, false), 2);
    WriteFileBytes(dir / "empty.stl", "solid nothing\nendsolid nothing\n");
    // The text is well-formed STL but has no facets, and a mesh without facets must not replace
    // the loaded one.
    EXPECT_NE(project->LoadGeometry(Dir() + "/empty.stl", false, nullptr, false), 0);
    EXPECT_EQ(project->GetGeometry()->GetNumberOfFacets(), 12);
    EXPECT_EQ(project->GetGeometryFile(), file);
    // No box.obj exists in the folder, yet the code is 7 and not the 2 of a missing file: the
    // ending is judged before the file is looked for.
    EXPECT_EQ(project->LoadGeometry(Dir() + "/box.obj", false, nullptr, false), 7);
}

// --- the default project in the registry store

TEST_F(ProjectFile, DefaultProjectLivesInTheRegistryStore)
{
    CreateDefaultProject(&defaultProject, "part", "operation", Machine("Mill 45"), Tool("Flat 10"), "");
    ASSERT_NE(defaultProject, nullptr);
    EXPECT_TRUE(DefaultProjectHasMachine(&defaultProject));
    Part* part = GetDefaultPart(&defaultProject);
    part->SetScale(2.0, 2.0, 2.0);
    Op(*defaultProject, 0, 0)->SetStrategy(Strategy_ParallelY);
    Drawing_Scene& view = *part->GetDrawingScene(0);
    view.SetZooming(80.0);
    view.defaultShow2DContours = false;
    {
        File_KxProject file("", defaultProject);
        EXPECT_TRUE(file.WriteGeometryFlags());
    }
    registry.reload();
    RegKey key;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0\\Part0 View0", key), RegError{});
    RegKey missing;
    EXPECT_NE(RegOpenKey(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0\\Part0 View1", missing), RegError{})
        << "the default part keeps only view 0";

    KxProject* reloaded = nullptr;
    // Made with another machine and another cutter than the stored project, so that "Mill 45" and
    // "Flat 10" further down can only have come from the store.
    CreateDefaultProject(&reloaded, "part", "operation", Machine("Mill 3"), Tool(kxtest::kBallCutter), "");
    // Takes the parts away from the end until none is left, so the read has to create the default
    // part itself; the count of 1 afterwards proves that it did.
    while (reloaded->GetPartCount() > 0)
        reloaded->RemovePart(reloaded->GetPartCount() - 1);
    {
        File_KxProject file("", reloaded);
        EXPECT_EQ(file.ReadGeometryFlags(), 0);
    }
    ASSERT_EQ(reloaded->GetPartCount(), 1);
    Part* back = reloaded->GetPart(0);
    EXPECT_EQ(back->GetMachine(), Machine("Mill 45"));
    EXPECT_DOUBLE_EQ(back->GetScaleX(), 2.0);
    EXPECT_EQ(Op(*reloaded, 0, 0)->GetStrategy(), Strategy_ParallelY);
    EXPECT_EQ(Op(*reloaded, 0, 0)->GetCutter(), Tool("Flat 10"));
    // Only view 0 was stored, so its zoom of 80 and its contour flag have to be handed on to the
    // remaining views.
    for (int v = 0; v < Part::kSceneCount; ++v) {
        EXPECT_DOUBLE_EQ(back->GetDrawingScene(v)->GetZooming(), 80.0) << "view " << v;
        EXPECT_FALSE(back->GetDrawingScene(v)->defaultShow2DContours) << "view " << v;
    }
    // This project was received through a raw pointer and belongs to the test. The File_KxProject
    // that points to it has already gone out of scope above.
    delete reloaded;

    // A part read from a file without a machine takes the default part's.
    auto project = NewProject();
    // Part0 has no Machine line. The machine comes from the fixture's default project created at
    // the top of this test, which therefore has to be alive still.
    EXPECT_EQ(ReadText(*project, "[Korvantix Project]\nVersion = 5.0\n[Part0]\n[Part0 Operation0]\nCutter = Flat 10\n"),
              0);
    EXPECT_EQ(project->GetPart(0)->GetMachine(), Machine("Mill 45"));
}

} // namespace
