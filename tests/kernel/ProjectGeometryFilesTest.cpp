// Saving the project's geometry: which transformations of the active part
// the file carries, the file name, format and overwrite question, a failed
// write, and the part's placement afterwards. Loading a geometry file chosen
// in the file dialog.
#include "ProjectObjectFixture.h"

#include <fstream>
#include <sstream>

#include "dialogs/project/SaveGeometryOptions.h"
#include "kernel/ProjectHost.h"
#include "model/Part.h"

namespace {

using namespace kx;
using namespace kxtest;

// Answers the save options, the placement and the file dialog from fields a test sets beforehand.
// The defaults accept the options and the placement, but an empty file cancels the file dialog, so
// a test that saves has to name one.
class SaveDialogs : public IProjectDialogs {
public:
    SaveDialogs() { SetProjectDialogs(this); }
    ~SaveDialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool ChooseSavedTransformations(Part& part) override
    {
        ++optionsShown;
        if (!optionsOk)
            return false;
        LeaveOutTransformations(part, included);
        return true;
    }
    bool PlaceAddedGeometry(KxProject&, const std::string& added, TransformationMatrix& matrix,
                            const std::function<void(int)>&, bool& previewKept) override
    {
        placed.push_back(added);
        // The matrix is written on OK alone: unit scale, no rotation, 100 along X. The preview
        // flag is handed back either way.
        if (placeOk)
            matrix.SetScaleRotateTranslate(1, 1, 1, 0, 0, 0, 100, 0, 0);
        previewKept = keepPreview;
        return placeOk;
    }
    bool ChooseFile(bool save, const std::string& title, const std::string& filterText, int& filterIndex,
                    std::string& path) override
    {
        // The offers are noted before the answer, so they are known for a cancelled dialog too;
        // filterIndex has to be read before the choice overwrites it.
        saving = save;
        offeredTitle = title;
        offeredFilterText = filterText;
        offeredFilter = filterIndex;
        if (file.empty())
            return false;
        path = file;
        filterIndex = filter;
        return true;
    }
    int optionsShown = 0;
    bool optionsOk = true;
    GeometryTransformations included;
    std::vector<std::string> placed;
    bool placeOk = true;
    bool keepPreview = false;
    int offeredFilter = 0;
    bool saving = false;
    std::string offeredTitle;
    std::string offeredFilterText;
    std::string file;
    int filter = 1;
};

class SaveGeometry : public ProjectObject {
protected:
    // Scale 2 on the three axes and a 90 degree turn about Z give the tests a placement that
    // differs from the imported mesh, so a transformation wrongly saved, dropped or left changed
    // shows in the numbers.
    void SetUp() override
    {
        ProjectObject::SetUp();
        NewProjectOnRamp();
        for (int id : {1010, 1011, 1012})
            ASSERT_EQ(SetDouble(0, -1, id, 2.0), 0);
        ASSERT_EQ(SetDouble(0, -1, 1022, 90.0), 0);
    }
    bool Save() { return CallBool(3, {Bool(false)}); }
    double Read(int id)
    {
        double value = 0.0;
        EXPECT_EQ(GetDouble(0, -1, id, value), 0);
        return value;
    }
    std::string Out(const std::string& name) { return (folders.dir / name).string(); }

    SaveDialogs dialogs;
};

struct Vertex {
    double x, y, z;
};

// Reads word by word and takes the three numbers after each "vertex", so shared corners are
// repeated: two triangles give 6 entries. A file that cannot be opened gives an empty list, which
// the callers' size checks catch.
std::vector<Vertex> AsciiStlVertices(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Vertex> out;
    std::string word;
    while (in >> word)
        if (word == "vertex") {
            Vertex v{};
            in >> v.x >> v.y >> v.z;
            out.push_back(v);
        }
    return out;
}

TEST_F(SaveGeometry, TheRotationTickedAndTheScaleNotGiveTheTurnedMeshAtItsImportedSize)
{
    // The 10 x 10 x 1 ramp must keep its size in the file, where a saved scale of 2 would give 20
    // x 20 x 2.
    dialogs.included.rotation = true;
    dialogs.file = Out("turned.stl");
    ASSERT_TRUE(Save());
    EXPECT_TRUE(dialogs.saving);
    EXPECT_EQ(dialogs.offeredTitle, "Save 3D Geometry As");
    // Binary is the offer, but the fake answers with its own filter 1, which writes the ASCII text
    // that AsciiStlVertices needs.
    EXPECT_EQ(dialogs.offeredFilter, 2) << "binary STL is offered first";
    const std::vector<Vertex> vertices = AsciiStlVertices(dialogs.file);
    ASSERT_EQ(vertices.size(), 6u);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (const Vertex& v : vertices) {
        const double c[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    EXPECT_NEAR(hi[0] - lo[0], 10.0, 1e-4);
    EXPECT_NEAR(hi[1] - lo[1], 10.0, 1e-4);
    EXPECT_NEAR(hi[2] - lo[2], 1.0, 1e-4);
    // The raised corner (10, 10, 1) turned a quarter about Z lies at the
    // smallest X and the largest Y.
    for (const Vertex& v : vertices)
        if (v.z > 0.5) {
            EXPECT_NEAR(v.x, lo[0], 1e-4);
            EXPECT_NEAR(v.y, hi[1], 1e-4);
        }
    // Leaving out the scale was for the file alone; the part must have its full placement after
    // the save.
    for (int id : {1010, 1011, 1012})
        EXPECT_EQ(Read(id), 2.0) << id;
    EXPECT_EQ(Read(1022), 90.0);
}

TEST_F(SaveGeometry, CancelWritesNothingAndLeavesThePart)
{
    struct Case {
        const char* name;
        bool optionsOk;
        std::string file;
    };
    for (const Case& c : {Case{"options cancelled", false, Out("a.stl")}, Case{"file dialog cancelled", true, ""}}) {
        SCOPED_TRACE(c.name);
        dialogs.optionsOk = c.optionsOk;
        dialogs.file = c.file;
        // 0 marks a file dialog that was not opened: cancelled options must leave it at 0, while a
        // cancelled file dialog still turns it into 2.
        dialogs.offeredFilter = 0;
        EXPECT_FALSE(Save());
        EXPECT_EQ(dialogs.offeredFilter, c.optionsOk ? 2 : 0);
        EXPECT_FALSE(std::filesystem::exists(Out("a.stl")));
        EXPECT_EQ(Read(1010), 2.0);
        EXPECT_EQ(Read(1022), 90.0);
    }
}

TEST_F(SaveGeometry, ANameWithoutExtensionGetsTheFormatsAndIsAskedAboutBeforeOverwriting)
{
    dialogs.file = Out("shape");
    dialogs.filter = 1;
    const std::size_t before = ui.shown().size();
    ASSERT_TRUE(Save());
    ASSERT_TRUE(std::filesystem::exists(Out("shape.stl")));
    for (std::size_t i = before; i < ui.shown().size(); ++i)
        ADD_FAILURE() << "shown: " << ui.shown()[i].text;
    // The temporary stream closes at the end of the statement, so "keep" is on disk before Save
    // looks.
    std::ofstream(Out("shape.stl")) << "keep";
    ui.answer(kButtonNo);
    EXPECT_FALSE(Save());
    ASSERT_EQ(ui.shown().size(), before + 1);
    EXPECT_EQ(ui.shown()[before].text, "Geometry-file already exists.\nDo you want to overwrite the existing file?");
    EXPECT_EQ(ui.shown()[before].caption, "Question");
    std::stringstream kept;
    kept << std::ifstream(Out("shape.stl")).rdbuf();
    EXPECT_EQ(kept.str(), "keep");
    ui.answer(kButtonYes);
    EXPECT_TRUE(Save());
    EXPECT_EQ(AsciiStlVertices(Out("shape.stl")).size(), 6u);
}

TEST_F(SaveGeometry, AFolderThatCannotBeWrittenIsReported)
{
    dialogs.file = Out("missing/folder/x.stl");
    const std::size_t before = ui.shown().size();
    EXPECT_FALSE(Save());
    ASSERT_EQ(ui.shown().size(), before + 1);
    EXPECT_EQ(ui.shown()[before].caption, "Geometry Error");
    // This rfind gives 0 just when the text starts with the sentence; what follows it is left
    // open.
    EXPECT_EQ(ui.shown()[before].text.rfind("Unable to save geometry file.", 0), 0u);
    EXPECT_EQ(Read(1010), 2.0);
}

TEST_F(SaveGeometry, EachOfTheSixFormatsReadsBack)
{
    // Indexed by filter - 1, since filters count from 1: 3 and 4 both give .dxf. The name is
    // passed without an extension, so the save must add the one of its format.
    const char* extensions[] = {".stl", ".stl", ".dxf", ".dxf", ".wrl", ".wrl"};
    for (int filter = 1; filter <= 6; ++filter) {
        SCOPED_TRACE(filter);
        dialogs.file = Out("f" + std::to_string(filter));
        dialogs.filter = filter;
        ASSERT_TRUE(Save());
        const std::string written = dialogs.file + extensions[filter - 1];
        ASSERT_TRUE(std::filesystem::exists(written));
        // A new project comes first, so the file is read back without the ramp still in memory;
        // the ramp is then set up again for the next filter.
        ASSERT_TRUE(CallBool(29));
        EXPECT_TRUE(CallBool(33, {Bool(false), Str(written)}));
        NewProjectOnRamp();
    }
}

TEST_F(SaveGeometry, WithoutWindowsNothingIsWritten)
{
    SetProjectDialogs(nullptr);
    EXPECT_FALSE(Save());
    EXPECT_EQ(dialogs.optionsShown, 0);
    EXPECT_EQ(Read(1010), 2.0);
    EXPECT_EQ(Read(1022), 90.0);
    SetProjectDialogs(&dialogs);
}

TEST_F(SaveGeometry, LoadingWithoutANameAsksForTheFile)
{
    const std::string chosen = WriteStl("chosen.stl");
    struct Case {
        const char* name;
        std::string file;
        bool loaded;
    };
    for (const Case& c : {Case{"a file chosen", chosen, true}, Case{"cancelled", "", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CallBool(29));
        dialogs.file = c.file;
        // Set to the wrong value first, so that false afterwards proves the dialog was opened for
        // loading.
        dialogs.saving = true;
        EXPECT_EQ(CallBool(33, {Bool(false), Str("")}), c.loaded);
        EXPECT_FALSE(dialogs.saving);
        EXPECT_EQ(dialogs.offeredFilter, 1);
        EXPECT_EQ(dialogs.offeredFilterText, "All geometry-files (*.stl;*.dxf;*.wrl)|*.stl; *.dxf; *.wrl|STL-files "
                                             "(*.stl)|*.stl|DXF-files (*.dxf)|*.dxf|VRML-files (*.wrl)|*.wrl||");
        EXPECT_EQ(CallBool(4), c.loaded) << "geometry present";
    }
}

TEST_F(SaveGeometry, AddingToAMeshIsPlacedFirst)
{
    const std::string second = WriteStl("second.stl");
    struct Case {
        const char* name;
        bool ok;
        bool keep;
        bool result;
        double sizeX; // of the part box afterwards
    };
    // The ramp is 10 wide, so shifting the second one by 100 makes the box 110. With a kept
    // preview the call succeeds but the box stays at 10, because the fake adds no mesh itself;
    // loading the file again with the matrix would show as 110.
    for (const Case& c : {Case{"OK loads with the placement", true, false, true, 110.0},
                          Case{"Cancel loads nothing", false, false, false, 10.0},
                          Case{"a kept preview is not loaded again", true, true, true, 10.0}}) {
        SCOPED_TRACE(c.name);
        NewProjectOnRamp();
        dialogs.placed.clear();
        dialogs.placeOk = c.ok;
        dialogs.keepPreview = c.keep;
        EXPECT_EQ(CallBool(33, {Bool(true), Str(second)}), c.result);
        EXPECT_EQ(dialogs.placed, std::vector<std::string>{second});
        EXPECT_NEAR(Read(1150), c.sizeX, 1e-9);
    }
    // Nothing to place against: the file is loaded as it is.
    ASSERT_TRUE(CallBool(29));
    dialogs.placed.clear();
    EXPECT_TRUE(CallBool(33, {Bool(true), Str(second)}));
    EXPECT_TRUE(dialogs.placed.empty());
}

} // namespace
