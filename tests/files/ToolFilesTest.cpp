/*
 * Checks how cutters, machines and postprocessors are written to and read from their text files. A
 * test typically puts a small file in a temporary folder, or takes a golden one from the test
 * data, hands its path and a new tool to the matching file class, calls Read or Write, and
 * compares the tool or the bytes. Besides the values, the tests follow the tool's modified mark,
 * which a good save or a plain read clears and a failed one leaves set. They expect an unreadable
 * file to leave the tool as it was. Machine files also need a postprocessor library, because they
 * refer to a postprocessor by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "files/File_Cutter.h"
#include "files/File_MillingMachine.h"
#include "files/File_PostProcessor.h"
#include "model/Cutter.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using kx::Cutter;
using kx::File_Cutter;
using kx::File_MillingMachine;
using kx::File_PostProcessor;
using kx::MillingMachine;
using kx::PostProcessor;
using kxtest::DataFile;
using kxtest::ReadFileBytes;
using kxtest::WriteFileBytes;

// The language given to the cutter files; it decides their extension, here plain ".ctr".
constexpr const char* kEnglish = "English";

// Puts a CR before every LF, so the literals can be written with \n. It does not look for a CR
// already there, so the text must not contain CR LF yet.
std::string Crlf(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// Gives each test an empty folder, a user interface that records messages, and helpers for both
// kinds of path: Put and PathOf work in the temporary folder, Golden in the test data. A test that
// expects a message cannot use this fixture, because TearDown demands that none was shown.
class ToolFileTest : public ::testing::Test {
protected:
    // The file classes never show a message themselves; the libraries do.
    void TearDown() override { EXPECT_TRUE(ui_.shown().empty()); }

    // Writes the content and returns the path as the string the file classes take. Loops call it
    // again with the same name, and each call replaces the file.
    std::string Put(const std::string& name, const std::string& content)
    {
        const std::filesystem::path path = dir_ / name;
        WriteFileBytes(path, content);
        return path.string();
    }
    // Only builds the path; the file need not exist, which the tests for missing files and for
    // titles use.
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    std::string Golden(const std::string& name) const { return ReadFileBytes(DataFile("tools/" + name)); }

    // An unloaded library: no postprocessor to find, none to fall back to.
    kx::Library_PostProcessor& NoPostProcessors()
    {
        // Made on first use and kept for the rest of the test, so the reference stays good for
        // every machine file built with it. Load is never called on it.
        if (!noPostProcessors_)
            noPostProcessors_ = std::make_unique<kx::Library_PostProcessor>(dir_.path().string(), "none");
        return *noPostProcessors_;
    }

    kxtest::ScriptedUserInterface ui_;
    kxtest::TempDir dir_;

private:
    std::unique_ptr<kx::Library_PostProcessor> noPostProcessors_;
};

// ---------------------------------------------------------------- version gates

struct VersionCase {
    // Chooses the file class, the section names and the extension of the probe file.
    const char* kind;    // "ctr", "mch" or "ppr"
    const char* version; // null: no Version key
    // The number Read must return. As the table below shows, 0 is a plain read, 1 a version above
    // 5.0, 2 an unreadable file, and 3 a version that is too old or not a number.
    int expected;
};

class ToolFileVersionTest : public ToolFileTest, public ::testing::WithParamInterface<VersionCase> {};

// Writes a minimal file of the given kind and version, and checks the result of Read together with
// what happened to the tool's name and its modified mark.
TEST_P(ToolFileVersionTest, ReadResultAndToolState)
{
    const VersionCase& c = GetParam();
    const std::string kind = c.kind;
    const std::string section = kind == "ctr" ? "Korvantix Cutter" : kind == "mch" ? "Korvantix Machine" : "Korvantix PostProcessor";
    // A postprocessor has its name in [General]; the other two have it in the main section. For
    // those the header is therefore written twice, and the test relies on both blocks being read
    // as one section.
    const std::string nameSection = kind == "ppr" ? "General" : section;
    std::string content = "[" + section + "]\n";
    // A null version leaves the key out altogether, which is not the same as an empty value.
    if (c.version)
        content += "Version = " + std::string(c.version) + "\n";
    content += "[" + nameSection + "]\nName = From file\n";
    const std::string path = Put("probe." + kind, content);

    std::unique_ptr<kx::File_ToolBase> file;
    // The tool is made with new and handed over. No test in this file deletes a tool afterwards or
    // gives one to two file objects.
    if (kind == "ctr")
        file = std::make_unique<File_Cutter>(path, new Cutter(), kEnglish);
    else if (kind == "mch")
        file = std::make_unique<File_MillingMachine>(path, new MillingMachine(), NoPostProcessors());
    else
        file = std::make_unique<File_PostProcessor>(path, new PostProcessor());
    // A name the file does not contain. If it is still there after Read, the file was not applied.
    file->GetTool()->SetName("Before");

    EXPECT_EQ(file->Read(nullptr), c.expected);
    // Relies on the order of the result values: those up to ToolFile_ReadNewer mean that the tool
    // was filled from the file, and the higher ones that it was left alone. A new result value
    // must keep to that order.
    if (c.expected <= kx::ToolFile_ReadNewer) {
        EXPECT_EQ(file->GetTool()->GetName(), "From file");
        EXPECT_FALSE(file->GetTool()->IsModified());
    } else {
        EXPECT_EQ(file->GetTool()->GetName(), "Before");
        // The mark was set before Read, and a refused file must not clear it, or the unsaved name
        // would count as saved.
        EXPECT_TRUE(file->GetTool()->IsModified());
    }
}

// The postprocessor's main section holds only its Version: without it the
// section does not exist and the file is not a postprocessor file.
INSTANTIATE_TEST_SUITE_P(Gates, ToolFileVersionTest,
                         ::testing::Values(VersionCase{"ctr", nullptr, 0}, VersionCase{"ctr", "1.9", 3},
                                           VersionCase{"ctr", "2.0", 0}, VersionCase{"ctr", "5.0", 0},
                                           VersionCase{"ctr", "5.1", 1}, VersionCase{"ctr", "abc", 3},
                                           VersionCase{"mch", nullptr, 0}, VersionCase{"mch", "1.1", 3},
                                           VersionCase{"mch", "1.2", 0}, VersionCase{"mch", "1.5", 0},
                                           VersionCase{"mch", "5.1", 1}, VersionCase{"ppr", nullptr, 2},
                                           VersionCase{"ppr", "1.9", 3}, VersionCase{"ppr", "2.0", 0},
                                           VersionCase{"ppr", "6", 1}));

// A file of another kind and a file that does not exist give the same result; the error text tells
// them apart.
TEST_F(ToolFileTest, FileWithoutItsMainSectionOrWithoutFileIsUnreadable)
{
    // A machine file with a cutter's extension: the section inside decides, not the name of the
    // file.
    const std::string machineFile = Put("wrong.ctr", "[Korvantix Machine]\nName = A machine\n");
    File_Cutter wrongKind(machineFile, new Cutter(), kEnglish);
    EXPECT_EQ(wrongKind.Read(nullptr), kx::ToolFile_Unreadable);
    // The error names the section that was looked for as well as the file, so the user can see
    // what kind of file was expected.
    EXPECT_NE(wrongKind.GetReadError().find("Korvantix Cutter"), std::string::npos);
    EXPECT_NE(wrongKind.GetReadError().find(machineFile), std::string::npos);

    File_PostProcessor missing(PathOf("missing.ppr"), new PostProcessor());
    EXPECT_EQ(missing.Read(nullptr), kx::ToolFile_Unreadable);
    EXPECT_NE(missing.GetReadError().find(PathOf("missing.ppr")), std::string::npos);
}

// ---------------------------------------------------------------- malformed files

struct MalformedCase {
    // A std::string and not a character pointer, because one case contains a zero byte, at which a
    // pointer's text would end.
    std::string content;
    const char* mentions; // a text the error must hold besides the path
};

// Names the case by what it expects, so that test names stay the same from
// run to run (the default printout shows addresses).
void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.mentions;
}

class ToolFileMalformedTest : public ToolFileTest, public ::testing::WithParamInterface<MalformedCase> {};

// Reads a damaged cutter file and expects an error that names the file and the place, and a cutter
// on which nothing has changed.
TEST_P(ToolFileMalformedTest, IsSkippedWithTheFileAndLineNamed)
{
    const std::string path = Put("damaged.ctr", GetParam().content);
    auto* cutter = new Cutter();
    cutter->SetName("Before");
    // Noted before the read, so the test does not depend on the diameter a new cutter has.
    const double diameter = cutter->GetDiameter();
    File_Cutter file(path, cutter, kEnglish);

    EXPECT_EQ(file.Read(nullptr), kx::ToolFile_Unreadable);
    EXPECT_NE(file.GetReadError().find(path), std::string::npos) << file.GetReadError();
    EXPECT_NE(file.GetReadError().find(GetParam().mentions), std::string::npos) << file.GetReadError();
    // Nothing is applied in part. In the case with "NumberInMachine = two" the good line "Name =
    // Cut" comes first, and still the cutter keeps its old name.
    EXPECT_EQ(cutter->GetName(), "Before");
    EXPECT_EQ(cutter->GetDiameter(), diameter);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ToolFileMalformedTest,
    ::testing::Values(
        // Cut off inside a key.
        MalformedCase{"[Korvantix Cutter]\r\nVersion = 5.0\r\nName = Cut\r\nType = 3\r\nDiame", "Line 5"},
        // Cut off after the "=".
        MalformedCase{"[Korvantix Cutter]\nVersion = 5.0\nName = Cut\nDiameter =\n", "Line 4: the value of Diameter"},
        MalformedCase{"[Korvantix Cutter]\nName = Cut\n; note\n\nNumberInMachine = two\n", "Line 5: the value of NumberInMachine"},
        MalformedCase{"[Korvantix Cutter]\nName = Cut\nAngle = nan\n", "Angle"},
        MalformedCase{"", "Korvantix Cutter"},
        MalformedCase{std::string("[Korvantix Cutter]\nName = x\0\1\2= y\n", 34), "Line 2"}));

// ---------------------------------------------------------------- cutter file

TEST_F(ToolFileTest, CutterWrittenMatchesGoldenAndReadsBackEqual)
{
    // Every number set here differs from what the reader assumes for a missing key, such as 4 for
    // the diameter, 40 for the free length or 90 for the slope angle. A key that is dropped or
    // misspelt therefore shows up when the file is read back.
    auto* cutter = new Cutter();
    cutter->SetName("Conic ball tip 8.5");
    cutter->SetShape(kx::CutterType_ConicBallTip, 8.5, 1.25, 30.0);
    cutter->SetCuttingLength(12.0);
    cutter->SetFreeLength(35.5);
    cutter->SetMaximumSpindlespeed(24000);
    cutter->SetNumberInMachine(7);
    // Without this flag the reader ignores the two shaft values: 6.0 and 22.0 would come back as
    // the cutting diameter 8.5 and the free length 35.5.
    cutter->SetMultipleDiameter(true);
    cutter->SetShaftDiameter(6.0);
    cutter->SetFluteLength(22.0);
    cutter->SetSlopeAngle(60.0);
    cutter->SetUseAutoSpeeds(true);
    cutter->SetAutoFeedrate(800);
    cutter->SetAutoSpindlespeed(18000);
    File_Cutter written(PathOf("Conic.ctr"), cutter, kEnglish);
    ASSERT_TRUE(written.Write(nullptr));
    // A successful save clears the mark that the setters left.
    EXPECT_FALSE(cutter->IsModified());
    // Compared byte by byte, so the order of the keys, the number format and the line ends are
    // fixed as well as the values.
    EXPECT_EQ(ReadFileBytes(PathOf("Conic.ctr")), Golden("cutter_written.ctr"));

    auto* back = new Cutter();
    // Reads the golden file and not the one just written, so a mistake shared by writer and reader
    // cannot cancel itself out.
    File_Cutter read(DataFile("tools/cutter_written.ctr").string(), back, kEnglish);
    ASSERT_EQ(read.Read(nullptr), kx::ToolFile_Read);
    EXPECT_EQ(back->GetName(), "Conic ball tip 8.5");
    EXPECT_EQ(back->GetType(), kx::CutterType_ConicBallTip);
    EXPECT_EQ(back->GetDiameter(), 8.5);
    EXPECT_EQ(back->GetTipDiameter(), 1.25);
    EXPECT_EQ(back->GetCuttingLength(), 12.0);
    EXPECT_EQ(back->GetFreeLength(), 35.5);
    EXPECT_EQ(back->GetAngle(), 30.0);
    EXPECT_EQ(back->GetMaximumSpindlespeed(), 24000);
    EXPECT_EQ(back->GetNumberInMachine(), 7);
    EXPECT_TRUE(back->GetMultipleDiameter());
    EXPECT_EQ(back->GetShaftDiameter(), 6.0);
    EXPECT_EQ(back->GetFluteLength(), 22.0);
    EXPECT_EQ(back->GetSlopeAngle(), 60.0);
    EXPECT_TRUE(back->GetUseAutoSpeeds());
    EXPECT_EQ(back->GetAutoFeedrate(), 800);
    EXPECT_EQ(back->GetAutoSpindlespeed(), 18000);
    EXPECT_FALSE(back->IsModified());
}

// Sends each of the six shapes through a file, with numbers that depend on the shape, and expects
// what SetShape made of them rather than what was passed in.
TEST_F(ToolFileTest, EveryCutterShapeSurvivesTheFile)
{
    for (int type = 0; type <= 5; ++type) {
        SCOPED_TRACE(type);
        auto* cutter = new Cutter();
        cutter->SetName("Shape " + std::to_string(type));
        cutter->SetShape(type, 3.175 + type, 0.8, 20.0 + type);
        // Compared exactly after reading, so the file has to hold enough digits to give the same
        // double again; a value rounded to three decimals would fail.
        cutter->SetFreeLength(41.123456);
        cutter->SetMultipleDiameter(type % 2 == 0);
        const std::string path = PathOf("shape" + std::to_string(type) + ".ctr");
        File_Cutter writer(path, cutter, kEnglish);
        ASSERT_TRUE(writer.Write(nullptr));

        auto* back = new Cutter();
        File_Cutter read(path, back, kEnglish);
        ASSERT_EQ(read.Read(nullptr), kx::ToolFile_Read);
        EXPECT_EQ(back->GetType(), type);
        EXPECT_EQ(back->GetDiameter(), 3.175 + type);
        // SetShape keeps a tip diameter for shapes 2, 4 and 5 and sets it to 0 for the others.
        EXPECT_EQ(back->GetTipDiameter(), type == 2 || type == 4 || type == 5 ? 0.8 : 0.0);
        // Shapes 0, 3 and 4 get an angle of 45 whatever is passed. Shape 1 is thus expected with
        // tip 0 and angle 21, shape 4 with tip 0.8 and angle 45.
        EXPECT_EQ(back->GetAngle(), type == 0 || type == 3 || type == 4 ? 45.0 : 20.0 + type);
        EXPECT_EQ(back->GetFreeLength(), 41.123456);
        EXPECT_EQ(back->GetMultipleDiameter(), type % 2 == 0);
    }
}

// Reads two incomplete files to pin down which defaults apply and which of the given keys are
// ignored.
TEST_F(ToolFileTest, CutterReadRules)
{
    // Keys the file lacks take the file's defaults; the shape is stored as
    // the file has it, not forced by the shape rules.
    auto* cutter = new Cutter();
    // A flat cutter with an angle of 30 and a tip of 2 is something SetShape would not produce; it
    // shows that the reader stores the values directly. The blanks around the name are trimmed.
    File_Cutter file(Put("rules.ctr", "[Korvantix Cutter]\nName =   Padded name   \nAngle = 30\nTipDiameter = 2\n"
                                      "UseAutoSpeeds = 2\nShaftDiameter = 8\nFluteLength = 20\n"),
                     cutter, kEnglish);
    ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);
    EXPECT_EQ(cutter->GetName(), "Padded name");
    EXPECT_EQ(cutter->GetType(), kx::CutterType_Flat);
    EXPECT_EQ(cutter->GetAngle(), 30.0);
    EXPECT_EQ(cutter->GetTipDiameter(), 2.0);
    EXPECT_EQ(cutter->GetDiameter(), 4.0);
    EXPECT_EQ(cutter->GetCuttingLength(), 15.0);
    EXPECT_EQ(cutter->GetFreeLength(), 40.0);
    EXPECT_EQ(cutter->GetMaximumSpindlespeed(), 30000);
    EXPECT_EQ(cutter->GetNumberInMachine(), 1);
    EXPECT_EQ(cutter->GetSlopeAngle(), 90.0);
    // The 2 in the file does not count as true.
    EXPECT_FALSE(cutter->GetUseAutoSpeeds());
    // Without MultipleDiameter the shaft follows the cutting diameter.
    EXPECT_FALSE(cutter->GetMultipleDiameter());
    // The file says 8 and 20, but without MultipleDiameter these keys have no effect: the shaft
    // takes the default diameter 4 and the flute the default free length 40.
    EXPECT_EQ(cutter->GetShaftDiameter(), 4.0);
    EXPECT_EQ(cutter->GetFluteLength(), 40.0);

    auto* multiple = new Cutter();
    File_Cutter second(Put("multi.ctr", "[Korvantix Cutter]\nMultipleDiameter = true\nDiameter = 3\nFreeLength = 25\n"),
                       multiple, kEnglish);
    ASSERT_EQ(second.Read(nullptr), kx::ToolFile_Read);
    // With the flag set but the shaft keys missing, the fallback is this file's own Diameter and
    // FreeLength, 3 and 25, and not the general defaults 4 and 40.
    EXPECT_EQ(multiple->GetShaftDiameter(), 3.0);
    EXPECT_EQ(multiple->GetFluteLength(), 25.0);
}

// The value is compared by its first four letters without regard to case, so "Truer" counts and
// "tru" does not. Anything else, even an empty value, is false and no error, whereas an empty
// number makes the file unreadable.
TEST_F(ToolFileTest, MultipleDiameterIsTrueOnlyForValuesBeginningWithTrue)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true}, {"TRUE", true}, {"Truer", true}, {"1", false}, {"yes", false}, {"", false}, {"tru", false}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        auto* cutter = new Cutter();
        File_Cutter file(Put("m.ctr", "[Korvantix Cutter]\nMultipleDiameter = " + value + "\n"), cutter, kEnglish);
        ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);
        EXPECT_EQ(cutter->GetMultipleDiameter(), expected);
    }
}

// The title is the file name without the extension of the given language. Nothing is read, so none
// of these files exists.
TEST_F(ToolFileTest, CutterFileTitleFollowsTheLanguage)
{
    struct Case {
        const char* language;
        const char* fileName;
        const char* title;
    };
    // Only the end of the name is cut, so a dot inside "Ball.6mm" stays. Under German both
    // ".ctr.German" and plain ".ctr" are removed. A name without extension has an empty title, and
    // "english" in small letters is a language of its own.
    const Case cases[] = {
        {"English", "Ball 6mm.ctr", "Ball 6mm"},         {"English", "Ball.6mm.ctr", "Ball.6mm"},
        {"German", "Ball 6mm.ctr.German", "Ball 6mm"},   {"German", "Ball.6mm.ctr.German", "Ball.6mm"},
        {"German", "Ball 6mm.ctr", "Ball 6mm"},          {"German", "Ball", ""},
        {"english", "Ball 6mm.ctr.english", "Ball 6mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        File_Cutter file(PathOf(c.fileName), new Cutter(), c.language);
        EXPECT_EQ(file.GetFileTitle(), c.title);
    }
    EXPECT_EQ(File_Cutter::Extension("English"), ".ctr");
    EXPECT_EQ(File_Cutter::Extension("German"), ".ctr.German");
    // A language that cannot be part of a file name never leads elsewhere.
    EXPECT_EQ(File_Cutter::Extension("../x"), ".ctr");
}

// Sorts file entries as a library would and includes one without a tool, which the comparison must
// bear.
TEST_F(ToolFileTest, EntriesSortByNameWithoutRegardToCase)
{
    std::vector<std::unique_ptr<File_Cutter>> files;
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        auto* cutter = new Cutter();
        cutter->SetName(name);
        files.push_back(std::make_unique<File_Cutter>(PathOf(std::string(name) + ".ctr"), cutter, kEnglish));
    }
    // An entry with a path but no tool, so there is no name to compare.
    files.push_back(std::make_unique<File_Cutter>(PathOf("none.ctr"), nullptr, kEnglish));

    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a->IsNameLess(*b); });
    // The entry without a tool counts as smaller than every name: first in rising order, last in
    // falling order.
    EXPECT_EQ(files[0]->GetTool(), nullptr);
    EXPECT_EQ(files[1]->GetTool()->GetName(), "Alpha");
    EXPECT_EQ(files[2]->GetTool()->GetName(), "beta");
    EXPECT_EQ(files[3]->GetTool()->GetName(), "gamma");

    // IsNameGreater has to mirror IsNameLess, the missing tool included; std::sort needs a
    // consistent order from either one.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a->IsNameGreater(*b); });
    EXPECT_EQ(files[0]->GetTool()->GetName(), "gamma");
    EXPECT_EQ(files[3]->GetTool(), nullptr);
}

// Saving changes the text that is already in the file instead of writing it anew, so notes and an
// order of keys made by hand survive.
TEST_F(ToolFileTest, HandEditedFileKeepsCommentsAndKeyOrderWhenOneValueChanges)
{
    // Works on a copy, because the save below overwrites the file.
    const std::string path = Put("Flat 4.ctr", ReadFileBytes(DataFile("tools/cutter_hand_edited.ctr")));
    auto* cutter = new Cutter();
    File_Cutter file(path, cutter, kEnglish);
    ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);

    // The whole shape is passed, as SetShape takes it in one call; what the save may touch is
    // fixed by the golden file.
    cutter->SetShape(kx::CutterType_Flat, 4.5, 0.0, 45.0);
    ASSERT_TRUE(file.Write(nullptr));
    EXPECT_EQ(ReadFileBytes(path), Golden("cutter_hand_edited_saved.ctr"));
}

// Checks for all three file classes that a failed save leaves the tool marked as modified, and
// that the same objects can save once the cause is gone.
TEST_F(ToolFileTest, FailedSaveKeepsTheModifiedMarkSoTheNextSaveRetries)
{
    // The folder is only named here and not created, so every write into it must fail.
    const std::filesystem::path folder = dir_ / "later";
    auto* cutter = new Cutter();
    File_Cutter cutterFile((folder / "c.ctr").string(), cutter, kEnglish);
    auto* pp = new PostProcessor();
    File_PostProcessor ppFile((folder / "p.ppr").string(), pp);
    auto* machine = new MillingMachine();
    File_MillingMachine machineFile((folder / "m.mch").string(), machine, NoPostProcessors());

    // The list type is spelled out because the three pointers have different types, from which the
    // compiler cannot work out a common one.
    for (kx::File_ToolBase* file : std::initializer_list<kx::File_ToolBase*>{&cutterFile, &ppFile, &machineFile}) {
        // Cleared first, so a mark found after the failure was set by Write itself and is not left
        // over from creating the tool.
        file->GetTool()->ClearModified();
        EXPECT_FALSE(file->Write(nullptr)) << file->GetFilePath();
        EXPECT_TRUE(file->GetTool()->IsModified()) << file->GetFilePath();
    }

    // From here the same paths can be written; neither the file objects nor the tools are made
    // again.
    std::filesystem::create_directory(folder);
    for (kx::File_ToolBase* file : std::initializer_list<kx::File_ToolBase*>{&cutterFile, &ppFile, &machineFile}) {
        EXPECT_TRUE(file->Write(nullptr)) << file->GetFilePath();
        EXPECT_FALSE(file->GetTool()->IsModified()) << file->GetFilePath();
    }
}

// A name that is all extension and a name without one both have an empty title, and Write refuses
// them before a file appears on the disk.
TEST_F(ToolFileTest, FileWithoutTitleIsNotWritten)
{
    auto* cutter = new Cutter();
    File_Cutter cutterFile(PathOf(".ctr"), cutter, kEnglish);
    EXPECT_FALSE(cutterFile.Write(nullptr));
    File_PostProcessor ppFile(PathOf("noextension"), new PostProcessor());
    EXPECT_FALSE(ppFile.Write(nullptr));
    EXPECT_FALSE(std::filesystem::exists(PathOf(".ctr")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("noextension")));
    // A refused save counts as a failed one, so the tool stays marked.
    EXPECT_TRUE(cutter->IsModified());
}

// ---------------------------------------------------------------- machine file

class MachineFileTest : public ToolFileTest {
protected:
    // Writes two postprocessor files and loads them into a library. The files must come first,
    // because Load takes them from the folder.
    void SetUp() override
    {
        Put("plain.ppr", "[Korvantix PostProcessor]\nVersion = 5.0\n[General]\nName = Plain G-code\n");
        // This name sorts before "Plain G-code", so the library's default is not the one the tests
        // ask for, and a fallback can be told from a hit.
        Put("other.ppr", "[Korvantix PostProcessor]\nVersion = 5.0\n[General]\nName = Another control\n");
        postProcessors_ = std::make_unique<kx::Library_PostProcessor>(dir_.path().string(), "none");
        // Load returns false when all went well. A failing ASSERT in SetUp also keeps the test
        // body from running, so plain_ is not null there.
        ASSERT_FALSE(postProcessors_->Load());
        plain_ = static_cast<PostProcessor*>(postProcessors_->FindByName("Plain G-code"));
        ASSERT_NE(plain_, nullptr);
    }

    std::unique_ptr<kx::Library_PostProcessor> postProcessors_;
    // Points to an entry of postProcessors_ and is usable only as long as that library is.
    PostProcessor* plain_ = nullptr;
};

// Writes a machine with every setting filled in, compares the bytes with the golden file, and
// reads that golden file into a second machine.
TEST_F(MachineFileTest, WrittenMatchesGoldenAndReadsBackEqual)
{
    auto* machine = new MillingMachine();
    machine->SetName("Test mill 4-axis");
    // The machine holds a pointer, but the file stores the name; reading turns the name back into
    // a pointer by way of the library.
    machine->SetPostProcessor(plain_);
    machine->SetWorkingArea(400.0, 250.0, 120.5);
    machine->SetColletDiameter(12.0);
    machine->SetFeedrates(5.0, 600.0, 3000.0);
    machine->SetMillingTimeCorrectionFactor(1.25);
    machine->SetSpindlespeeds(1000, 18000, 24000);
    machine->SetNumberOfTools(8);
    machine->SetRotationAxis(true, 62.5);
    machine->SetRotationAxisExceeds360(true);
    machine->Set5thAxis(true, 35.0);
    machine->SetOptimizeCurvesAtConstantZ(false);
    File_MillingMachine written(PathOf("mill.mch"), machine, *postProcessors_);
    ASSERT_TRUE(written.Write(nullptr));
    EXPECT_FALSE(machine->IsModified());
    EXPECT_EQ(ReadFileBytes(PathOf("mill.mch")), Golden("machine_written.mch"));

    auto* back = new MillingMachine();
    File_MillingMachine read(DataFile("tools/machine_written.mch").string(), back, *postProcessors_);
    ASSERT_EQ(read.Read(nullptr), kx::ToolFile_Read);
    EXPECT_EQ(back->GetName(), "Test mill 4-axis");
    // The same object and not just the same name, because both machines use the same library.
    EXPECT_EQ(back->GetPostProcessor(), plain_);
    EXPECT_TRUE(back->IsPostProcessorFound());
    EXPECT_EQ(back->GetWorkingAreaXSize(), 400.0);
    EXPECT_EQ(back->GetWorkingAreaYSize(), 250.0);
    EXPECT_EQ(back->GetWorkingAreaZSize(), 120.5);
    EXPECT_EQ(back->GetColletDiameter(), 12.0);
    EXPECT_EQ(back->GetMinimumFeedrate(), 5.0);
    EXPECT_EQ(back->GetDefaultFeedrate(), 600.0);
    EXPECT_EQ(back->GetMaximumFeedrate(), 3000.0);
    EXPECT_EQ(back->GetMillingTimeCorrectionFactor(), 1.25);
    EXPECT_EQ(back->GetMinimumSpindlespeed(), 1000);
    EXPECT_EQ(back->GetDefaultSpindlespeed(), 18000);
    EXPECT_EQ(back->GetMaximumSpindlespeed(), 24000);
    EXPECT_EQ(back->GetNumberOfTools(), 8);
    EXPECT_TRUE(back->HasRotationAxis());
    EXPECT_EQ(back->GetAxisCentreLevel(), 62.5);
    EXPECT_TRUE(back->GetRotationAxisExceeds360());
    EXPECT_TRUE(back->GetHas5thAxis());
    EXPECT_EQ(back->GetDist5thTo4thAxis(), 35.0);
    EXPECT_FALSE(back->GetOptimizeCurvesAtConstantZ());
    EXPECT_FALSE(back->IsModified());
}

// Reads a sparse file of version 1.2, the oldest that is accepted, to show the defaults, the
// reading of flags, and what happens when the postprocessor is unknown.
TEST_F(MachineFileTest, ReadRulesAndPostProcessorFallback)
{
    auto* machine = new MillingMachine();
    File_MillingMachine file(Put("m.mch", "[Korvantix Machine]\nVersion = 1.2\nName = Old mill\n"
                                          "PostProcessor = plain g-code\nHasRotationAxis = 2\n"
                                          "RotationAxisExceeds360 = 2\nHas5thAxis = 2\nOptimizeCurvesAtConstantZ = 2\n"),
                             machine, *postProcessors_);
    ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);
    // A name that differs in case is not found: the default (smallest name)
    // stands in and the name asked for is kept.
    EXPECT_FALSE(machine->IsPostProcessorFound());
    EXPECT_EQ(machine->GetMissingPostProcessorName(), "plain g-code");
    EXPECT_EQ(machine->GetPostProcessor()->GetName(), "Another control");
    // All four flags are 2 in the file, and none of them counts as set.
    EXPECT_FALSE(machine->HasRotationAxis());
    EXPECT_FALSE(machine->GetRotationAxisExceeds360());
    EXPECT_FALSE(machine->GetHas5thAxis());
    EXPECT_FALSE(machine->GetOptimizeCurvesAtConstantZ());
    // The file's defaults, not those of a new machine.
    EXPECT_EQ(machine->GetWorkingAreaXSize(), 2.0);
    EXPECT_EQ(machine->GetColletDiameter(), 0.0);
    EXPECT_EQ(machine->GetMinimumFeedrate(), 1.0);
    EXPECT_EQ(machine->GetMillingTimeCorrectionFactor(), 2.0);
    EXPECT_EQ(machine->GetMinimumSpindlespeed(), 1);
    EXPECT_EQ(machine->GetAxisCentreLevel(), 1.0);
    // Falling back to another postprocessor does not mark the machine as modified, so reading
    // alone gives no reason to save the file.
    EXPECT_FALSE(machine->IsModified());

    // Saved again, the machine names the postprocessor it uses now.
    ASSERT_TRUE(file.Write(nullptr));
    // The line now ends in CR LF although Put wrote the file with bare LF. The name that was not
    // found is replaced in the file from this save on.
    EXPECT_NE(ReadFileBytes(PathOf("m.mch")).find("PostProcessor = Another control\r\n"), std::string::npos);
}

// ---------------------------------------------------------------- postprocessor file

PostProcessor* FullPostProcessor()
{
    // Fills a postprocessor with settings that are hard to keep in a text file: an empty command,
    // blanks at both ends, and a tilde, which the file also uses as a wrapper. The caller passes
    // the result on to a file object.
    auto* pp = new PostProcessor();
    pp->SetName("Plain G-code");
    pp->SetGeneral(true, 512, "nc", 10, 0, 0, 0, ',');
    pp->SetLineNumbering(true, 3, "N", " ", 100, 10);
    pp->AddStartCommand("G21 G90");
    // An empty command between two others. It has to be stored as an entry, or the list would end
    // here on reading.
    pp->AddStartCommand("");
    pp->AddStartCommand(" (spaced) ");
    pp->AddEndCommand("M5");
    pp->AddEndCommand("M30");
    pp->SetMovementCommands("G1", " ;", true);
    pp->SetRapidMovement(0, "G0", true);
    // The positions (8, 7, 6, 5), decimals (4, 3, 2, 1) and factors differ from axis to axis, so a
    // key read into the wrong axis is noticed.
    pp->SetAxisFormat(kx::Axis_X, " X", "x", 8, 4, 1.5);
    pp->SetAxisFormat(kx::Axis_Y, " Y", "y", 7, 3, -1.0);
    pp->SetAxisFormat(kx::Axis_Z, " Z", "z", 6, 2, 2.0);
    pp->SetAxisFormat(kx::Axis_A, " A", "a", 5, 1, 0.5);
    pp->SetCoordinateOptions(true, true, true, 13, 1, 1);
    pp->SetFeedrateSettings(false, false, " F", " (feed)", 3, 1, 60.0, 2, 3, 1);
    pp->SetSpindlespeedSettings(false, "S", " M3", 5, 2, 0.5, 0);
    pp->SetToolChange(0, "M5", false, " (first)", true, "T", false, " M6", true, "(tool ", true, ")", "M0 ~ pause");
    return pp;
}

// Compares two postprocessors getter by getter. A new setting has to be added here as well, or its
// loss in a file goes unnoticed.
void ExpectSamePostProcessor(const PostProcessor& a, const PostProcessor& b)
{
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetUseMaximumOutputFilesize(), b.GetUseMaximumOutputFilesize());
    EXPECT_EQ(a.GetMaximumOutputFilesize(), b.GetMaximumOutputFilesize());
    EXPECT_EQ(a.GetOutputFileExtension(), b.GetOutputFileExtension());
    EXPECT_EQ(a.GetNewLineValues(), b.GetNewLineValues());
    EXPECT_EQ(a.GetDecimalCharacter(), b.GetDecimalCharacter());
    EXPECT_EQ(a.GetLineNumberingToBeUsed(), b.GetLineNumberingToBeUsed());
    EXPECT_EQ(a.GetLineToStartAt(), b.GetLineToStartAt());
    EXPECT_EQ(a.GetLineNumberingStartCommand(), b.GetLineNumberingStartCommand());
    EXPECT_EQ(a.GetLineNumberingEndCommand(), b.GetLineNumberingEndCommand());
    EXPECT_EQ(a.GetLineNumberingStartValue(), b.GetLineNumberingStartValue());
    EXPECT_EQ(a.GetLineNumberingIncrement(), b.GetLineNumberingIncrement());
    // ASSERT, because the loop reads both lists up to the count of the first. On a mismatch this
    // function returns at once, and the settings further down are not compared.
    ASSERT_EQ(a.GetNumberOfStartCommands(), b.GetNumberOfStartCommands());
    for (int i = 0; i < a.GetNumberOfStartCommands(); ++i)
        EXPECT_EQ(a.GetStartCommand(i), b.GetStartCommand(i));
    ASSERT_EQ(a.GetNumberOfEndCommands(), b.GetNumberOfEndCommands());
    for (int i = 0; i < a.GetNumberOfEndCommands(); ++i)
        EXPECT_EQ(a.GetEndCommand(i), b.GetEndCommand(i));
    EXPECT_EQ(a.GetMovementStartCommand(), b.GetMovementStartCommand());
    EXPECT_EQ(a.GetMovementEndCommand(), b.GetMovementEndCommand());
    EXPECT_EQ(a.GetUseCommandOnlyForFirstMovement(), b.GetUseCommandOnlyForFirstMovement());
    EXPECT_EQ(a.GetRapidMovementMethod(), b.GetRapidMovementMethod());
    EXPECT_EQ(a.GetRapidMovementStartCommand(), b.GetRapidMovementStartCommand());
    EXPECT_EQ(a.GetRapidUseCommandOnlyForFirst(), b.GetRapidUseCommandOnlyForFirst());
    EXPECT_EQ(a.GetXValueStartCommand(), b.GetXValueStartCommand());
    EXPECT_EQ(a.GetYValueStartCommand(), b.GetYValueStartCommand());
    EXPECT_EQ(a.GetZValueStartCommand(), b.GetZValueStartCommand());
    EXPECT_EQ(a.GetAValueStartCommand(), b.GetAValueStartCommand());
    EXPECT_EQ(a.GetXValueEndCommand(), b.GetXValueEndCommand());
    EXPECT_EQ(a.GetYValueEndCommand(), b.GetYValueEndCommand());
    EXPECT_EQ(a.GetZValueEndCommand(), b.GetZValueEndCommand());
    EXPECT_EQ(a.GetAValueEndCommand(), b.GetAValueEndCommand());
    EXPECT_EQ(a.GetNumberOfXPositions(), b.GetNumberOfXPositions());
    EXPECT_EQ(a.GetNumberOfYPositions(), b.GetNumberOfYPositions());
    EXPECT_EQ(a.GetNumberOfZPositions(), b.GetNumberOfZPositions());
    EXPECT_EQ(a.GetNumberOfAPositions(), b.GetNumberOfAPositions());
    EXPECT_EQ(a.GetNumberOfXDecimals(), b.GetNumberOfXDecimals());
    EXPECT_EQ(a.GetNumberOfYDecimals(), b.GetNumberOfYDecimals());
    EXPECT_EQ(a.GetNumberOfZDecimals(), b.GetNumberOfZDecimals());
    EXPECT_EQ(a.GetNumberOfADecimals(), b.GetNumberOfADecimals());
    EXPECT_EQ(a.GetXFactor(), b.GetXFactor());
    EXPECT_EQ(a.GetYFactor(), b.GetYFactor());
    EXPECT_EQ(a.GetZFactor(), b.GetZFactor());
    EXPECT_EQ(a.GetAFactor(), b.GetAFactor());
    EXPECT_EQ(a.GetCoordinatesWriteOnlyIfChanged(), b.GetCoordinatesWriteOnlyIfChanged());
    EXPECT_EQ(a.GetSignAlways(), b.GetSignAlways());
    EXPECT_EQ(a.GetSkipTrailingZeros(), b.GetSkipTrailingZeros());
    EXPECT_EQ(a.GetOrder(), b.GetOrder());
    EXPECT_EQ(a.GetUnit(), b.GetUnit());
    EXPECT_EQ(a.GetAngleUnit(), b.GetAngleUnit());
    EXPECT_EQ(a.GetFeedrateToBeUsed(), b.GetFeedrateToBeUsed());
    EXPECT_EQ(a.GetFeedrateWriteOnlyIfChanged(), b.GetFeedrateWriteOnlyIfChanged());
    EXPECT_EQ(a.GetFeedrateStartCommand(), b.GetFeedrateStartCommand());
    EXPECT_EQ(a.GetFeedrateEndCommand(), b.GetFeedrateEndCommand());
    EXPECT_EQ(a.GetFeedrateNumberOfPositions(), b.GetFeedrateNumberOfPositions());
    EXPECT_EQ(a.GetFeedrateNumberOfDecimals(), b.GetFeedrateNumberOfDecimals());
    EXPECT_EQ(a.GetFeedrateFactor(), b.GetFeedrateFactor());
    EXPECT_EQ(a.GetFeedratePlacement(), b.GetFeedratePlacement());
    EXPECT_EQ(a.GetFeedrateDistanceUnit(), b.GetFeedrateDistanceUnit());
    EXPECT_EQ(a.GetFeedrateTimeUnit(), b.GetFeedrateTimeUnit());
    EXPECT_EQ(a.GetSpindlespeedToBeUsed(), b.GetSpindlespeedToBeUsed());
    EXPECT_EQ(a.GetSpindlespeedStartCommand(), b.GetSpindlespeedStartCommand());
    EXPECT_EQ(a.GetSpindlespeedEndCommand(), b.GetSpindlespeedEndCommand());
    EXPECT_EQ(a.GetSpindlespeedNumberOfPositions(), b.GetSpindlespeedNumberOfPositions());
    EXPECT_EQ(a.GetSpindlespeedNumberOfDecimals(), b.GetSpindlespeedNumberOfDecimals());
    EXPECT_EQ(a.GetSpindlespeedFactor(), b.GetSpindlespeedFactor());
    EXPECT_EQ(a.GetSpindlespeedPlacement(), b.GetSpindlespeedPlacement());
    EXPECT_EQ(a.GetToolChangeMethod(), b.GetToolChangeMethod());
    EXPECT_EQ(a.GetToolChangeStartCommand(), b.GetToolChangeStartCommand());
    EXPECT_EQ(a.GetUseFirstToolChangeNumber(), b.GetUseFirstToolChangeNumber());
    EXPECT_EQ(a.GetToolChangeEndCommand(), b.GetToolChangeEndCommand());
    EXPECT_EQ(a.GetUseExtraCommandline(), b.GetUseExtraCommandline());
    EXPECT_EQ(a.GetExtraStartCommand(), b.GetExtraStartCommand());
    EXPECT_EQ(a.GetUseSecondToolChangeNumber(), b.GetUseSecondToolChangeNumber());
    EXPECT_EQ(a.GetExtraEndCommand(), b.GetExtraEndCommand());
    EXPECT_EQ(a.GetUseThirdCommandline(), b.GetUseThirdCommandline());
    EXPECT_EQ(a.GetThirdStartCommand(), b.GetThirdStartCommand());
    EXPECT_EQ(a.GetUseThirdToolChangeNumber(), b.GetUseThirdToolChangeNumber());
    EXPECT_EQ(a.GetThirdEndCommand(), b.GetThirdEndCommand());
    EXPECT_EQ(a.GetPauseCommand(), b.GetPauseCommand());
}

// The full postprocessor goes to a file, the bytes are compared with the golden file, and the
// golden file is read into a second object that must match the first.
TEST_F(ToolFileTest, PostProcessorWrittenInTenSectionsMatchesGoldenAndReadsBackEqual)
{
    PostProcessor* pp = FullPostProcessor();
    File_PostProcessor written(PathOf("plain.ppr"), pp);
    ASSERT_TRUE(written.Write(nullptr));
    EXPECT_FALSE(pp->IsModified());
    EXPECT_EQ(ReadFileBytes(PathOf("plain.ppr")), Golden("postprocessor_written.ppr"));

    auto* back = new PostProcessor();
    File_PostProcessor read(DataFile("tools/postprocessor_written.ppr").string(), back);
    ASSERT_EQ(read.Read(nullptr), kx::ToolFile_Read);
    EXPECT_FALSE(back->IsModified());
    ExpectSamePostProcessor(*pp, *back);
    // The "~" inside the pause text comes through the wrapping.
    EXPECT_EQ(back->GetPauseCommand(), "M0 ~ pause");
    // The empty command is kept because it is stored as two tildes, which the reader can tell from
    // a missing key.
    EXPECT_EQ(back->GetStartCommand(1), "");
    EXPECT_EQ(back->GetStartCommand(2), " (spaced) ");
}

// Texts are stored between two tildes, and reading takes off just that outer pair. The store trims
// blanks at the ends of a value, so " G0 " survives only because it is written as "~ G0 ~".
TEST_F(ToolFileTest, WrappedTextsKeepBlanksAndTildes)
{
    // The hard cases are those made of tildes or blanks: "~" becomes "~~~" in the file, and ""
    // becomes "~~".
    const std::vector<std::string> texts = {" G0 ", "A~B", "~", "~~x~", "", "  ", "G1~"};
    for (const std::string& text : texts) {
        SCOPED_TRACE("[" + text + "]");
        auto* pp = new PostProcessor();
        pp->SetMovementCommands(text, "end", false);
        pp->AddStartCommand(text);
        // A second command after the text under test: if an empty text ended the list, the count
        // below would not be 2.
        pp->AddStartCommand("next");
        const std::string path = PathOf("wrap.ppr");
        // The file object is a temporary and gone after this statement; pp is not used after it.
        ASSERT_TRUE(File_PostProcessor(path, pp).Write(nullptr));

        auto* back = new PostProcessor();
        File_PostProcessor read(path, back);
        ASSERT_EQ(read.Read(nullptr), kx::ToolFile_Read);
        EXPECT_EQ(back->GetMovementStartCommand(), text);
        ASSERT_EQ(back->GetNumberOfStartCommands(), 2);
        EXPECT_EQ(back->GetStartCommand(0), text);
    }
    // Removes every tilde, the inner ones too, unlike the unwrapping of a text that has its outer
    // pair.
    EXPECT_EQ(File_PostProcessor::StripTildes("~A~B~"), "AB");
    // A value written by hand without the wrapping loses its tildes and the
    // blanks that the store trims.
    EXPECT_EQ(File_PostProcessor::UnwrapText("G~1"), "G1");
    auto* pp = new PostProcessor();
    File_PostProcessor read(Put("hand.ppr", "[Korvantix PostProcessor]\nVersion = 5.0\n[Movement]\nStartCommand =   G1 X  \n"), pp);
    ASSERT_EQ(read.Read(nullptr), kx::ToolFile_Read);
    // The blank inside the text stays; just those at the ends are gone, as no tildes protected
    // them.
    EXPECT_EQ(pp->GetMovementStartCommand(), "G1 X");
}

// Reads lists of character codes into an array of four that starts as 13, 10, 0, 0, the value used
// when the key is missing. Places the file does not fill keep their starting value.
TEST_F(ToolFileTest, NewLineValuesTakeOnlyWhatTheFileGives)
{
    struct Case {
        const char* value;
        std::array<std::int32_t, 4> expected;
    };
    // "10" replaces the first place, and the second keeps its 10. A 0 is taken in the second place
    // ("10,0") but leaves the 13 in the first ("0,10"). A fifth number is ignored, empty fields
    // are skipped without using up a place, and a text that is no number reads as 0.
    const Case cases[] = {
        {"10", {10, 10, 0, 0}},          {"10,0", {10, 0, 0, 0}},       {"0,10", {13, 10, 0, 0}},
        {"10,13,0,0,99", {10, 13, 0, 0}}, {",,10,,13", {10, 13, 0, 0}}, {" 13 ,x", {13, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto* pp = new PostProcessor();
        File_PostProcessor file(
            Put("nl.ppr", std::string("[Korvantix PostProcessor]\nVersion = 5.0\n[General]\nNewLineValues = ") + c.value + "\n"), pp);
        ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);
        EXPECT_EQ(pp->GetNewLineValues(), c.expected);
    }
}

// Covers keys that are present but empty, numbered lists with a gap, and values without tildes, in
// a file with CR LF line ends.
TEST_F(ToolFileTest, PostProcessorReadRulesForListsAndEmptyValues)
{
    auto* pp = new PostProcessor();
    File_PostProcessor file(Put("lists.ppr", Crlf("[Korvantix PostProcessor]\nVersion = 2.5\n[General]\nOutputFileExtension =\n"
                                                  "DecimalCharacter =\n[StartEnd]\nStartCommand0 = ~G90~\n"
                                                  "StartCommand2 = ~never read~\nEndCommand0 = M30\n")),
                            pp);
    ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);
    EXPECT_EQ(pp->GetOutputFileExtension(), "*"); // empty, not "MIL"
    // An empty decimal character falls back to the point, as a number could not be written without
    // one.
    EXPECT_EQ(pp->GetDecimalCharacter(), '.');
    // The numbering stops at the first gap: StartCommand1 is missing, so StartCommand2 is not
    // looked at.
    ASSERT_EQ(pp->GetNumberOfStartCommands(), 1);
    EXPECT_EQ(pp->GetStartCommand(0), "G90");
    ASSERT_EQ(pp->GetNumberOfEndCommands(), 1);
    EXPECT_EQ(pp->GetEndCommand(0), "M30");
}

// Follows an old file through reading, converting, saving and reading again. The old form has
// separators between the axis words; the present one has an end text for each axis.
TEST_F(ToolFileTest, OldPostProcessorMovesSeparatorsAndIsRewrittenInThePresentForm)
{
    // A copy, because the file is rewritten in the course of the test.
    const std::string path = Put("old.ppr", ReadFileBytes(DataFile("tools/postprocessor_old.ppr")));
    auto* pp = new PostProcessor();
    File_PostProcessor file(path, pp);
    ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);

    EXPECT_EQ(pp->GetName(), "Old control");
    // Order 3 is Y Z X: the separators end the Y and the Z word.
    EXPECT_EQ(pp->GetXValueEndCommand(), " ");
    EXPECT_EQ(pp->GetYValueEndCommand(), "/");
    EXPECT_EQ(pp->GetZValueEndCommand(), ";");
    // Set although the read succeeded: the converted settings no longer match the file, and the
    // mark makes sure that they get saved.
    EXPECT_TRUE(pp->IsModified());
    // A takes the X settings just read.
    EXPECT_EQ(pp->GetNumberOfAPositions(), 9);
    EXPECT_EQ(pp->GetNumberOfADecimals(), 3);
    EXPECT_EQ(pp->GetAFactor(), 2.5);
    // Flags with their two reading rules.
    EXPECT_FALSE(pp->GetFeedrateToBeUsed());
    EXPECT_TRUE(pp->GetLineNumberingToBeUsed());
    // Missing keys give the file's defaults, not those of a new postprocessor.
    EXPECT_EQ(pp->GetRapidMovementMethod(), 0);
    EXPECT_FALSE(pp->GetFeedrateWriteOnlyIfChanged());
    EXPECT_EQ(pp->GetFeedratePlacement(), 0);
    EXPECT_EQ(pp->GetSpindlespeedPlacement(), 0);
    EXPECT_EQ(pp->GetToolChangeMethod(), 1);
    // Carriage return and line feed, the default when the key is missing.
    EXPECT_EQ(pp->GetNewLineValues(), (std::array<std::int32_t, 4>{13, 10, 0, 0}));
    ASSERT_EQ(pp->GetNumberOfStartCommands(), 1);
    EXPECT_EQ(pp->GetStartCommand(0), "%");

    ASSERT_TRUE(file.Write(nullptr));
    const std::string saved = ReadFileBytes(path);
    // The old keys must be gone, or the next read would apply the separators to end texts that
    // already contain them.
    EXPECT_EQ(saved.find("Separator"), std::string::npos);
    EXPECT_NE(saved.find("YValueEndCommand = ~/~\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Version = 5.0\r\n"), std::string::npos);

    auto* again = new PostProcessor();
    File_PostProcessor reread(path, again);
    ASSERT_EQ(reread.Read(nullptr), kx::ToolFile_Read);
    // The saved file needs no conversion, so this time the mark stays clear.
    EXPECT_FALSE(again->IsModified());
    // Shows that converting and saving lost nothing: the second object comes from the new form
    // alone.
    ExpectSamePostProcessor(*pp, *again);
}

} // namespace

// ---------------------------------------------------------------- values a file cannot keep

namespace {

// One file of each kind holds a number too large for a double. Reading must refuse the whole file
// and name the key, and not store an infinite value.
TEST_F(ToolFileTest, ValuesBeyondTheDoubleRangeMakeTheFileUnreadable)
{
    const struct {
        const char* fixture;
        const char* key;
    } cases[] = {
        {"cutter_infinite.ctr", "Diameter"},
        {"machine_infinite.mch", "MaximumFeedrate"},
        {"postprocessor_infinite.ppr", "XFactor"},
    };
    for (const auto& c : cases) {
        const std::string name = c.fixture;
        const std::string path = Put(name, Golden(name));
        std::unique_ptr<kx::File_ToolBase> file;
        // The extension picks the file class, so a further case needs only a line in the table, as
        // long as its name ends in one of the three extensions.
        if (name.ends_with(".ctr"))
            file = std::make_unique<File_Cutter>(path, new Cutter(), kEnglish);
        else if (name.ends_with(".mch"))
            file = std::make_unique<File_MillingMachine>(path, new MillingMachine(), NoPostProcessors());
        else
            file = std::make_unique<File_PostProcessor>(path, new PostProcessor());
        file->GetTool()->SetName("Before");
        EXPECT_EQ(file->Read(nullptr), kx::ToolFile_Unreadable) << name;
        EXPECT_NE(file->GetReadError().find(c.key), std::string::npos) << file->GetReadError();
        // The name in the file was not applied either; the refusal covers the whole file.
        EXPECT_EQ(file->GetTool()->GetName(), "Before") << name;
    }
}

// Uses no fixture, because ToolFileTest fails when a message was shown, and this test shows one on
// purpose.
TEST(ToolFileWrite, NoNumberThatIsNotFiniteIsWritten)
{
    kxtest::ScriptedUserInterface ui;
    kxtest::TempDir dir;
    const std::string golden = ReadFileBytes(DataFile("tools/cutter_written.ctr"));
    const std::string path = (dir / "kept.ctr").string();
    // Starts from a valid file, so there is earlier content that a refused save could damage.
    WriteFileBytes(path, golden);
    auto* cutter = new Cutter();
    File_Cutter file(path, cutter, kEnglish);
    ASSERT_EQ(file.Read(nullptr), kx::ToolFile_Read);
    // Changes the diameter alone; the other values are passed back as they are, so the error can
    // only be about Diameter.
    cutter->SetShape(cutter->GetType(), std::numeric_limits<double>::infinity(), cutter->GetTipDiameter(),
                     cutter->GetAngle());
    EXPECT_FALSE(file.Write(nullptr));
    EXPECT_TRUE(cutter->IsModified());
    EXPECT_EQ(ReadFileBytes(path), golden); // the file is as it was

    // Write itself shows nothing: it keeps the reason, and this call shows it. That is why exactly
    // one message is expected below.
    file.ShowWriteError();
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(path), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("Diameter"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("not a finite number"), std::string::npos) << shown[0].text;

    // With a finite diameter the same object saves again; the earlier refusal does not stick.
    cutter->SetShape(cutter->GetType(), 6.0, cutter->GetTipDiameter(), cutter->GetAngle());
    EXPECT_TRUE(file.Write(nullptr));
}

} // namespace
