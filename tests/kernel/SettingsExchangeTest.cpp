// The settings import and export behind the Import / Export dialog: the
// check of a chosen file, the export of the kernel's key and its import on
// the running kernel, and every way an import stops.
#include "ProjectObjectFixture.h"

#include <deque>

#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "dialogs/project/SettingsExchange.h"
#include "model/Preferences.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using kxtest::ProjectObject;

// The windows around the dialog: file choices from a script (an empty one
// is Cancel), the main window's answer to a new project, and what was asked.
struct Windows : ISettingsExchangeWindows {
    // Notes the call, then hands out the next scripted path. An empty entry is not taken off the
    // queue, so it goes on answering Cancel, and path is left untouched. A path is used up once
    // given, which is why a test fills the queue again before its next call.
    bool ChooseFile(bool save, std::string& path) override
    {
        calls.push_back(save ? "save" : "open");
        if (files.empty() || files.front().empty())
            return false;
        path = files.front();
        files.pop_front();
        return true;
    }
    // Creates no project; it notes that it was asked and gives the scripted answer, false standing
    // for a user who keeps the open one.
    bool StartNewProject() override
    {
        calls.push_back("new");
        return newProject;
    }
    void RefillMainWindow() override { calls.push_back("refill"); }

    std::deque<std::string> files;
    bool newProject = true;
    // One list for the three kinds of call, so a test can check their order as well as their
    // number.
    std::vector<std::string> calls;
};

// Little-endian UTF-16 with its byte order mark, without a terminator. A zero follows each byte,
// which is right for ASCII text only: "Ab" becomes FF FE 41 00 62 00.
std::string Utf16(const std::string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(CheckRegistryFile, TellsThisVersionAnotherVersionAndNeither)
{
    kxtest::TempDir dir;
    const std::string key = kSettingsRegistryKey;
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n[";
    struct Case {
        const char* name;
        std::string bytes;
        // 0 for a file of this version's key, 1 for another version's, 2 for neither.
        int expected;
    };
    // The limit worked out: the mark, 74 fillers, the line break and the bracket make 78
    // characters, and the key's 48 end at 126, inside 127. With 88 fillers they end at 140. The
    // differently spelled key gives 2, so case counts. The zero is added as a char because a
    // string literal would end at it.
    const std::vector<Case> cases = {
        {"this version in UTF-16", Utf16(header + key + "]\r\n"), 0},
        {"this version in UTF-8", "REGEDIT4\n\n[" + key + "\\Settings]\n", 0},
        {"another version", Utf16(header + "HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 4.5]\r\n"), 1},
        {"another spelling", Utf16(header + "HKEY_CURRENT_USER\\Software\\Morvelle\\KXKERNEL 5.0]\r\n"), 2},
        {"a text without the key", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n", 2},
        {"an empty file", "", 2},
        // 127 characters with the mark: the key starting at character 90
        // ends past them.
        {"the key past character 127", Utf16(std::string(88, ';') + "\r\n[" + key + "]\r\n"), 2},
        {"the key just within", Utf16(std::string(74, ';') + "\r\n[" + key + "]\r\n"), 0},
        {"a zero before the key", std::string("REGEDIT4\n") + '\0' + "[" + key + "]\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / "check.reg";
        kxtest::WriteFileBytes(file, c.bytes);
        EXPECT_EQ(CheckRegistryFile(file.string()), c.expected);
    }
    // What cannot be read as a file gets the same answer as a file of something else, so a caller
    // needs no separate error path.
    EXPECT_EQ(CheckRegistryFile((dir.path() / "missing.reg").string()), 2);
    EXPECT_EQ(CheckRegistryFile(dir.path().string()), 2) << "a folder";
    EXPECT_EQ(CheckRegistryFile(kxtest::DataFile("platform/exchange/small_key.reg").string()), 0);
}

class SettingsExchange : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        ASSERT_TRUE(CallBool(29));
        // Counted after the new project is made, so that Said leaves out what was shown up to
        // here.
        started_ = ui.shown().size();
    }
    std::string File(const std::string& name) { return (folders.dir / name).string(); }
    // The list grows through a test: messages of an earlier step keep their places, so a second
    // step's first message is at index 1 if the first step gave one.
    std::vector<std::string> Said()
    {
        std::vector<std::string> texts;
        for (std::size_t i = started_; i < ui.shown().size(); ++i)
            texts.push_back(ui.shown()[i].text);
        return texts;
    }
    Preferences& Prefs() { return *ThePreferences(); }
    // The messages of the kernel's start (tools it generated) come first.
    std::size_t started_ = 0;
};

TEST_F(SettingsExchange, ExportThenImportBringsBackWhatWasInEffect)
{
    // Unsaved preferences go into the file: the export stores them first.
    Prefs().SetUnit(true);
    // Makes sure the unit is changed in memory and not yet stored; otherwise the round trip would
    // not show that the export saves first.
    ASSERT_TRUE(Prefs().IsModified());
    // A neighbour under the same parent key but outside the kernel's own, to see that neither
    // export nor import reaches it.
    RegKey other;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Morvelle\\Other", other), RegError::Ok);
    RegSetDword(other, "Keep", 7);

    Windows windows;
    const std::string file = File("settings.reg");
    windows.files = {file};
    ASSERT_TRUE(ExportSettings(windows, Prefs(), &TheDefaultProject));
    EXPECT_EQ(windows.calls, std::vector<std::string>{"save"});
    EXPECT_EQ(Said(), std::vector<std::string>{FormatText(LoadStr(129), {file})});
    EXPECT_EQ(ui.shown().back().caption, "Information");
    EXPECT_EQ(CheckRegistryFile(file), 0);

    // Another computer: other settings, in the store and in memory.
    Prefs().SetUnit(false);
    // Stores the opposite unit too, so the import has to change both the store and the preferences
    // in memory.
    Prefs().Save();
    // Written after the export, so the file cannot hold it; the import must not let it survive.
    KernelProfile().WriteString("Part0", "Machine", "elsewhere");
    // 8 against the 7 at export time: finding 7 later would mean that the file had carried this
    // key along.
    RegSetDword(other, "Keep", 8);

    windows.calls.clear();
    windows.files = {file};
    // Queued before the call, because the question is asked inside it.
    ui.answer(kButtonYes);
    ASSERT_TRUE(ImportSettings(windows, Prefs(), &TheDefaultProject));
    // The project is given up after the file is chosen, and the main window is refilled last, when
    // the new settings are in place.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"open", "new", "refill"}));
    // The export's message is still at index 0, so the question is at 1 and the report of success
    // at 2.
    ASSERT_EQ(Said().size(), 3u);
    EXPECT_EQ(Said()[1], LoadStr(126));
    EXPECT_EQ(ui.shown()[started_ + 1].style & kMsgDefaultMask, unsigned(kMsgDefaultButton2)) << "No is the default";
    EXPECT_EQ(Said()[2], FormatText(LoadStr(127), {file}));
    EXPECT_TRUE(Prefs().IsInch()) << "the preferences in memory follow the file";
    // The fallback of -1 tells a missing value from a stored 0.
    EXPECT_EQ(KernelProfile().GetInt("Preferences General", "Unit", -1), 1);
    EXPECT_NE(KernelProfile().GetString("Part0", "Machine", ""), "elsewhere");
    std::uint32_t keep = 0;
    EXPECT_EQ(RegQueryDword(other, "Keep", keep), RegError::Ok);
    EXPECT_EQ(keep, 8u) << "a key outside the kernel's is left alone";
}

TEST_F(SettingsExchange, AnImportStopsWithoutChangingAnything)
{
    const std::string key = kSettingsRegistryKey;
    const std::string good = File("good.reg");
    // Sets the unit to 1 while the test starts from 0, so any of it that was applied would be
    // noticed.
    kxtest::WriteFileBytes(good, Utf16("Windows Registry Editor Version 5.00\r\n\r\n[" + key +
                                       "\\Preferences General]\r\n\"Unit\"=dword:00000001\r\n"));
    const std::string older = File("older.reg");
    kxtest::WriteFileBytes(older, Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 4.5]\r\n"));
    const std::string text = File("text.reg");
    kxtest::WriteFileBytes(text, "just some text\n");
    const std::string outside = File("outside.reg");
    kxtest::WriteFileBytes(outside, Utf16("Windows Registry Editor Version 5.00\r\n\r\n[" + key +
                                          "\\Preferences General]\r\n\"Unit\"=dword:00000001\r\n\r\n"
                                          "[HKEY_CURRENT_USER\\Software\\Classes\\.kxj]\r\n@=\"taken\"\r\n"));
    const std::string broken = File("broken.reg");
    kxtest::WriteFileBytes(broken, Utf16("Windows Registry Editor Version 5.00\r\n\r\n[" + key +
                                         "\\Preferences General]\r\n\"Unit\"=dword:1\r\nnot a value\r\n"));
    // A good export, grown far past what settings take: refused unread.
    const std::string huge = File("huge.reg");
    std::string hugeBytes = "REGEDIT4\n\n[" + key + "\\Preferences General]\n\"Unit\"=dword:00000001\n";
    // Stops just past 5 MB, above the 4 MB limit. The key is at the start, so the first check
    // passes and the question is still asked; the refusal comes after it.
    while (hugeBytes.size() <= (5u << 20))
        hugeBytes += "; nothing but a comment line\n";
    kxtest::WriteFileBytes(huge, hugeBytes);

    struct Case {
        const char* name;
        bool newProject;
        std::string file; // empty: Cancel
        int answer;       // to the question, 0 when it is not asked
        std::vector<std::string> calls;
        std::vector<std::string> said;
    };
    // The expected lists show how far an import gets: choice of file, check of its key, question,
    // reading, new project. A stop at one step leaves no trace of the later ones, and no case
    // reaches the refill.
    const std::vector<Case> cases = {
        // The open project is given up last, only for an import that will
        // happen: none of the refusals before it asks for a new project.
        {"a project with unsaved changes kept", false, good, kButtonYes, {"open", "new"}, {LoadStr(126)}},
        {"the file dialog cancelled", true, "", 0, {"open"}, {}},
        {"a file of another version", true, older, 0, {"open"}, {LoadStr(517)}},
        {"a text file", true, text, 0, {"open"}, {LoadStr(128)}},
        {"a file that cannot be read", true, File("missing.reg"), 0, {"open"}, {LoadStr(128)}},
        {"the question answered No", true, good, kButtonNo, {"open"}, {LoadStr(126)}},
        {"a key outside the kernel's", true, outside, kButtonYes, {"open"},
         {LoadStr(126), FormatText(LoadStr(31931),
                                   {outside, "line 6: the key \"HKEY_CURRENT_USER\\Software\\Classes\\.kxj\" lies "
                                             "outside HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0"})}},
        {"a line that does not parse", true, broken, kButtonYes, {"open"},
         {LoadStr(126), FormatText(LoadStr(31931), {broken, "line 5: unrecognised line"})}},
        {"a file of megabytes", true, huge, kButtonYes, {"open"},
         {LoadStr(126), FormatText(LoadStr(31931), {huge, "the file is " + std::to_string(hugeBytes.size()) +
                                                              " bytes long, more than a settings file can be "
                                                              "(at most 4 MB)"})}},
    };
    Prefs().SetUnit(false);
    Prefs().Save();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up over the cases, so each one is compared from its own starting count.
        const std::size_t before = ui.shown().size();
        Windows windows;
        windows.newProject = c.newProject;
        windows.files = {c.file};
        // Queued only where a question is expected, so that no unused answer is left for the next
        // case.
        if (c.answer)
            ui.answer(c.answer);
        EXPECT_FALSE(ImportSettings(windows, Prefs(), &TheDefaultProject));
        EXPECT_EQ(windows.calls, c.calls);
        std::vector<std::string> said;
        for (std::size_t i = before; i < ui.shown().size(); ++i)
            said.push_back(ui.shown()[i].text);
        EXPECT_EQ(said, c.said);
        EXPECT_FALSE(Prefs().IsInch());
        EXPECT_EQ(KernelProfile().GetInt("Preferences General", "Unit", -1), 0);
        // This key is absent from the start, so NotFound shows that the file with the foreign key
        // did not create it.
        RegKey taken;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Classes", taken), RegError::NotFound);
    }
}

TEST_F(SettingsExchange, AFailedExportSaysWhereAndWhyAndLeavesNoFile)
{
    Windows windows;
    // The parent folder does not exist, so the file cannot be created; the message must give the
    // path and the system's reason.
    const std::string file = File("no such folder/settings.reg");
    windows.files = {file};
    EXPECT_FALSE(ExportSettings(windows, Prefs(), &TheDefaultProject));
    ASSERT_EQ(Said().size(), 1u);
    EXPECT_EQ(Said()[0], FormatText(LoadStr(31930), {file, "No such file or directory"}));
    // The export must not make the missing folder to get its file written.
    EXPECT_FALSE(std::filesystem::exists(folders.dir / "no such folder"));

    // Cancel in the file dialog: nothing is stored or said.
    windows.files = {""};
    EXPECT_FALSE(ExportSettings(windows, Prefs(), &TheDefaultProject));
    // Still the one message of the failed export: cancelling added none.
    EXPECT_EQ(Said().size(), 1u);
}

} // namespace
