// Part, view and operation sections: fallbacks for missing machines and
// cutters, the older forms of keys, freeform outlines in chunks, NC steps,
// support bridges and view defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/CIniFile.h"
#include "files/File_KxProject.h"
#include "geometry/Geometry.h"
#include "geometry/FreeformSegment.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/OperationChainLink.h"
#include "ProjectFileFixture.h"

namespace {

using namespace kx;
using kxtest::DataFile;
using kxtest::OnePartProject;
using kxtest::ReadFileBytes;

// These tests drive the project reader and writer through text: a test builds ini-style sections,
// ReadText loads them into a fresh project, and the checks look at the resulting parts, operations
// and views or at what WriteText gives back. ReadText returns 0 for an ordinary read and a status
// such as MachineNotFound when a fallback was reported. The fixture supplies the machines, the
// cutters and the recorded messages in ui, so names like Mill 3, Mill 45 and Flat 10 have to exist
// there. Googletest builds a new fixture object for each test, but cases looping inside one test
// share that object.
class ProjectSections : public kxtest::ProjectFileTest {};

// --- machines and cutters

TEST_F(ProjectSections, MissingMachineFallsBackToTheDefaultMachine)
{
    auto project = NewProject();
    // Feedrate and spindle speed are given values that differ from the expected 25 and 18000. That
    // way the test can tell speeds taken from the substituted machine from speeds simply read out
    // of the section.
    const std::string text = "[Korvantix Project]\nVersion = 5.0\n[Part0]\nMachine = Router 9\n"
                             "[Part0 Operation0]\nCutter = Flat 10\nFeedrate = 99\nSpindlespeed = 1234\n";
    EXPECT_EQ(ReadText(*project, text), MachineNotFound);
    Part* part = project->GetPart(0);
    EXPECT_EQ(part->GetMachine(), Machine("Mill 3"));
    EXPECT_EQ(part->GetMissingMachineName(), "Router 9");
    EXPECT_DOUBLE_EQ(Op(*project, 0, 0)->GetFeedrate(), 25.0) << "speeds follow the substituted machine";
    EXPECT_EQ(Op(*project, 0, 0)->GetSpindlespeed(), 18000);

    // A machine key with nothing after it also ends on Mill 3, but it is not reported as missing.
    // The read returns 0 and the feedrate of 99 from the section survives, unlike the 99 above,
    // which was replaced by 25.
    auto empty = NewProject();
    EXPECT_EQ(ReadText(*empty, "[Korvantix Project]\nVersion = 5.0\n[Part0]\nMachine =\n"
                               "[Part0 Operation0]\nCutter = Flat 10\nFeedrate = 99\n"),
              0);
    EXPECT_EQ(empty->GetPart(0)->GetMachine(), Machine("Mill 3"));
    EXPECT_DOUBLE_EQ(Op(*empty, 0, 0)->GetFeedrate(), 99.0);
}

TEST_F(ProjectSections, MissingCutterFallsBackToTheDefaultCutter)
{
    auto project = NewProject();
    const std::string text = "[Korvantix Project]\nVersion = 5.0\n[Part0]\nMachine = Mill 3\n"
                             "[Part0 Operation0]\nCutter = Gone 3\nToolpathStepsize = 2\nToolpathDistance = 3\n"
                             "ToolpathSubSamplingFactor = 2\n";
    // Only the cutter is unknown here, since Mill 3 exists, so the status must name the cutter
    // alone. The comparison is for equality, so an additional status would fail it too.
    EXPECT_EQ(ReadText(*project, text), CutterNotFound);
    Operation* op = Op(*project, 0, 0);
    EXPECT_EQ(op->GetCutter(), Tool(kxtest::kBallCutter));
    EXPECT_EQ(op->GetMissingCutterName(), "Gone 3");
    // Step size 2 and distance 3 were meant for the cutter that is gone, so both give way to 6/9
    // for the substituted one. The sub-sampling factor of 2 is kept as read. The written text
    // carries the replaced distance with six decimals, 0.666667, so saving the project makes the
    // substitution lasting.
    EXPECT_DOUBLE_EQ(op->GetToolpathStepsize(false), 6.0 / 9.0);
    EXPECT_DOUBLE_EQ(op->GetToolpathDistance(false), 6.0 / 9.0);
    EXPECT_EQ(op->GetToolpathSubSamplingFactor(), 2);
    EXPECT_NE(WriteText(*project).find("ToolpathDistance = 0.666667\r\n"), std::string::npos);

    // While the language switches, a default cutter under its preferred
    // name is no news; another one is.
    kx::SetProjectFileContext({machines.get(), cutters.get(), &defaultProject, [] { return true; }});
    // The text still asks for Gone 3, which is still absent; only the context has changed, its
    // last entry now answering true. The same fallback that returned CutterNotFound above
    // therefore returns 0.
    auto switching = NewProject();
    EXPECT_EQ(ReadText(*switching, text), 0);
    // The preferred name has to change after the quiet read and before the next one. With Flat 10
    // preferred, the fallback no longer matches that name, and the read reports
    // DefaultCutterRenamed instead of 0.
    cutters->SetPreferredDefaultName("Flat 10");
    auto renamed = NewProject();
    EXPECT_EQ(ReadText(*renamed, text), DefaultCutterRenamed);
}

TEST_F(ProjectSections, AxesTheMachineLacksAreTurnedOff)
{
    struct Case {
        int type;
        const char* machine;
        int expectedType;
        std::size_t messages;
    };
    // Columns are the type in the file, the machine, the type kept and the number of messages. On
    // Mill 3 types 1, 2 and 3 all end as 0, with type 2 producing two messages and the others one.
    // Mill 45 keeps types 1 and 2 without a message, which shows that the machine decides and not
    // the type by itself.
    const Case cases[] = {{2, "Mill 3", 0, 2}, {1, "Mill 3", 0, 1}, {3, "Mill 3", 0, 1}, {1, "Mill 45", 1, 0},
                          {2, "Mill 45", 2, 0}};
    for (const Case& c : cases) {
        // Recorded messages pile up over the loop because the fixture object is shared, so each
        // case counts only the growth since its own start.
        const std::size_t before = ui.shown().size();
        auto project = NewProject();
        const std::string text = "[Korvantix Project]\nVersion = 5.0\n[Part0]\nMachine = " + std::string(c.machine) +
                                 "\nOperationsType = " + std::to_string(c.type) +
                                 "\n[Part0 Operation0]\nCutter = Flat 10\n";
        // Losing an axis is told to the user through a message, while the returned status stays 0.
        // A caller looking at the status alone would not notice the change.
        EXPECT_EQ(ReadText(*project, text), 0);
        EXPECT_EQ(project->GetPart(0)->GetStoredOperationsType(), c.expectedType) << c.type << c.machine;
        EXPECT_EQ(ui.shown().size() - before, c.messages) << c.type << c.machine;
    }
}

// --- translation forms

TEST_F(ProjectSections, TranslationFormsOfOlderFiles)
{
    struct Case {
        const char* name;
        std::string keys;
        int x, y, z;
        double customX;
    };
    // The form is picked by which keys exist. With X = 3 but no Y key, the X value is ignored and
    // the absent XY key gives 1 for both. In the oldest form, an extra translation turns its axis
    // into method 4: under method 1, an extra X of 10 with a segment minimum of 4 becomes a custom
    // X of 10 - 4 = 6. Method 7 is unknown, so it gives 1 on all axes and its extra Z is dropped.
    const std::vector<Case> cases = {
        {"current", "TranslationMethodX = 3\nTranslationMethodY = 0\nTranslationMethodZ = 4\n"
                    "TranslationCustomZ = 2\n", 3, 0, 4, 0.0},
        {"Y missing reads the XY form", "TranslationMethodX = 3\nTranslationMethodZ = 2\n", 1, 1, 2, 0.0},
        {"XY form", "TranslationMethodXY = 2\nTranslationMethodZ = 0\nTranslationCustomX = 5\n", 2, 2, 0, 5.0},
        {"XY form, other value", "TranslationMethodXY = 5\n", 1, 1, 1, 0.0},
        {"oldest, method 0", "TranslationMethod = 0\nExtraTranslationY = 3\n", 0, 4, 0, 0.0},
        {"oldest, method 1", "TranslationMethod = 1\nExtraTranslationX = 10\n", 4, 1, 1, 6.0},
        {"oldest, missing", "", 1, 1, 1, 0.0},
        {"oldest, method 7", "TranslationMethod = 7\nExtraTranslationZ = 1\n", 1, 1, 1, 0.0},
    };
    for (const Case& c : cases) {
        auto project = NewProject();
        // The segment starts at X = 4 rather than 0 so that the conversion of an extra translation
        // has an offset to take into account. With a minimum of 0, a reader that forgot the
        // subtraction would still pass.
        const std::string part = "SegmentMethod = 1\nSegmentMinimumX = 4\nSegmentMaximumX = 50\nSegmentMaximumY = 20\n"
                                 "SegmentMaximumZ = 10\n" + c.keys;
        ASSERT_EQ(ReadText(*project, OnePartProject("", part, "")), 0) << c.name;
        const Part& p = *project->GetPart(0);
        EXPECT_EQ(p.GetTranslationMethodX(), c.x) << c.name;
        EXPECT_EQ(p.GetTranslationMethodY(), c.y) << c.name;
        EXPECT_EQ(p.GetTranslationMethodZ(), c.z) << c.name;
        EXPECT_DOUBLE_EQ(p.GetTranslationCustomX(), c.customX) << c.name;
    }

    // Method 2 combined with an extra translation is not converted to method 4. The method stays 2
    // and one message tells the user about it, so the count is taken after the table above has
    // run.
    const std::size_t before = ui.shown().size();
    auto project = NewProject();
    ASSERT_EQ(ReadText(*project, OnePartProject("", "TranslationMethod = 2\nExtraTranslationX = 1\n", "")), 0);
    EXPECT_EQ(project->GetPart(0)->GetTranslationMethodX(), 2);
    ASSERT_EQ(ui.shown().size(), before + 1);
    EXPECT_NE(ui.shown().back().text.find("Korvantix 5.0 some settings"), std::string::npos);
}

// A 3.x file kept the custom segment of a part centred on the rotation axis
// relative to the mesh centre; later files keep it as it is.
TEST_F(ProjectSections, CentredSegmentOfVersion3Files)
{
    kxtest::TempDir dir;
    // Two triangles sharing a diagonal cover 0 to 100 in X and 0 to 40 in Y. The mesh centre in X
    // is therefore 50, which is the shift expected below.
    const char* triangles[2][3] = {{"0 0 0", "100 0 0", "100 40 10"}, {"0 0 0", "100 40 10", "0 40 10"}};
    std::string stl = "solid s\n";
    for (const auto& triangle : triangles) {
        stl += " facet normal 0 0 1\n  outer loop\n";
        for (const char* vertex : triangle)
            stl += std::string("   vertex ") + vertex + "\n";
        stl += "  endloop\n endfacet\n";
    }
    stl += "endsolid s\n";
    kxtest::WriteFileBytes(dir / "mesh.stl", stl);
    // Both versions read the same keys, so a difference in the result can come only from the
    // version number.
    for (const char* version : {"3.5", "4.0"}) {
        auto project = NewProject();
        const std::string text = OnePartProject(
            "Version = " + std::string(version) + "\nCADFile = " + (dir / "mesh.stl").string() + "\n",
            "CentreAroundRotationAxis = 1\nSegmentMethod = 1\nSegmentMinimumX = 10\nSegmentMaximumX = 30\n"
            "SegmentMaximumY = 40\nSegmentMaximumZ = 10\n",
            "SegmentMethod = 1\nSegmentMinimumX = 10\nSegmentMaximumX = 30\nSegmentMaximumY = 40\n"
            "SegmentMaximumZ = 10\n");
        ASSERT_EQ(ReadText(*project, text), 0) << version;
        // The shift depends on the mesh centre, so the test stops here if the mesh did not load;
        // the segment checks after it would otherwise fail for a misleading reason.
        ASSERT_EQ(project->GetGeometry()->GetNumberOfFacets(), 2);
        // For 3.5 the segment 10 to 30 becomes -40 to -20, its width of 20 unchanged; for 4.0 it
        // stays 10 to 30. The operation's own segment has to move by the same amount as the
        // part's, or the two would no longer overlap.
        const double shift = std::string(version) == "3.5" ? 50.0 : 0.0;
        EXPECT_DOUBLE_EQ(project->GetPart(0)->GetSegment().minX, 10.0 - shift) << version;
        EXPECT_DOUBLE_EQ(project->GetPart(0)->GetSegment().maxX, 30.0 - shift) << version;
        EXPECT_DOUBLE_EQ(Op(*project, 0, 0)->GetSegment().minX, 10.0 - shift) << version;
    }
}

// --- older operation sections

TEST_F(ProjectSections, OlderFileReadsAsItsVersionSays)
{
    auto project = NewProject();
    ASSERT_EQ(ReadText(*project, ReadFileBytes(DataFile("project/older_v40.kxj"))), 0);
    Part* part = project->GetPart(0);
    // The contour made from the third section is appended behind the sections, at index 3. The
    // assertion stops the test before that index is used if it was not created.
    ASSERT_EQ(part->GetNumberOfOperations(), 4) << "three sections and one hidden contour";

    Operation* radial = Op(*project, 0, 0);
    EXPECT_EQ(radial->GetStrategy(), Strategy_RadialX);
    EXPECT_FALSE(radial->GetStrategyMachineCorners()) << "version 4.0 reads the spiral corners key";
    EXPECT_FALSE(radial->GetSkipAmbientIgnoreEnclosed()) << "before 5.0 the default is off";
    // Start and end borders are equal on each axis, 2 in X and 3 in Y, and all four come back
    // through the output arguments together with the method.
    int method;
    double sx, sy, ex, ey;
    radial->GetBordersize(&method, &sx, &sy, &ex, &ey);
    EXPECT_EQ(method, 3);
    EXPECT_DOUBLE_EQ(sx, 2.0);
    EXPECT_DOUBLE_EQ(ex, 2.0);
    EXPECT_DOUBLE_EQ(sy, 3.0);
    EXPECT_DOUBLE_EQ(ey, 3.0);
    EXPECT_DOUBLE_EQ(radial->GetRoughingSkin(), 0.0) << "UseRoughing 0 without layers drops the skin";
    EXPECT_FALSE(radial->GetRoughingVerticalPlaneCheck());
    const OperationStep& post = *radial->GetNCSteps()->GetPostStep();
    EXPECT_EQ(post.Flags, OperationStep::kAngle);
    EXPECT_DOUBLE_EQ(post.Angle, 90.0);
    EXPECT_EQ(post.UserDefined, "~M05~") << "older chain texts are taken as they are";
    EXPECT_EQ(radial->GetNCSteps()->GetPreStep()->Flags, 0);

    Operation* spiral = Op(*project, 0, 1);
    EXPECT_EQ(spiral->GetStrategy(), Strategy_CircularY);
    EXPECT_TRUE(spiral->GetStrategyCircularSpiral());
    EXPECT_TRUE(spiral->GetUseRoughingLayers()) << "UseRoughing 1 switches layers on";
    EXPECT_DOUBLE_EQ(spiral->GetRoughingSkin(), 10.0) << "with roughing the skin defaults to 10";

    Operation* marked = Op(*project, 0, 2);
    Operation* contour = Op(*project, 0, 3);
    // The derived contour takes its name and step size from the marked operation, but has its own
    // strategy, direction and sub-sampling factor. Comparing with the marked operation instead of
    // fixed values ties the test to that inheritance.
    EXPECT_EQ(contour->GetName(), marked->GetName() + " [#1]");
    EXPECT_EQ(contour->GetStrategy(), Strategy_Contour);
    EXPECT_EQ(contour->GetToolpathSubSamplingFactor(), 3);
    EXPECT_DOUBLE_EQ(contour->GetToolpathStepsize(false), marked->GetToolpathStepsize(false));
    EXPECT_EQ(contour->GetDirection(), 1);
    EXPECT_EQ(marked->GetStrategy(), Strategy_ParallelY) << "the marked operation stays as it was";
    // Visibility is held per scene, so hiding the added contour has to be done in each of the
    // part's scenes.
    for (int scene = 0; scene < Part::kSceneCount; ++scene)
        EXPECT_FALSE(part->GetDrawingScene(scene)->GetOperationDrawing(3).IsVisible());

    // The same radial section read as a 5.0 file takes the corners default.
    std::string text = ReadFileBytes(DataFile("project/older_v40.kxj"));
    // The count 11 is the length of "Version=4.0", and the replacement is just as long. If the
    // data file spelled the key differently, find would return npos and replace would throw, so
    // the test cannot silently reread the old version.
    text.replace(text.find("Version=4.0"), 11, "Version=5.0");
    auto current = NewProject();
    ASSERT_EQ(ReadText(*current, text), 0);
    EXPECT_TRUE(Op(*current, 0, 0)->GetStrategyMachineCorners());
    EXPECT_TRUE(Op(*current, 0, 0)->GetSkipAmbientIgnoreEnclosed());
}

// A written project reads back as itself: an added operation that takes no
// segment of its own from its section works on its part's segment, in the
// session as after the reopen.
TEST_F(ProjectSections, AnAddedOperationWithoutASegmentOfItsOwnReadsBackAsWritten)
{
    // The expected centre follows from these limits: (10 + 100) / 2 = 55 in X and (5 + 40) / 2 =
    // 22.5 in Y. The part has to announce two operations because the second section is added
    // below.
    const std::string part = "NumberOfOperations = 2\nSegmentMethod = 1\nSegmentMinimumX = 10\nSegmentMaximumX = 100\n"
                             "SegmentMinimumY = 5\nSegmentMaximumY = 40\nSegmentMinimumZ = 0\nSegmentMaximumZ = 20\n";
    const struct {
        const char* name;
        const char* operation;
    } cases[] = {
        {"no segment keys", "Strategy = 14\n"},
        {"part segment, centre of the own segment", "Strategy = 12\nSegmentMethod = 0\nStrategyCentreMethod = 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = OnePartProject("", part, "") +
                                 "[Part0 Operation1]\nName = Second\nCutter = Flat 10\nOperationType = 1\n" +
                                 c.operation;
        auto project = NewProject();
        ASSERT_EQ(ReadText(*project, text), 0);
        Operation* second = Op(*project, 0, 1);
        SegmentBox box;
        second->GetSegmentBox(box);
        // The second operation has no limits of its own, so the box and the strategy centre must
        // both come from the part. The second case asks for the centre of the own segment and
        // still has to get 55 and 22.5.
        EXPECT_EQ(box.minX, 10.0);
        EXPECT_EQ(box.maxY, 40.0);
        EXPECT_EQ(second->GetStrategyCentreX(), 55.0);
        EXPECT_EQ(second->GetStrategyCentreY(), 22.5);
        const std::string written = WriteText(*project);
        auto reopened = NewProject();
        ASSERT_EQ(ReadText(*reopened, written), 0);
        // The comparison is between two written texts, not with the hand-made input, which leaves
        // out keys that the writer adds. Any value that differs between the session and the
        // reopened project shows up as a text difference.
        EXPECT_EQ(WriteText(*reopened), written);
    }
}

TEST_F(ProjectSections, ReaderConversions)
{
    struct Case {
        const char* name;
        std::string part;
        std::string operation;
        int strategy;
        bool spiral;
        int borderMethod;
    };
    // Strategy 7 turns into the circular X strategy with the spiral option on. Strategy 8 depends
    // on further keys: the option set to 0 leaves a plain circular Y, while the round spiral key
    // turns it into the spiral-out strategy with the option off. Border methods 3 and 2 are reset
    // to 0 for a freeform segment and for operations type 3, whereas rows without a border key
    // show the default of 1.
    const std::vector<Case> cases = {
        {"strategy 7", "", "Strategy = 7\n", Strategy_CircularX, true, 1},
        {"strategy 8 with the option off", "", "Strategy = 8\nStrategyCircularSpiral = 0\n", Strategy_CircularY,
         false, 1},
        {"round spiral written as one", "", "Strategy = 8\nStrategyRoundSpiral = 1\n", Strategy_SpiralOut, false, 1},
        {"freeform border", "", "SegmentMethod = 2\nBordersizeMethod = 3\n", Strategy_ParallelX, false, 0},
        {"5th-axis border", "OperationsType = 3\nMachine = Mill 45\n", "BordersizeMethod = 2\n",
         Strategy_ParallelX, false, 0},
    };
    for (const Case& c : cases) {
        auto project = NewProject();
        ASSERT_EQ(ReadText(*project, OnePartProject("", c.part, c.operation)), 0) << c.name;
        Operation* op = Op(*project, 0, 0);
        EXPECT_EQ(op->GetStrategy(), c.strategy) << c.name;
        EXPECT_EQ(op->GetStrategyCircularSpiral(), c.spiral) << c.name;
        int method;
        double sx, sy, ex, ey;
        op->GetBordersize(&method, &sx, &sy, &ex, &ey);
        EXPECT_EQ(method, c.borderMethod) << c.name;
    }
}

// --- freeform outlines

TEST_F(ProjectSections, ThousandPointOutlineInTwoChunks)
{
    auto project = NewProject();
    Operation* op = Op(*project, 0, 0);
    // The leading 2 is the segment method that the file stores for a freeform outline; it is set
    // before the outline text is handed over.
    op->SetSegmentValues(2, 0, 0, 0, 0, 0, 10, 0, 360);
    std::string outline;
    // Each point takes exactly 12 characters, because the moduli keep the whole numbers at two
    // digits: i = 0 gives "10.10;10.50|". A thousand points make 12000 characters, and two
    // decimals per coordinate mean that writing loses nothing.
    for (int i = 0; i < 1000; ++i)
        outline += std::to_string(10 + i % 90) + "." + std::to_string(10 + i % 89) + ";" +
                   std::to_string(10 + (i * 7) % 90) + ".5" + std::to_string(i % 10) + "|";
    // Outline text arrives in pieces, and the END piece closes it. The point count is checked only
    // after that.
    op->SetFirstOutlineText(outline.c_str());
    op->AddOutlineText("END");
    ASSERT_EQ(op->GetSegment().GetPolygon(0)->GetCount(), 1000);

    CIniFile ini;
    ini.FromString(WriteText(*project));
    const std::string section = "Part0 Operation0";
    // Keys in the file number polygons and chunks from 1, while GetPolygon counts from 0. The
    // default of -1 makes an absent key distinguishable from a stored count.
    EXPECT_EQ(ini.GetInt(section, "SegmentNumPolygons", -1), 1);
    EXPECT_EQ(ini.GetInt(section, "SegmentPolygon_1_NumPoints", -1), 1000);
    EXPECT_EQ(ini.GetInt(section, "SegmentPolygon_1_NumChunks", -1), 2);
    // The first chunk is full at 6400 characters and the second holds the remaining 5600. As 6400
    // / 12 is not whole, the cut falls four characters into point 534, so a reader must join the
    // chunks before splitting them into points.
    EXPECT_EQ(ini.GetString(section, "SegmentPolygon_1_1", "").size(), 6400u);
    EXPECT_EQ(ini.GetString(section, "SegmentPolygon_1_2", "").size(), 5600u);
    EXPECT_EQ(ini.GetString(section, "SegmentPolygon_1_1", "") + ini.GetString(section, "SegmentPolygon_1_2", ""),
              outline);

    auto reread = NewProject();
    ASSERT_EQ(ReadText(*reread, WriteText(*project)), 0);
    const Polygon2D& before = *op->GetSegment().GetPolygon(0);
    const Polygon2D& after = *Op(*reread, 0, 0)->GetSegment().GetPolygon(0);
    ASSERT_EQ(after.GetCount(), 1000);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_DOUBLE_EQ(after.GetPoint(i)->x, before.GetPoint(i)->x) << i;
        EXPECT_DOUBLE_EQ(after.GetPoint(i)->y, before.GetPoint(i)->y) << i;
    }
}

TEST_F(ProjectSections, OutlineTextEdges)
{
    struct Case {
        const char* name;
        std::string keys;
        std::vector<Point2D> points;
    };
    // Reading keeps 12.345 with all its digits; rounding appears only in written text. A piece
    // without a semicolon becomes Y with X at 0, so "7|" gives (0, 7). Without a chunk count only
    // the first chunk is read, and its unfinished "3;" is dropped instead of becoming a point.
    // Three announced but absent chunks leave a polygon with no points.
    const std::vector<Case> cases = {
        {"rounded to hundredths", "SegmentPolygon_1_1 = 12.345;1|20;1|20;9|\n", {{12.345, 1}, {20, 1}, {20, 9}}},
        {"a piece without semicolon", "SegmentPolygon_1_1 = 7|1;2|3;4|\n", {{0, 7}, {1, 2}, {3, 4}}},
        {"too few chunks drop the cut point", "SegmentPolygon_1_1 = 1;1|2;2|3;\nSegmentPolygon_1_2 = 3|\n",
         {{1, 1}, {2, 2}}},
        {"missing chunks", "SegmentPolygon_1_NumChunks = 3\n", {}},
    };
    for (const Case& c : cases) {
        auto project = NewProject();
        ASSERT_EQ(ReadText(*project, OnePartProject("", "", "SegmentMethod = 2\nSegmentNumPolygons = 1\n" + c.keys)),
                  0)
            << c.name;
        const FreeformSegment& segment = Op(*project, 0, 0)->GetSegment();
        // The polygon exists even when no points could be read, so the announced number of
        // polygons holds and later ones would keep their index.
        ASSERT_EQ(segment.GetNumPolygons(), 1) << c.name;
        const Polygon2D& polygon = *segment.GetPolygon(0);
        // The loop below indexes the polygon by the expected points, so a wrong count has to end
        // the test first.
        ASSERT_EQ(polygon.GetCount(), static_cast<int>(c.points.size())) << c.name;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(polygon.GetPoint(static_cast<int>(i))->x, c.points[i].x) << c.name;
            EXPECT_DOUBLE_EQ(polygon.GetPoint(static_cast<int>(i))->y, c.points[i].y) << c.name;
        }
    }
    // 12.345 is kept as 12.35 from the next write on.
    auto project = NewProject();
    ASSERT_EQ(ReadText(*project, OnePartProject("", "", "SegmentMethod = 2\nSegmentNumPolygons = 1\n"
                                                        "SegmentPolygon_1_1 = 12.345;1|20;1|20;9|\n")),
              0);
    EXPECT_NE(WriteText(*project).find("SegmentPolygon_1_1 = 12.35;1.00|20.00;1.00|20.00;9.00|\r\n"),
              std::string::npos);
}

// --- common operation keys

TEST_F(ProjectSections, NcStepsAndChainKeys)
{
    auto project = NewProject();
    Operation* op = Op(*project, 0, 0);
    std::string text = WriteText(*project);
    // Steps with default content leave no keys at all, whereas a missing chain is written out as
    // NULL on both keys.
    EXPECT_EQ(text.find("PreStep"), std::string::npos);
    EXPECT_EQ(text.find("PostStep"), std::string::npos);
    EXPECT_NE(text.find("ChainPart = NULL\r\nChainOperation = NULL\r\n"), std::string::npos);

    // This is a reference into the project's own step, so the assignments below change what the
    // next WriteText produces, and it later serves as the expected value for the reread step.
    OperationStep& post = *op->GetNCSteps()->GetPostStep();
    // The writer wraps user texts in one pair of tildes, which protects the outer spaces of "  M08
    // ". A text that already has tildes gets a second pair, "~~G0~~", and reading must remove just
    // one pair to restore "~G0~".
    post.UserDefined = "  M08  ";
    post.UserDefined2 = "~G0~";
    post.Flags = OperationStep::kYMovement;
    post.YMovement = 4.0;
    text = WriteText(*project);
    EXPECT_NE(text.find("PostStep Flags = 2\r\nPostStep YMovement = 4.000000\r\nPostStep UserDefined = ~  M08  ~\r\n"
                        "PostStep UserDefined2 = ~~G0~~\r\n"),
              std::string::npos);
    auto reread = NewProject();
    ASSERT_EQ(ReadText(*reread, text), 0);
    // Comparing whole steps also covers the fields that were not written, which must come back as
    // defaults. The untouched pre-step likewise equals a freshly made one, and the NULL chain keys
    // read as not chained.
    EXPECT_EQ(*Op(*reread, 0, 0)->GetNCSteps()->GetPostStep(), post);
    EXPECT_EQ(*Op(*reread, 0, 0)->GetNCSteps()->GetPreStep(), OperationStep{});
    EXPECT_FALSE(Op(*reread, 0, 0)->IsChained());
}

TEST_F(ProjectSections, OperationZeroAndVisibility)
{
    auto project = NewProject();
    ASSERT_EQ(ReadText(*project, OnePartProject("", "", "Visible = 0\nUseRoughing = 1\n")), 0);
    // One Visible key in the operation section applies to all scenes of the part, not just the
    // first.
    for (int scene = 0; scene < Part::kSceneCount; ++scene)
        EXPECT_FALSE(project->GetPart(0)->GetDrawingScene(scene)->GetOperationDrawing(0).IsVisible());
    EXPECT_EQ(project->GetPart(0)->GetNumberOfOperations(), 1) << "type 1 fills operation 0";
    EXPECT_TRUE(Op(*project, 0, 0)->GetUseRoughingLayers());
    EXPECT_EQ(Op(*project, 0, 0)->GetName(), "Op");

    // A 2D or bitmap section 0 takes the place of the 3D operation the part
    // was made with.
    for (const int kind : {kx::OperationKind_2D, kx::OperationKind_Bitmap}) {
        auto other = NewProject();
        ASSERT_EQ(ReadText(*other, OnePartProject("", "", "OperationType = " + std::to_string(kind) + "\n")), 0);
        // The count must still be 1: the operation the part started with is replaced, not kept in
        // front of the new one. The name check shows that the remaining keys of the section reach
        // the replacement.
        ASSERT_EQ(other->GetPart(0)->GetNumberOfOperations(), 1);
        EXPECT_EQ(other->GetPart(0)->GetOperation(0)->GetKind(), kind);
        EXPECT_EQ(other->GetPart(0)->GetOperation(0)->GetName(), "Op");
    }
}

// --- views

TEST_F(ProjectSections, ViewDefaultsAndOperationDrawings)
{
    auto project = NewProject();
    // View 0 has a section without keys, so what it shows are the reader's defaults. View 1
    // overrides some of them, and its operation subsection affects the drawing of operation 0 in
    // that view alone.
    const std::string text = OnePartProject("", "", "") + "[Part0 View0]\n"
                             "[Part0 View1]\nName = Side\nShowName = 1\nShowOrientator = 0\nShowSegment = 2\n"
                             "RotationX = 10\nZooming = 50\n"
                             "[Part0 View1 Operation0]\nShowSubsegments = 0\nShowSubsegmentTranslucent = 1\n";
    ASSERT_EQ(ReadText(*project, text), 0);
    const Drawing_Scene& plain = *project->GetPart(0)->GetDrawingScene(0);
    EXPECT_EQ(plain.GetName(), "");
    EXPECT_FALSE(plain.GetTitleDrawing().IsVisible());
    EXPECT_TRUE(plain.GetOrientatorDrawing().IsVisible());
    EXPECT_FALSE(plain.GetOriginOrientatorDrawing().IsVisible());
    EXPECT_FALSE(plain.GetGeometryWireframeDrawing().IsVisible());
    EXPECT_TRUE(plain.GetGeometryRenderedDrawing().IsVisible());
    EXPECT_FALSE(plain.GetGeometryRenderedDrawing().GetShowDownwardFaces());
    EXPECT_FALSE(plain.GetGeometryPointsDrawing().IsVisible());
    EXPECT_TRUE(plain.GetSegmentDrawing().IsVisible());
    EXPECT_FALSE(plain.GetSegmentDrawing().IsTranslucent());
    EXPECT_FALSE(plain.GetWorkingAreaDrawing().IsVisible());
    EXPECT_DOUBLE_EQ(plain.GetRotationX(), -75.0);
    EXPECT_DOUBLE_EQ(plain.GetRotationY(), 30.0);
    EXPECT_DOUBLE_EQ(plain.GetRotationZ(), 7.6);
    EXPECT_DOUBLE_EQ(plain.GetPanningX(), 0.0);
    EXPECT_DOUBLE_EQ(plain.GetZooming(), 100.0);
    // The cast is unchecked and holds only because operation 0 is a 3D operation here; a drawing
    // of another type behind it would make the access undefined. View 0 has no operation
    // subsection, so the segment is visible and opaque by default.
    const auto& shown = static_cast<const Drawing_Operation&>(plain.GetOperationDrawing(0));
    EXPECT_TRUE(shown.GetSegmentDrawing().IsVisible());
    EXPECT_FALSE(shown.GetSegmentDrawing().IsTranslucent());

    const Drawing_Scene& side = *project->GetPart(0)->GetDrawingScene(1);
    EXPECT_EQ(side.GetName(), "Side");
    EXPECT_TRUE(side.GetTitleDrawing().IsVisible());
    EXPECT_FALSE(side.GetOrientatorDrawing().IsVisible());
    EXPECT_FALSE(side.GetSegmentDrawing().IsVisible()) << "only 1 is true";
    EXPECT_DOUBLE_EQ(side.GetRotationX(), 10.0);
    EXPECT_DOUBLE_EQ(side.GetZooming(), 50.0);
    // Visible and translucent are separate settings: a hidden segment still remembers that it is
    // translucent, ready for when it is shown again.
    const auto& hidden = static_cast<const Drawing_Operation&>(side.GetOperationDrawing(0));
    EXPECT_FALSE(hidden.GetSegmentDrawing().IsVisible());
    EXPECT_TRUE(hidden.GetSegmentDrawing().IsTranslucent());
}

// --- support bridges

TEST_F(ProjectSections, SupportBridgesAreTakenOverAsRead)
{
    auto project = NewProject();
    std::string keys = "SupportBlockType = 2\nLeftbridge enabled = 5\nLeftbridge bridgeShape = 2\n";
    // Point keys count from 1 and corners from 0, so "Point3 x = 3" lands in corner[2]. Giving
    // each corner a different X reveals swapped or shifted corners.
    for (int n = 1; n <= 8; ++n)
        keys += "Leftbridge Point" + std::to_string(n) + " x = " + std::to_string(n) + "\n";
    ASSERT_EQ(ReadText(*project, OnePartProject("", keys, "")), 0);
    const SupportBlock& block = project->GetPart(0)->GetSupportBlock();
    EXPECT_EQ(project->GetPart(0)->GetSupportBlockType(), SupportBlock_Custom);
    EXPECT_TRUE(block.Leftbridge.active) << "any value but 0 enables";
    EXPECT_TRUE(block.Leftbridge.Positioned) << "a bridge from the file is final as it stands";
    EXPECT_EQ(block.Leftbridge.type, 2);
    for (int n = 0; n < 8; ++n)
        EXPECT_DOUBLE_EQ(block.Leftbridge.corner[n].x, n + 1.0);
    // Bridges without keys stay inactive with type 0 and zeroed corners, so values read for the
    // left bridge must not spill over to the others.
    for (const BoxSolid* bridge : {&block.Rightbridge, &block.Frontbridge, &block.Backbridge}) {
        EXPECT_FALSE(bridge->active);
        EXPECT_EQ(bridge->type, 0);
        for (const Point3D& corner : bridge->corner) {
            EXPECT_EQ(corner.x, 0.0);
            EXPECT_EQ(corner.z, 0.0);
        }
    }
}

} // namespace
