// The project object as an automation client meets it: created through its
// class object and driven only by dispatch ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "ProjectObjectFixture.h"
#include "common/Texts.h"
#include "model/Preferences.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kxtest;

// The part count can be read as a real or as an integer. The counts 0, 129 and -1 are refused with
// 7, the code for a value out of range.
TEST_F(ProjectObject, NewGivesOnePartAndPartCountChecksItsRange)
{
    ASSERT_TRUE(CallBool(29));
    double parts = 0;
    EXPECT_EQ(GetDouble(0, 0, 2001, parts), 0);
    EXPECT_EQ(parts, 1.0);
    EXPECT_EQ(SetInt(0, 0, 2001, 0), 7);
    EXPECT_EQ(SetInt(0, 0, 2001, 129), 7);
    EXPECT_EQ(SetInt(0, 0, 2001, -1), 7);
    EXPECT_EQ(SetInt(0, 0, 2001, 3), 0);
    std::int32_t count = 0;
    EXPECT_EQ(GetInt(0, 0, 2001, count), 0);
    EXPECT_EQ(count, 3);
    // 2010 is the index of the active part, counted from 0: with three parts, 3 names no part
    // (code 1) and 2 is the last one.
    EXPECT_EQ(SetInt(0, 0, 2010, 3), 1);
    EXPECT_EQ(SetInt(0, 0, 2010, 2), 0);
}

// Value 2031 carries the whole project as text, so reading it and setting it again must bring back
// the name and the scale.
TEST_F(ProjectObject, GeometryLoadsAndTheProjectRoundTripsAsText)
{
    ASSERT_TRUE(CallBool(29));
    // Dispid 4 tells whether geometry is loaded: false for a new project, true once 33 has read
    // the mesh.
    EXPECT_FALSE(CallBool(4));
    EXPECT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("part.stl"))}));
    EXPECT_TRUE(CallBool(4));
    ASSERT_EQ(SetString(0, 0, 1001, "bracket"), 0);
    ASSERT_EQ(SetDouble(0, 0, 1010, 2.5), 0);
    std::string text;
    ASSERT_EQ(GetString(0, 0, 2031, text), 0);
    // A new project in between wipes the name and the scale; what is read back below can then come
    // only from the text.
    ASSERT_TRUE(CallBool(29));
    ASSERT_EQ(SetString(0, 0, 2031, text), 0);
    std::string name;
    EXPECT_EQ(GetString(0, 0, 1001, name), 0);
    EXPECT_EQ(name, "bracket");
    double scale = 0;
    EXPECT_EQ(GetDouble(0, 0, 1010, scale), 0);
    EXPECT_EQ(scale, 2.5);
}

// The first save finds no earlier file and leaves no backup; the second one does. The mixed case
// of Jobs and Bracket must survive, since a path changed to one case would name another file on a
// case-sensitive file system.
TEST_F(ProjectObject, SaveKeepsABackupBesideThePathAsWritten)
{
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("part.stl"))}));
    std::filesystem::create_directories(folders.dir / "Jobs");
    const std::string path = (folders.dir / "Jobs" / "Bracket.KXJ").string();
    ASSERT_TRUE(CallBool(2, {Str(path)}));
    EXPECT_FALSE(std::filesystem::exists(folders.dir / "Jobs" / "Bracket.bak"));
    ASSERT_TRUE(CallBool(2, {Str(path)}));
    EXPECT_TRUE(std::filesystem::exists(folders.dir / "Jobs" / "Bracket.bak"));
    // The saved file must load again and bring its geometry with it.
    EXPECT_TRUE(CallBool(1, {Str(path)}));
    EXPECT_TRUE(CallBool(4));
}

// A link planted at the backup's place is replaced, never written through.
TEST_F(ProjectObject, TheBackupReplacesALinkAtItsPlace)
{
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("part.stl"))}));
    const auto path = folders.dir / "job.kxj";
    const auto backup = folders.dir / "job.bak";
    const auto victim = folders.dir / "victim.txt";
    kxtest::WriteFileBytes(victim, "someone else's file");
    ASSERT_TRUE(CallBool(2, {Str(path.string())}));
    // Read between the two saves, because the backup has to hold exactly what the first save
    // wrote.
    const std::string firstText = kxtest::ReadFileBytes(path);
    // Planted after the first save: only the second one has an earlier file to back up and so
    // meets the link.
    std::filesystem::create_symlink(victim, backup);
    ASSERT_TRUE(CallBool(2, {Str(path.string())}));
    // Three things together show a replacement: the link's target keeps its bytes, the backup is
    // no longer a link, and it holds the text of the first save.
    EXPECT_EQ(kxtest::ReadFileBytes(victim), "someone else's file");
    EXPECT_FALSE(std::filesystem::is_symlink(backup));
    EXPECT_EQ(kxtest::ReadFileBytes(backup), firstText);
}

// Like an editor, the save refuses a read-only project file and says which,
// whoever runs it.
TEST_F(ProjectObject, SaveRefusesAReadOnlyProjectFile)
{
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("part.stl"))}));
    const auto path = folders.dir / "job.kxj";
    const auto backup = folders.dir / "job.bak";
    ASSERT_TRUE(CallBool(2, {Str(path.string())}));
    const std::string saved = kxtest::ReadFileBytes(path);
    // Takes away the write permission for everyone. A superuser could still write to such a file,
    // so the refusal has to come from looking at the permissions and not from a failed write.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // Changes the project so that a save that went through would also change the bytes compared
    // below.
    ASSERT_EQ(SetString(0, 0, 1001, "changed"), 0);
    const std::size_t shown = ui.shown().size();
    EXPECT_FALSE(CallBool(2, {Str(path.string())}));
    EXPECT_EQ(kxtest::ReadFileBytes(path), saved);
    // The refusal comes before the backup step, so no backup appears either.
    EXPECT_FALSE(std::filesystem::exists(backup));
    // Exactly one new box, and it must name the file and give the reason.
    ASSERT_EQ(ui.shown().size(), shown + 1);
    EXPECT_NE(ui.shown().back().text.find(path.string()), std::string::npos);
    EXPECT_NE(ui.shown().back().text.find("read-only"), std::string::npos);
}

TEST_F(ProjectObject, QuietSaveWithoutGeometryRefusesAndKeepsTheQuestion)
{
    ASSERT_TRUE(CallBool(29));
    // The tools the first project generates are reported; nothing after.
    const std::size_t generated = ui.shown().size();
    Quiet();
    // The project has no geometry, which makes the save refuse. In a quiet run the question cannot
    // be put to the user, so its text is kept in value 3002 instead.
    EXPECT_FALSE(CallBool(2, {Str((folders.dir / "empty.kxj").string())}));
    std::string message;
    EXPECT_EQ(GetString(0, 0, 3002, message), 0);
    EXPECT_EQ(message, LoadStr(130));
    // The count was taken after the new project had shown its own boxes, so an equal count means
    // that the refusal showed none.
    EXPECT_EQ(ui.shown().size(), generated);
    EXPECT_FALSE(std::filesystem::exists(folders.dir / "empty.kxj"));
}

TEST_F(ProjectObject, QuietProjectWithChangesRefusesADriversFolderChange)
{
    ASSERT_TRUE(CallBool(29));
    ASSERT_EQ(SetString(0, 0, 1001, "changed"), 0);
    // Confirms the starting point: dispid 31 must answer true after the rename, before the folder
    // change is tried.
    ASSERT_TRUE(CallBool(31));
    Quiet();
    std::filesystem::create_directories(folders.dir / "drivers2");
    Preferences& prefs = *ThePreferences();
    // Only the drivers folder differs; the other locations are passed back as they stand, so the
    // refusal can be due to nothing else.
    EXPECT_FALSE(prefs.SetFileLocations(prefs.GetDataLocation(), (folders.dir / "drivers2").string(),
                                        prefs.GetTempLocation(), prefs.GetProgramLocation(),
                                        prefs.GetNCFileLocation(), false));
    std::string message;
    EXPECT_EQ(GetString(0, 0, 3002, message), 0);
    EXPECT_EQ(message, LoadStr(548));
    std::string name;
    EXPECT_EQ(GetString(0, 0, 1001, name), 0);
    // The open project must come through the refused change with its unsaved name.
    EXPECT_EQ(name, "changed");
}

TEST_F(ProjectObject, LoadOfAFileThatIsNoProjectFails)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    const std::string path = (folders.dir / "other.kxj").string();
    // The file exists and can be read, but its only line is a foreign section heading. The load
    // must therefore fail on the content, with string 313 as the message, and not on a missing
    // file.
    std::ofstream(path) << "[Something Else]\n";
    EXPECT_FALSE(CallBool(1, {Str(path)}));
    std::string message;
    EXPECT_EQ(GetString(0, 0, 3002, message), 0);
    EXPECT_EQ(message, LoadStr(313));
}

TEST_F(ProjectObject, MissingMachinesListThreePartsThenDots)
{
    ASSERT_TRUE(CallBool(29));
    // Four parts are one more than the message lists by name, the smallest count that brings out
    // the dots.
    ASSERT_EQ(SetInt(0, 0, 2001, 4), 0);
    std::string text;
    ASSERT_EQ(GetString(0, 0, 2031, text), 0);
    std::string machine;
    ASSERT_EQ(GetString(0, 0, 1002, machine), 0);
    // The machine named by every part is not in the library.
    const std::string key = "Machine = " + machine;
    int replaced = 0;
    // Rewrites the machine line of each part in the text. The count of four proves that each part
    // named the same machine, so that all of them lose it.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1), ++replaced)
        text.replace(at, key.size(), "Machine = Gone");
    ASSERT_EQ(replaced, 4);
    const std::string path = (folders.dir / "four.kxj").string();
    std::ofstream(path) << text;
    // Missing machines do not make the load fail; they are only reported in a box.
    ASSERT_TRUE(CallBool(1, {Str(path)}));
    std::string names[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(GetString(i, 0, 1001, names[i]), 0);
    // The expected text is the heading, an empty line, then "Gone (part name)" for parts 0 to 2,
    // and last a line of three dots in place of part 3.
    std::string expected = LoadStr(534) + "\n";
    for (int i = 0; i < 3; ++i)
        expected += "\nGone (" + names[i] + ")";
    expected += "\n...";
    int found = 0;
    // Other boxes may have been shown as well, so the right one is picked by its heading. It must
    // come once for the whole project, not once for each part.
    for (const auto& box : ui.shown())
        if (box.text.starts_with(LoadStr(534))) {
            ++found;
            EXPECT_EQ(box.text, expected);
            EXPECT_EQ(box.caption, LoadStr(277));
        }
    EXPECT_EQ(found, 1);
}

// A project saved in the other unit opens in its own: the warning says so,
// and that its sizes stay, only shown in the preferences' unit.
TEST_F(ProjectObject, AProjectSavedInTheOtherUnitSaysWhatBecomesOfItsSizes)
{
    ASSERT_TRUE(CallBool(29));
    std::string text;
    ASSERT_EQ(GetString(0, 0, 2031, text), 0);
    // The new project is saved in mm, unit 0. The inch file is the same text with this one key
    // changed, so the two cases differ in nothing but the unit.
    const std::string mmKey = "CADFileUnit = 0";
    const std::size_t at = text.find(mmKey);
    ASSERT_NE(at, std::string::npos);
    std::string inchText = text;
    inchText.replace(at, mmKey.size(), "CADFileUnit = 1");
    struct Case {
        const std::string* file;
        bool preferencesInch;
        const char* says;
    } cases[] = {
        {&text, true, "keeps its own unit, mm: its geometry is read in mm and none of its sizes change. "
                      "The dialogs show the sizes in inch."},
        {&inchText, false, "keeps its own unit, inch: its geometry is read in inch and none of its sizes change. "
                           "The dialogs show the sizes in mm."},
    };
    // Each case loads a file whose unit is the opposite of the preference: the mm file under inch
    // and the inch file under mm.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string path = (folders.dir / "unit.kxj").string();
        std::ofstream(path) << *c.file;
        ThePreferences()->SetUnit(c.preferencesInch);
        const std::size_t before = ui.shown().size();
        EXPECT_TRUE(CallBool(1, {Str(path)}));
        // Put back before the ASSERT below can leave the test, and before the next case starts.
        ThePreferences()->SetUnit(false);
        ASSERT_EQ(ui.shown().size(), before + 1);
        const auto box = ui.shown().back();
        EXPECT_TRUE(box.text.starts_with(LoadStr(533))) << box.text;
        EXPECT_NE(box.text.find(c.says), std::string::npos) << box.text;
        EXPECT_EQ(box.caption, LoadStr(277));
    }
}

// Sets one value per row and checks the code that comes back, then reads some of the values
// through getters of different types.
TEST_F(ProjectObject, ValueIdsResolveTheirGroups)
{
    ASSERT_TRUE(CallBool(29));
    struct Case {
        int part, operation, id, value, expected;
    };
    // The rows run in order on one project and accepted values stay. The first sets 45 to 3; the
    // next two, 16 and -1, are refused with 7. Part 1 gives 1 and operation 1 gives 2, since a new
    // project has one of each. The ids of 2D and bitmap operations give 8 on its 3D operation. The
    // last two rows turn 3020 to 0 and back to 1, the value SetUp starts with.
    const Case cases[] = {
        {0, 0, 45, 3, 0},     {0, 0, 45, 16, 7},   {0, 0, 45, -1, 7},   {0, 1, 45, 3, 2},
        {1, 0, 45, 3, 1},     {0, 0, 6, 2, 7},     {0, 0, 5, 3, 7},     {0, 0, 25, 4, 7},
        {0, 0, 90, 5, 7},     {0, 0, 81, -1, 7},   {0, 0, 1006, 0, 7},  {0, 0, 1006, 129, 7},
        {0, 0, 275, 0, 7},    {0, 0, 140, 1, 8},   {0, 0, 150, 1, 8},   {0, 0, 240, 1, 8},
        {0, 0, 1005, 0, 6},   {5, 0, 1008, 1, 1},  {0, 0, 9999, 1, 3},  {0, 0, 2030, 1, 3},
        {0, 0, 3010, 1, 0},   {0, 0, 3020, 2, 7},  {0, 0, 3020, 0, 0},  {0, 0, 3020, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetInt(c.part, c.operation, c.id, c.value), c.expected) << "id " << c.id << " value " << c.value;
    std::int32_t v = 0;
    // 3010 was set as an integer in the table above but can be read only as a real: the integer
    // getter gives 3, the real getter gives 1.0.
    EXPECT_EQ(GetInt(0, 0, 3010, v), 3);
    double d = 0;
    EXPECT_EQ(GetDouble(0, 0, 3010, d), 0);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(GetInt(0, 0, 30, v), 3);
    EXPECT_EQ(GetInt(0, 0, 45, v), 0);
    // Still the 3 of the first row: the refused 16 and -1 left the stored value alone.
    EXPECT_EQ(v, 3);
    std::string outline;
    EXPECT_EQ(GetString(0, 0, 130, outline), 0);
    EXPECT_EQ(outline, "END");
    // A text of its own going in shows that 2021 answers success without writing to the string.
    std::string title = "kept";
    EXPECT_EQ(GetString(0, 0, 2021, title), 0);
    EXPECT_EQ(title, "kept");
    // Names are looked up in the libraries; an unknown cutter and an unknown machine have separate
    // codes, 4 and 5.
    EXPECT_EQ(SetString(0, 0, 71, "no such cutter"), 4);
    EXPECT_EQ(SetString(0, 0, 1002, "no such machine"), 5);
}

TEST_F(ProjectObject, ArraysCheckTypeBoundsAndSize)
{
    ASSERT_TRUE(CallBool(29));
    // 2030 takes the mesh as 12 numbers per triangle. Eleven numbers are refused for their count,
    // and twelve zeros for the lower bound of 1. Neither try may leave geometry behind, as the
    // check after them shows.
    EXPECT_EQ(SetArray(0, 0, 2030, std::vector<double>(11, 0.0)), 7);
    EXPECT_EQ(SetArray(0, 0, 2030, std::vector<double>(12, 0.0), 1), 7);
    EXPECT_FALSE(CallBool(4));
    // One triangle: the corners 0 0 0, 10 0 0 and 0 10 0, followed by 0 0 1, which is the
    // direction of its normal.
    EXPECT_EQ(SetArray(0, 0, 2030, {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 1}), 0);
    EXPECT_TRUE(CallBool(4));
    EXPECT_EQ(SetArray(0, 0, 7, {0, 0, 1, 0, 1, 1}), 3); // box segment
    // Value 5 decides whether id 7 applies at all: the same six numbers give 3 before this line
    // and 0 after it. Four numbers then fail with 7, for their count.
    ASSERT_EQ(SetInt(0, 0, 5, 2), 0);
    EXPECT_EQ(SetArray(0, 0, 7, {0, 0, 1, 0}), 7);
    EXPECT_EQ(SetArray(0, 0, 7, {0, 0, 1, 0, 1, 1}), 0);
    // 161 holds the lines of a 2D operation, so the 3D operation of a new project answers 8, while
    // the unknown id 999 gives 3.
    EXPECT_EQ(SetArray(0, 0, 161, std::vector<double>(12, 0.0)), 8);
    EXPECT_EQ(SetArray(0, 0, 999, {1}), 3);
    std::int32_t error = 0;
    VARIANT ref;
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &error;
    // Dispid 146 returns its array as the result and its error code through the fourth argument.
    // On failure the result stays empty, so there is nothing to clear.
    VARIANT r = Call(146, {I4(0), I4(0), I4(270), ref});
    EXPECT_EQ(error, 11);
    EXPECT_EQ(r.vt, VT_EMPTY);
}

// Adding returns the new index, or -1 when refused; removing returns whether it was done.
TEST_F(ProjectObject, PartsAndOperationsAddAndRemove)
{
    ASSERT_TRUE(CallBool(29));
    // The arguments are part and kind. Part 1 does not exist yet, and 3 and -1 lie outside the
    // kinds 0 to 2.
    EXPECT_EQ(CallInt(148, {I4(1), I4(1)}), -1);
    EXPECT_EQ(CallInt(148, {I4(0), I4(3)}), -1);
    EXPECT_EQ(CallInt(148, {I4(0), I4(-1)}), -1);
    std::int32_t operations = 0;
    ASSERT_EQ(GetInt(0, 0, 1006, operations), 0);
    const int before = operations;
    // The only part of a project cannot be removed.
    EXPECT_FALSE(CallBool(149, {I4(0)}));
    // The new operation goes to the end, so its index equals the count before it was added.
    EXPECT_EQ(CallInt(148, {I4(0), I4(1)}), before);
    EXPECT_EQ(CallInt(147), 1);
    EXPECT_EQ(CallInt(147), 2);
    std::int32_t active = -1;
    // An added part becomes the active one. Removing part 2 while it is active makes part 1
    // active, so that the index keeps naming a part that exists.
    EXPECT_EQ(GetInt(0, 0, 2010, active), 0);
    EXPECT_EQ(active, 2);
    EXPECT_FALSE(CallBool(149, {I4(3)}));
    EXPECT_TRUE(CallBool(149, {I4(2)}));
    EXPECT_EQ(GetInt(0, 0, 2010, active), 0);
    EXPECT_EQ(active, 1);
    EXPECT_FALSE(CallBool(150, {I4(5), I4(0)}));
    // Part 0 now has the indices 0 to before, so before + 1 is the first one past the end and
    // before itself can be removed.
    EXPECT_FALSE(CallBool(150, {I4(0), I4(before + 1)}));
    EXPECT_TRUE(CallBool(150, {I4(0), I4(before)}));
    HRESULT hr = S_OK;
    // This call fails with an exception instead of an error code in the result, so the HRESULT is
    // taken through the pointer to keep Call from failing the test.
    VARIANT r = Call(106, {I2(7)}, &hr);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    (void)r;
    // Setting the count itself adds or removes operations until the part has that many.
    ASSERT_EQ(SetInt(0, 0, 1006, 5), 0);
    ASSERT_EQ(GetInt(0, 0, 1006, operations), 0);
    EXPECT_EQ(operations, 5);
}

} // namespace

// A project folder moved with its mesh: the load finds the mesh beside the
// project file, and takes it only when the user agrees.
TEST_F(ProjectObject, LoadFindsTheGeometryOfAMovedProjectBesideIt)
{
    std::filesystem::create_directories(folders.dir / "Jobs");
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("Jobs/part.stl"))}));
    ASSERT_TRUE(CallBool(2, {Str((folders.dir / "Jobs" / "moved.kxj").string())}));
    // Moves the project and its mesh together. The path stored in the project now leads nowhere,
    // while the mesh still lies beside the project file.
    std::filesystem::rename(folders.dir / "Jobs", folders.dir / "Moved");
    const std::string moved = (folders.dir / "Moved" / "moved.kxj").string();

    const struct {
        int answer;
        bool geometry;
    } cases[] = {{kButtonNo, false}, {kButtonYes, true}};
    // No comes first, and the project must then open without geometry. The same file loaded again
    // with Yes takes the mesh, which also shows that the earlier refusal is not remembered.
    for (const auto& c : cases) {
        const std::size_t before = ui.shown().size();
        // The answer has to be scripted before the load, because the question is asked while that
        // call is still running.
        ui.answer(c.answer);
        EXPECT_TRUE(CallBool(1, {Str(moved)}));
        EXPECT_EQ(CallBool(4), c.geometry) << c.answer;
        ASSERT_GT(ui.shown().size(), before);
        // The first box since the load began must give the full path of the mesh that was found,
        // so that the user knows what he agrees to.
        EXPECT_NE(ui.shown()[before].text.find((folders.dir / "Moved" / "part.stl").string()), std::string::npos)
            << ui.shown()[before].text;
    }
}

// A geometry file read in part (blocks of a drawing, shapes without
// triangles) tells the user once, by name, what was left out: when it is
// loaded on its own and when a project that names it is opened. A file read
// whole says nothing.
TEST_F(ProjectObject, ASuccessfulLoadShowsWhatTheFileLeftOutOnce)
{
    const struct {
        const char* file;
        const char* note; // empty: no message
    } cases[] = {
        {"geometry/faces_and_inserted_blocks.dxf", "were left out (inserts: 3)"},
        {"geometry/cylinder_def_use_v2.wrl", "3 Cylinder"},
        {"geometry/written_binary.stl", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = DataFile(c.file).string();
        const std::string project = (folders.dir / "job.kxj").string();
        ASSERT_TRUE(CallBool(29));
        // Counted after the new project, since making one may show boxes of its own.
        std::size_t before = ui.shown().size();
        ASSERT_TRUE(CallBool(33, {Bool(false), Str(path)}));
        // The boxes under the caption of geometry warnings since before (the
        // file was read: no error).
        const auto expectNote = [&](const char* how) {
            std::vector<ScriptedUserInterface::Shown> notes;
            const std::vector<ScriptedUserInterface::Shown> shown = ui.shown();
            for (std::size_t i = before; i < shown.size(); ++i)
                if (shown[i].caption == "Geometry Warning")
                    notes.push_back(shown[i]);
                else
                    EXPECT_NE(shown[i].caption, "Geometry Error") << how << ": " << shown[i].text;
            if (*c.note == '\0') {
                // The text after the check is evaluated only when the check fails, and then there
                // is a first note to show.
                EXPECT_TRUE(notes.empty()) << how << ": " << notes.front().text;
                return;
            }
            ASSERT_EQ(notes.size(), 1u) << how;
            EXPECT_NE(notes[0].text.find(c.note), std::string::npos) << how << ": " << notes[0].text;
            EXPECT_NE(notes[0].text.find(path), std::string::npos) << how << ": " << notes[0].text;
            // The style also carries bits outside the icon, so only the icon part is compared.
            EXPECT_EQ(notes[0].style & kMsgIconMask, kMsgIconWarning) << how;
        };
        expectNote("geometry loaded");
        ASSERT_TRUE(CallBool(2, {Str(project)}));
        before = ui.shown().size();
        // Opening the project reads the mesh from its file again, so the note has to come again,
        // once for this load too.
        ASSERT_TRUE(CallBool(1, {Str(project)}));
        EXPECT_TRUE(CallBool(4));
        expectNote("project opened");
    }
}

namespace {

using namespace kx;
using namespace kxtest;

// Each failed geometry load tells the user which file and why, with only
// the text of its result: nothing offers a dialog or wizard in its place.
TEST_F(ProjectObject, AFailedGeometryLoadNamesTheFileAndTheReason)
{
    const struct {
        const char* file;
        std::string bytes; // none: the file is not there
        const char* text;
        const char* why;
    } cases[] = {
        {"missing.stl", {}, "Geometry file not found.", ""},
        {"notes.stl", "Meeting notes, not a part.\n", "Invalid geometry file format.", "neither a text nor"},
        {"empty.stl", "solid nothing\nendsolid nothing\n", "Geometry file is empty", ""},
        {"shape.obj", "v 0 0 0\n", "This geometry filetype is not supported.", ""},
    };
    ASSERT_TRUE(CallBool(29));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = folders.dir / c.file;
        // The row without bytes creates no file, which is its case.
        if (!c.bytes.empty())
            WriteFileBytes(file, c.bytes);
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(CallBool(33, {Bool(false), Str(file.string())}));
        ASSERT_EQ(ui.shown().size(), before + 1);
        const auto box = ui.shown()[before];
        EXPECT_EQ(box.caption, "Geometry Error");
        // A match found by rfind at position 0 means that the text starts with the result; the
        // file name in quotes and the reason may follow.
        EXPECT_EQ(box.text.rfind(c.text, 0), 0u) << box.text;
        EXPECT_NE(box.text.find("'" + file.string() + "'"), std::string::npos) << box.text;
        // An empty reason is found in every text, so rows without one pass here.
        EXPECT_NE(box.text.find(c.why), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("Wizard"), std::string::npos) << box.text;
    }
}

TEST_F(ProjectObject, AProjectWhoseMeshIsGoneNamesTheMesh)
{
    std::filesystem::create_directories(folders.dir / "Jobs");
    ASSERT_TRUE(CallBool(29));
    const std::string mesh = WriteStl("Jobs/part.stl");
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(mesh)}));
    const std::string project = (folders.dir / "Jobs" / "job.kxj").string();
    ASSERT_TRUE(CallBool(2, {Str(project)}));
    // Removed only after the save, so the project file names a mesh that existed when it was
    // written.
    std::filesystem::remove(mesh);

    const std::size_t before = ui.shown().size();
    // The project itself still opens; only the geometry is missing afterwards, as dispid 4 tells.
    EXPECT_TRUE(CallBool(1, {Str(project)}));
    EXPECT_FALSE(CallBool(4));
    const auto shown = ui.shown();
    std::string texts;
    bool named = false;
    // Other boxes may be shown too, so one that starts with the message and names the mesh is
    // enough. All texts are collected to explain a failure.
    for (std::size_t i = before; i < shown.size(); ++i) {
        texts += shown[i].text + "\n--\n";
        named = named || (shown[i].text.rfind("Geometry file not found.", 0) == 0 &&
                          shown[i].text.find("'" + mesh + "'") != std::string::npos);
    }
    EXPECT_TRUE(named) << texts;
}

// A project whose mesh is gone, opened by a script while another project
// with its mesh is open, machines nothing, telling which mesh it lacks, and
// names its own mesh when saved, not the other's.
TEST_F(ProjectObject, AProjectOpenedOverAnotherSavesItsOwnMeshName)
{
    std::filesystem::create_directories(folders.dir / "Jobs");
    ASSERT_TRUE(CallBool(29));
    const std::string gone = WriteStl("Jobs/gone.stl");
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(gone)}));
    const std::string project = (folders.dir / "Jobs" / "job.kxj").string();
    ASSERT_TRUE(CallBool(2, {Str(project)}));
    // The first project now names a mesh that is gone. The second, with a mesh that exists, is
    // opened next, so that its geometry is in memory when the first is loaded over it.
    std::filesystem::remove(gone);

    ASSERT_TRUE(CallBool(29));
    const std::string other = WriteStl("Jobs/other.stl");
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(other)}));
    ASSERT_TRUE(CallBool(2, {Str((folders.dir / "Jobs" / "other.kxj").string())}));

    EXPECT_TRUE(CallBool(1, {Str(project)}));
    Quiet();
    for (const DISPID id : {86, 7}) { // calculate, write the NC program
        // In a quiet run each refusal must leave its message in value 3002 and add no box. The
        // mesh of the other project is not to be used in place of the missing one.
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(CallBool(id, {I4(0)})) << "dispid " << id;
        std::string message;
        EXPECT_EQ(GetString(0, 0, 3002, message), 0);
        EXPECT_EQ(message.rfind("Geometry file not found.", 0), 0u) << message;
        EXPECT_NE(message.find("'" + gone + "'"), std::string::npos) << message;
        EXPECT_EQ(ui.shown().size(), before);
    }
    // Quiet is turned off again before the save.
    ASSERT_EQ(SetInt(0, 0, 3001, 0), 0);
    ASSERT_TRUE(CallBool(2, {Str(project)}));
    const std::string saved = ReadFileBytes(project);
    // The save writes the name the project was opened with, although no such file exists, and
    // nothing of the project that was open before.
    EXPECT_NE(saved.find("CADFile = " + gone), std::string::npos) << saved;
    EXPECT_EQ(saved.find("other.stl"), std::string::npos) << saved;
}

// A part of pictures or outlines alone needs no mesh: when its file is
// gone, opening the project names the file, so does each later try to
// machine the part (never asking for geometry), and a save keeps the name
// for when the user puts the file back.
TEST_F(ProjectObject, AProjectWhosePictureOrOutlinesAreGoneNamesThem)
{
    const struct {
        const char* name;
        int type;
        int fileValue;
        const char* source;
        const char* key;
        const char* text;
        const char* caption;
    } cases[] = {
        {"gone-relief.bmp", 2, 200, "pictures/bmp-4000ppm.bmp", "BitmapFileName", "The bitmap file was not found",
         "Bitmap File Error"},
        {"gone-outlines.dxf", 0, 155, "geometry2d/circle_and_square.dxf", "2DGeometryFileName",
         "2D data file not found.", "2D File Error"},
    };
    std::filesystem::create_directories(folders.dir / "Jobs");
    std::filesystem::create_directories(folders.dir / "Files");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (folders.dir / "Files" / c.name).string();
        // Works on a copy, because the file is deleted below and the test data must stay.
        std::filesystem::copy_file(std::filesystem::path(KX_SOURCE_DIR) / "tests" / "data" / c.source, file,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(CallBool(29));
        ASSERT_GE(CallInt(148, {I4(0), I4(c.type)}), 0);
        // Removing the 3D operation moves the added one to index 0, which is why the file name is
        // set on operation 0 in the next step. The part is then left with no operation that needs
        // a mesh.
        ASSERT_TRUE(CallBool(150, {I4(0), I4(0)})) << "the new project's 3D operation";
        ASSERT_EQ(SetString(0, 0, c.fileValue, file), 0);
        const std::string project = (folders.dir / "Jobs" / "job.kxj").string();
        ASSERT_TRUE(CallBool(2, {Str(project)}));
        std::filesystem::remove(file);

        const std::size_t before = ui.shown().size();
        EXPECT_TRUE(CallBool(1, {Str(project)}));
        // Both tries must fail, and the boxes they show are counted together with those of the
        // opening.
        EXPECT_FALSE(CallBool(86, {I4(0)})) << "calculate";
        EXPECT_FALSE(CallBool(7, {I4(0)})) << "write the NC program";
        const auto shown = ui.shown();
        std::string texts;
        int named = 0;
        for (std::size_t i = before; i < shown.size(); ++i) {
            texts += shown[i].caption + ": " + shown[i].text + "\n--\n";
            EXPECT_EQ(shown[i].text.find("No geometry loaded"), std::string::npos) << shown[i].text;
            // A file that is not there is not found, each time it is told.
            EXPECT_EQ(shown[i].text.rfind(c.text, 0), 0u) << shown[i].text;
            if (shown[i].text.find("'" + file + "'") != std::string::npos)
                ++named;
        }
        ASSERT_GT(shown.size(), before);
        EXPECT_EQ(shown[before].text.rfind(c.text, 0), 0u) << texts;
        EXPECT_EQ(shown[before].caption, c.caption) << texts;
        // Each box since the opening must name the file. At least two are required, so that
        // opening alone is not enough and a later try has to tell it again.
        EXPECT_EQ(named, static_cast<int>(shown.size() - before)) << "on opening and on machining:\n" << texts;
        EXPECT_GE(named, 2) << texts;

        ASSERT_TRUE(CallBool(2, {Str(project)}));
        // Saving while the file is gone must not empty its key.
        EXPECT_NE(ReadFileBytes(project).find(std::string(c.key) + " = " + file), std::string::npos)
            << ReadFileBytes(project);
    }
}

} // namespace
