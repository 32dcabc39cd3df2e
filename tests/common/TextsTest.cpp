/*
 * Checks the text lookup, the parser of its string tables and the printf-like formatter. A lookup
 * takes the installed language module first and falls back to the built-in table, and an id found
 * in neither gives an empty text. Lookups return references into a small ring of slots kept per
 * thread, so a text lasts only for a limited number of further calls. The installed module is
 * state shared by the whole process, so a test that installs one has to remove it again.
 */
#include "common/Texts.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "common/StringTable.h"
#include "support/CommaDecimalLocale.h"
#include "support/TempDir.h"

namespace kx {
namespace {

using kxtest::WriteFileBytes;

constexpr unsigned kError = 288;   // "Error"
constexpr unsigned kWarning = 275; // "Warning"
constexpr unsigned kNowhere = 4000000000u;

// Installs a language module made from the given string table for the test.
class LanguageModuleFixture : public ::testing::Test {
protected:
    // Without this the module would stay installed for the tests that run later, and those
    // expecting the built-in "Error" would read its text instead.
    void TearDown() override { SetLanguageModule(nullptr); }

    // The table has to parse: a refused one is reported with the loader's message, but the test
    // goes on with a null module. Loading takes the folder that holds "strings", not the file
    // itself.
    std::shared_ptr<const LanguageModule> Install(const std::string& table)
    {
        std::filesystem::create_directories(dir.path() / "strings");
        WriteFileBytes(dir.path() / "strings" / "common.txt", table);
        std::string error;
        auto module = LanguageModule::Load(dir.path(), error);
        EXPECT_TRUE(module) << error;
        SetLanguageModule(module);
        return module;
    }

    kxtest::TempDir dir;
};

TEST(LoadStr, TheThirteenthCallReusesTheFirstSlot)
{
    // Kept as a reference on purpose: the test watches the slot's address and its changing
    // content, which a copy would hide.
    const std::string& first = LoadStr(kError);
    EXPECT_EQ(first, "Error");
    // Twelve slots: index 0 is the call above, and the loop makes calls 2 to 12, none of which may
    // land on the first slot.
    const std::string* slots[12] = {&first};
    for (int i = 1; i < 12; ++i) {
        slots[i] = &LoadStr(kWarning);
        EXPECT_NE(slots[i], &first);
    }
    EXPECT_EQ(first, "Error"); // intact through eleven further calls
    const std::string& thirteenth = LoadStr(kWarning);
    EXPECT_EQ(&thirteenth, &first);
    // The old reference is still valid but now reads the text of the thirteenth call, so a caller
    // that needs a text for longer has to copy it.
    EXPECT_EQ(first, "Warning");
}

TEST(LoadStr, AnIdFoundNowhereIsEmpty)
{
    EXPECT_EQ(LoadStr(kNowhere), "");
    EXPECT_EQ(LoadStr(0), "");
}

TEST(LoadStr, TextsOfOneThreadSurviveTheCallsOfAnother)
{
    // Each thread checks its own texts while the other keeps calling.
    auto run = [](unsigned id, const char* expected, bool& ok) {
        ok = true;
        // Stops at the first wrong text, so that a later good round cannot set ok back to true.
        for (int i = 0; i < 20000 && ok; ++i) {
            const std::string& text = LoadStr(id);
            // With the call above this makes four calls a round, well within the twelve slots, so
            // only calls of the other thread could overwrite the text.
            for (int k = 0; k < 3; ++k)
                LoadStr(id);
            ok = text == expected;
        }
    };
    bool okA = false, okB = false;
    // std::thread copies its arguments, so std::ref is needed for the result to reach okA. The
    // flags are read only after both joins.
    std::thread a(run, kError, "Error", std::ref(okA));
    std::thread b(run, kWarning, "Warning", std::ref(okB));
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

TEST_F(LanguageModuleFixture, TheModuleComesFirstAndTheBuiltInTextFillsItsGaps)
{
    // Three cases in one table: 288 is translated, 275 is present but empty, and 900001 exists
    // only in the module.
    auto module = Install("288\tFehler\n275\t\n# comment\n900001\tNur hier\n");
    EXPECT_EQ(CurrentLanguageModule()->Folder(), dir.path());
    EXPECT_EQ(LoadStr(kError), "Fehler");
    EXPECT_EQ(LoadStr(kWarning), "Warning"); // empty in the module
    EXPECT_EQ(LoadStr(141), "Problem accessing the file\n\n%s\n\n%s"); // missing in the module
    EXPECT_EQ(LoadStr(900001), "Nur hier");
    EXPECT_EQ(LoadStr(kNowhere), "");
    // Removing the module takes effect at once: the same id gives the built-in text again.
    SetLanguageModule(nullptr);
    EXPECT_EQ(LoadStr(kError), "Error");
}

TEST_F(LanguageModuleFixture, ABrokenModuleIsRefusedWithFileAndLine)
{
    std::filesystem::create_directories(dir.path() / "strings");
    // The second line has a blank where the tab should be, which is enough to refuse the whole
    // module.
    WriteFileBytes(dir.path() / "strings" / "a.txt", "1\tone\n2 two\n");
    std::string error;
    EXPECT_FALSE(LanguageModule::Load(dir.path(), error));
    EXPECT_NE(error.find("a.txt:2:"), std::string::npos) << error;

    EXPECT_FALSE(LanguageModule::Load(dir.path() / "missing", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(StringTable, ParsesTheTableFormat)
{
    std::vector<StringTableEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseStringTable("\xEF\xBB\xBF# heading\r\n\r\n7\tTab\\there\\nand \\\\ \\\"q\\\"\r\n"
                                 "8\t\n9\t  blanks kept  \n7\tTab\\there\\nand \\\\ \\\"q\\\"\n",
                                 "t.txt", entries, error))
        << error;
    ASSERT_EQ(entries.size(), 3u); // the identical repeat of 7 is one text
    EXPECT_EQ(entries[0].text, "Tab\there\nand \\ \"q\"");
    EXPECT_EQ(entries[1].text, "");
    EXPECT_EQ(entries[2].text, "  blanks kept  ");
    EXPECT_EQ(entries[2].line, 5u);
}

TEST(StringTable, KeepsEscapedCarriageReturnsOfTextsWrittenToFiles)
{
    std::vector<StringTableEntry> entries;
    std::string error;
    // The escaped \r\n belongs to the text and stays, while the real CRLF after it only ends the
    // line and is dropped.
    ASSERT_TRUE(ParseStringTable("1\tline\\r\\nnext\\r\\n\r\n", "t.txt", entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "line\r\nnext\r\n");
}

TEST(StringTable, RejectsMalformedLinesAndConflictingIds)
{
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"12 no tab\n", "t.txt:1: expected"},
        {"\tno id\n", "t.txt:1: expected"},
        {"x1\ttext\n", "t.txt:1: expected"},
        {"1\tok\n99999999999\ttoo large\n", "t.txt:2: id 99999999999 is too large"},
        {"1\tbad \\q escape\n", "t.txt:1: unknown escape \\q"},
        {"1\tends in \\\n", "t.txt:1: the text ends with a lone backslash"},
        {"5\tone\n\n5\ttwo\n", "t.txt:3: id 5 already has another text at t.txt:1"},
    };
    for (const auto& c : cases) {
        std::vector<StringTableEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseStringTable(c.content, "t.txt", entries, error)) << c.content;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(StringTable, TheBuiltInTableIsSortedAndFindsEveryId)
{
    // With an empty table the loops below would check nothing and still pass.
    ASSERT_GT(kBuiltinStringCount, 0u);
    // Strictly less, so a repeated id fails as well as a wrong order.
    for (std::size_t i = 1; i < kBuiltinStringCount; ++i)
        EXPECT_LT(kBuiltinStrings[i - 1].id, kBuiltinStrings[i].id);
    // Compares addresses: the lookup has to return the table's own entry, not one with an equal
    // id.
    for (std::size_t i = 0; i < kBuiltinStringCount; ++i)
        EXPECT_EQ(FindBuiltinString(kBuiltinStrings[i].id), &kBuiltinStrings[i]);
    EXPECT_EQ(FindBuiltinString(kNowhere), nullptr);
}

TEST(FormatText, FillsConversionsWithTypedArguments)
{
    struct Case {
        // Holds the string itself, because a pointer into FormatText's temporary result would
        // dangle once the table is built.
        std::string got;
        const char* expected;
    };
    // Expected values worth knowing: 1.005 is stored slightly below that number and prints as
    // 1.00, and 2.5 rounds to the even 2. A missing argument leaves nothing, a text given to %d is
    // printed as text, and an unknown conversion stays as written.
    const Case cases[] = {
        {FormatText("Problem '%s' and '%s'", {"a", std::string("b")}), "Problem 'a' and 'b'"},
        {FormatText("%d|%5d|%-4d|%05d|%+d|%u", {42, 7, 3, -12, 5, 9u}), "42|    7|3   |-0012|+5|9"},
        {FormatText("%x %X %#x %ld %lld", {255, 255, 255, 7L, 8LL}), "ff FF 0xff 7 8"},
        {FormatText("%.2f|%f|%8.3f|%.0f|%e|%g", {1.005, 0.5, -3.14159, 2.5, 1234.5, 0.0001}),
         "1.00|0.500000|  -3.142|2|1.234500e+03|0.0001"},
        {FormatText("%.4f", {1}), "1.0000"},
        {FormatText("100%% done, %c", {'x'}), "100% done, x"},
        {FormatText("%s and %s", {"only one"}), "only one and "},
        {FormatText("%d and %s", {"text", 3}), "text and 3"},
        {FormatText("%n %q", {5}), "%n %q"},
        {FormatText("%.3s|%-5s|%5s", {"abcdef", "ab", "cd"}), "abc|ab   |   cd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FormatText, NumbersIgnoreTheProcessLocale)
{
    // Has to live until the text is formatted. Formatting that follows such a locale would give
    // "1,50 0,25".
    const kxtest::CommaDecimalLocale comma;
    ASSERT_TRUE(comma.Active()) << "the locale de_DE.UTF-8 is missing, so this test proves nothing";
    const std::string text = FormatText("%.2f %g", {1.5, 0.25});
    EXPECT_EQ(text, "1.50 0.25");
}

} // namespace
} // namespace kx
