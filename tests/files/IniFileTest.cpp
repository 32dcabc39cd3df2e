/*
 * Checks that an INI store gives back what was put into it, through files, strings and its
 * setters, and that the text it writes is exact to the byte. Most cases fill a store, write it
 * with Save or ToString, and read the result into a second store to compare. A text that could not
 * be read back unchanged is refused by the setter. That refusal stays in the store and makes Save
 * fail until Clear. Saves are also checked for what they leave in the folder. Two tests change
 * process-wide state, the locale in one and the file-size limit with its signal handler in the
 * other.
 */
#include "files/CIniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <limits>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "support/CommaDecimalLocale.h"
#include "support/TempDir.h"

namespace kx {
namespace {

using kxtest::DataFile;
using kxtest::ReadFileBytes;
using kxtest::TempDir;
using kxtest::WriteFileBytes;

// ToString appends to its argument, so the text has to start empty to hold this store alone.
std::string Text(const CIniFile& ini)
{
    std::string text;
    ini.ToString(text);
    return text;
}

// Each file under tests/data/ini is read and written back; the result must be
// its .expected.ini byte for byte, and writing that again must not change it.
TEST(IniFile, GoldenFilesReadAndWriteBack)
{
    const char* cases[] = {"case_merge", "comments_and_order", "trimming_and_equals", "empty_sections",
                           "cr_cr_lf",   "quotes"};
    TempDir dir;
    for (const char* name : cases) {
        const auto input = DataFile(std::string("ini/") + name + ".ini");
        const std::string expected = ReadFileBytes(DataFile(std::string("ini/") + name + ".expected.ini"));
        // An empty golden text would let a store that writes nothing pass the comparisons below.
        ASSERT_FALSE(expected.empty()) << name;

        CIniFile ini;
        ASSERT_TRUE(ini.Load(input.string())) << name;
        // The output goes to the temporary folder, so the golden input is never overwritten.
        const auto output = dir / (std::string(name) + ".ini");
        ASSERT_TRUE(ini.Save(output.string())) << name;
        EXPECT_EQ(ReadFileBytes(output), expected) << name;

        CIniFile fromString;
        // The same bytes taken from memory must give the same text as the file did.
        fromString.FromString(ReadFileBytes(input));
        EXPECT_EQ(Text(fromString), expected) << name << " through a string";

        CIniFile again;
        ASSERT_TRUE(again.Load(output.string()));
        EXPECT_EQ(Text(again), expected) << name << " written twice";
        // The first write has already merged the sections, so the written file holds each name
        // once.
        EXPECT_EQ(again.GetRepeatedSection(), "") << name << " written";
    }
}

// The store merges a section that stands twice, and says which one it was,
// for a reader that must not take the merge; the next read forgets it.
TEST(IniFile, ASectionStandingTwiceIsMergedAndNamed)
{
    // The repeated name is expected in the spelling reported by the store, and as an empty string
    // where no section stands twice.
    const struct {
        const char* file;
        const char* repeated;
    } cases[] = {{"case_merge", "TOOL"}, {"comments_and_order", "zeta"}, {"quotes", ""}};
    for (const auto& c : cases) {
        CIniFile ini;
        ASSERT_TRUE(ini.Load(DataFile(std::string("ini/") + c.file + ".ini").string())) << c.file;
        EXPECT_EQ(ini.GetRepeatedSection(), c.repeated) << c.file;
    }
    CIniFile ini;
    // [a] repeats [A] because section names ignore case, even with [B] between them. The name
    // reported is the spelling of the second header, and the later x = 2 replaces x = 1.
    ini.FromString("[A]\nx = 1\n[B]\n[a]\nx = 2\n");
    EXPECT_EQ(ini.GetRepeatedSection(), "a");
    EXPECT_EQ(ini.GetString("A", "x", ""), "2");
    ini.FromString("[A]\nx = 1\n");
    EXPECT_EQ(ini.GetRepeatedSection(), "");
}

TEST(IniFile, EveryLineEndEndsALineSoWhatIsReadCanBeWritten)
{
    // A lone CR (old Mac files) must not end up inside a value, where the
    // writer refuses it and a tool file read fine could never be saved again.
    // A zero character ends the line's text the same way.
    using namespace std::string_literals;
    // The s suffix keeps the whole literal, including its zero characters. A plain C string would
    // end at the first one, and the text behind it would never reach the reader.
    for (const std::string& text : {"[S]\nk = 1\nv = a\n"s, "[S]\r\nk = 1\r\nv = a\r\n"s, "[S]\rk = 1\rv = a\r"s,
                                    "[S]\r\nk = 1\rv = a\n"s, "[S]\nk = 1\nv = a\0 = junk\n"s,
                                    "[S]\nk = 1\0\nv = a\0\0\n"s}) {
        SCOPED_TRACE(text);
        CIniFile ini;
        ini.FromString(text);
        // One of the texts has a zero character right behind the 1, which must not spoil the
        // number.
        EXPECT_EQ(ini.GetInt("S", "k", 0), 1);
        EXPECT_EQ(ini.GetString("S", "v", ""), "a");
        std::string written;
        ini.ToString(written);
        // A stray CR or zero character left in a value would be refused, so an empty refusal shows
        // that none got in.
        EXPECT_TRUE(ini.GetRefusal().empty());
        CIniFile back;
        back.FromString(written);
        EXPECT_EQ(back.GetString("S", "v", ""), "a");
        // What was read can be set again: a project read from the store is
        // saved through the setters.
        back.SetString("S", "v", back.GetString("S", "v", ""));
        EXPECT_TRUE(back.GetRefusal().empty());
    }
}

TEST(IniFile, LookupIgnoresCaseAndKeepsTheFirstSpelling)
{
    CIniFile ini;
    // This first call fixes the spellings "General" and "Name". The later calls with other
    // capitals find the same entries and change only the values.
    ini.SetString("General", "Name", "first");
    ini.AddComment("general", "a comment");
    ini.SetInt("GENERAL", "Count", 3);
    // The same key name in another section is an entry of its own and leaves General untouched.
    ini.SetString("Tools", "name", "tool");
    ini.SetString("general", "NAME", "second");

    EXPECT_EQ(ini.GetString("gEnErAl", "nAmE", "-"), "second");
    EXPECT_EQ(ini.GetInt("general", "COUNT", -1), 3);
    EXPECT_TRUE(ini.HasSection("TOOLS"));
    // A name has to match in full; the beginning of "Tools" is not enough.
    EXPECT_FALSE(ini.HasSection("Tool"));
    ASSERT_NE(ini.FindSection("tools", false), nullptr);
    EXPECT_EQ(ini.FindSection("tools", false)->name, "Tools");
    // The comment was added after Name but stands directly below the section header. A blank line
    // separates the sections, and none follows the last one.
    EXPECT_EQ(Text(ini), "[General]\r\n;a comment\r\nName = second\r\nCount = 3\r\n\r\n[Tools]\r\nname = tool\r\n");
}

TEST(IniFile, ReadsNumbersAsTheCConversionsDo)
{
    CIniFile ini;
    ini.FromString("[S]\n"
                   "int=42\n"
                   "signed = -17\n"
                   "trailing=12abc\n"
                   "word=abc\n"
                   "real=3.7\n"
                   "empty=\n"
                   "comma=2,75\n"
                   "exponent=1.5e3\n"
                   "huge=99999999999999\n"
                   "plus=+8\n");
    // Reading stops at the first character that does not fit. As an integer 1.5e3 gives 1, as a
    // double 1500, and "2,75" gives 2 both ways. The huge value is held at the largest int,
    // 2147483647.
    const struct {
        const char* key;
        int asInt;
        double asDouble;
    } cases[] = {
        {"int", 42, 42.0},        {"signed", -17, -17.0},  {"trailing", 12, 12.0},
        {"word", 0, 0.0},         {"real", 3, 3.7},        {"empty", 0, 0.0},
        {"comma", 2, 2.0},        {"exponent", 1, 1500.0}, {"huge", 2147483647, 99999999999999.0},
        {"plus", 8, 8.0},
    };
    for (const auto& c : cases) {
        // No case expects the default -99, so a 0 for "word" or "empty" shows that the value was
        // found and converted.
        EXPECT_EQ(ini.GetInt("S", c.key, -99), c.asInt) << c.key;
        // GetBool hands back the number as it stands, 42 for "int", and does not reduce it to 0 or
        // 1. The section is also asked for in lower case.
        EXPECT_EQ(ini.GetBool("s", c.key, -99), c.asInt) << c.key;
        EXPECT_DOUBLE_EQ(ini.GetDouble("S", c.key, -99.0), c.asDouble) << c.key;
        EXPECT_FLOAT_EQ(ini.GetFloat("S", c.key, -99.0f), static_cast<float>(c.asDouble)) << c.key;
    }
    // Missing keys and sections give the defaults; an empty value does not.
    EXPECT_EQ(ini.GetInt("S", "missing", 7), 7);
    EXPECT_EQ(ini.GetInt("Missing", "int", 7), 7);
    EXPECT_EQ(ini.GetDouble("S", "missing", 2.5), 2.5);
    EXPECT_EQ(ini.GetFloat("Missing", "real", 1.25f), 1.25f);
    EXPECT_EQ(ini.GetString("S", "empty", "default"), "");
    EXPECT_EQ(ini.GetString("S", "missing", "default"), "default");
    EXPECT_FALSE(ini.HasSection("Missing")) << "reading creates no section";
}

TEST(IniFile, WritesNumbersWithSixDecimalsAndNoExponent)
{
    CIniFile ini;
    // Six decimals round: 0.1234567 becomes 0.123457 and 1e-7 becomes 0.000000. A tiny negative
    // number keeps its sign as -0.000000.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.1, "0.100000"},       {2.5, "2.500000"},   {-1e-9, "-0.000000"}, {0.1234567, "0.123457"},
        {1e-7, "0.000000"},      {-150.0, "-150.000000"}, {1e15, "1000000000000000.000000"},
    };
    for (const auto& c : doubles) {
        ini.SetDouble("N", "d", c.value);
        EXPECT_EQ(ini.GetString("N", "d", ""), c.text) << c.value;
    }
    ini.SetFloat("N", "f", 0.1f);
    EXPECT_EQ(ini.GetString("N", "f", ""), "0.100000");
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be written as one int literal.
    ini.SetInt("N", "i", -2147483647 - 1);
    EXPECT_EQ(ini.GetString("N", "i", ""), "-2147483648");
    ini.SetBool("N", "b", 1);
    EXPECT_EQ(ini.GetString("N", "b", ""), "1");

    // The largest double needs over 300 characters: no fixed line buffer may
    // cut it, and it must come back the same.
    ini.SetDouble("N", "max", 1.7976931348623157e308);
    const std::string max = ini.GetString("N", "max", "");
    // 309 digits before the point, then the point and six decimals, make 316 characters.
    EXPECT_EQ(max.size(), 309u + 7u);
    EXPECT_EQ(max.find('e'), std::string::npos);
    EXPECT_EQ(max.substr(max.size() - 7), ".000000");

    TempDir dir;
    const auto file = dir / "numbers.ini";
    ASSERT_TRUE(ini.Save(file.string()));
    CIniFile back;
    ASSERT_TRUE(back.Load(file.string()));
    EXPECT_EQ(back.GetDouble("N", "max", 0.0), 1.7976931348623157e308);
    // The loop above set the same key again and again, so "d" holds its last value, 1e15.
    EXPECT_EQ(back.GetDouble("N", "d", 0.0), 1e15);
}

TEST(IniFile, LongLinesSurviveWhole)
{
    // Both the key and the value are far longer than a usual line buffer. A reader working in
    // pieces would cut the line or split it in two.
    const std::string longValue(100000, 'v');
    const std::string longKey(5000, 'K');
    CIniFile ini;
    ini.SetString("Long", longKey, longValue);
    TempDir dir;
    const auto file = dir / "long.ini";
    ASSERT_TRUE(ini.Save(file.string()));
    CIniFile back;
    ASSERT_TRUE(back.Load(file.string()));
    EXPECT_EQ(back.GetString("long", longKey, ""), longValue);
}

// Numbers are written and read the same whatever the user's locale says: a
// comma-decimal locale must not leak into the file.
TEST(IniFile, NumbersIgnoreTheProcessLocale)
{
    TempDir dir;
    const auto file = dir / "locale.ini";

    // Stays in force until the end of the test, so the writing and the reading below both run
    // under it.
    const kxtest::CommaDecimalLocale comma;
    ASSERT_TRUE(comma.Active()) << "the locale de_DE.UTF-8 is missing, so this test proves nothing";

    // The constructor only stores the path. SaveOwnFile and LoadOwnFile use it later.
    CIniFile ini(file.string());
    ini.SetDouble("Part0", "ScaleX", 1234.5);
    ini.SetFloat("Part0", "Tolerance", 0.25f);
    ini.SetInt("Part0", "Count", 1234567);
    const bool saved = ini.SaveOwnFile();
    CIniFile back(file.string());
    const bool loaded = back.LoadOwnFile();
    const double scale = back.GetDouble("Part0", "ScaleX", 0.0);
    const float tolerance = back.GetFloat("Part0", "Tolerance", 0.0f);
    const int count = back.GetInt("Part0", "Count", 0);
    // Reading from a string must ignore the locale as well. If the comma counted, 0.5 would stop
    // at the point and give 0.
    back.FromString("[S]\nv = 0.5\n");
    const double parsed = back.GetDouble("S", "v", 0.0);

    ASSERT_TRUE(saved);
    ASSERT_TRUE(loaded);
    // The point stays the decimal sign, and 1234567 gets no thousands separators.
    EXPECT_EQ(ReadFileBytes(file), "[Part0]\r\nScaleX = 1234.500000\r\nTolerance = 0.250000\r\nCount = 1234567\r\n");
    EXPECT_EQ(scale, 1234.5);
    // 0.25 and 1234.5 are exact in binary and need fewer than six decimals, so they can be
    // compared without a tolerance.
    EXPECT_EQ(tolerance, 0.25f);
    EXPECT_EQ(count, 1234567);
    EXPECT_EQ(parsed, 0.5);
}

TEST(IniFile, RewritingKeepsSectionsAndCommentsOfTheFileRead)
{
    TempDir dir;
    const auto file = dir / "Ball 6mm.ctr";
    WriteFileBytes(file, "[Korvantix Cutter]\r\n; hand-written note\r\nName = Ball\r\nOld = 1\r\n"
                         "[Unused]\r\nx = 1\r\n"
                         "[Notes]\r\n;keep me\r\ny = 2\r\n");
    CIniFile ini(file.string());
    ASSERT_TRUE(ini.LoadOwnFile());
    // With true, Clear drops the keys but keeps the sections and their comments as a frame for the
    // next values.
    ini.Clear(true);
    EXPECT_EQ(ini.GetString("Korvantix Cutter", "Name", "gone"), "gone");
    ini.SetString("Extra", "z", "3");
    // Finds the section read from the file despite the lower case, so the name keeps its first
    // spelling and its place ahead of Extra, which was set earlier.
    ini.SetString("korvantix cutter", "Name", "Ball 6");
    ASSERT_TRUE(ini.SaveOwnFile());
    // Notes is written without its key because its comment survived. Unused has neither a comment
    // nor a new key, so it disappears, and Extra goes to the end.
    EXPECT_EQ(ReadFileBytes(file), "[Korvantix Cutter]\r\n; hand-written note\r\nName = Ball 6\r\n"
                                   "\r\n[Notes]\r\n;keep me\r\n"
                                   "\r\n[Extra]\r\nz = 3\r\n");

    // With false, the sections and comments go too, and nothing is left to write.
    ini.Clear(false);
    EXPECT_FALSE(ini.HasSection("Notes"));
    EXPECT_EQ(Text(ini), "");
}

TEST(IniFile, OpenFlagAndFailures)
{
    TempDir dir;
    CIniFile ini;
    EXPECT_FALSE(ini.IsOpen());
    EXPECT_FALSE(ini.LoadOwnFile()) << "no own path";
    EXPECT_FALSE(ini.SaveOwnFile()) << "no own path";

    ini.FromString("[A]\nx=1\n");
    EXPECT_FALSE(ini.IsOpen()) << "a string is no file";

    const auto good = dir / "good.ini";
    WriteFileBytes(good, "[A]\r\nx = 1\r\n");
    ASSERT_TRUE(ini.Load(good.string()));
    EXPECT_TRUE(ini.IsOpen());

    // A missing file empties the store but the flag stays.
    EXPECT_FALSE(ini.Load((dir / "missing.ini").string()));
    EXPECT_FALSE(ini.HasSection("A"));
    // The flag tells that a file was loaded at some time, not that the last Load worked. Callers
    // have to look at what Load returns.
    EXPECT_TRUE(ini.IsOpen());

    ini.SetString("B", "y", "2");
    EXPECT_FALSE(ini.Save((dir / "no such folder" / "x.ini").string()));

    // A save whose last step fails leaves neither a changed target nor a
    // stray temporary file.
    const auto occupied = dir / "occupied";
    // A folder in the place of the target lets the temporary file be written but cannot be
    // replaced by it, so the save fails at the end.
    std::filesystem::create_directory(occupied);
    EXPECT_FALSE(ini.Save(occupied.string()));
    EXPECT_TRUE(std::filesystem::is_directory(occupied));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2) << "good.ini and the folder only";

    EXPECT_FALSE(ini.Load(occupied.string())) << "a folder is no file";
}

// The write is made to fail by a file-size limit, which binds the superuser
// too, so the test also runs where the tests run as root.
TEST(IniFile, FailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const auto file = dir / "tool.ppr";
    const std::string old = "[Old]\r\nkeep = 1\r\n";
    WriteFileBytes(file, old);

    CIniFile ini;
    // 256 KiB is far above the limit of 4096 bytes set below, so the write has to break off
    // partway.
    ini.SetString("New", "x", std::string(256 * 1024, 'v'));

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. It must be ignored before the limit is lowered, so that
    // the write returns an error which Save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only stored here. A failed ASSERT at this point would leave the test with the
    // small limit still in force for the tests after it.
    const bool saved = ini.Save(file.string());
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(file), old);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"tool.ppr"}) << "the temporary file is removed";
}

TEST(IniFile, ToStringAppends)
{
    CIniFile ini;
    ini.SetString("S", "k", "v");
    std::string text = "before\r\n";
    ini.ToString(text);
    EXPECT_EQ(text, "before\r\n[S]\r\nk = v\r\n");
}

TEST(IniFile, FileTitle)
{
    // The title runs from behind the last slash or backslash to the last dot of the file name.
    // Only the last extension goes, a dot in a folder name does not count, and without a dot, or
    // with nothing before it, the title is empty.
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"C:\\drivers\\Ball 6mm.ctr", "Ball 6mm"},
        {"/home/u/drivers/Ball 6mm.ctr", "Ball 6mm"},
        {"drivers\\Ball.6mm.ctr.German", "Ball.6mm.ctr"},
        {"Plain.mch", "Plain"},
        {"C:\\dir.d\\noextension", ""},
        {"/srv/dir.d/noextension", ""},
        {"", ""},
        {"folder/.hidden", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CIniFile(c.path).GetFileTitle(), c.title) << c.path;
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST(IniFile, TextsThatWouldReadBackDifferentlyAreRefusedAndTheSaveFails)
{
    // Each text would change the file's structure or come back altered. For example, the key
    // "[Name" with the value "x]" would be written as "[Name = x]", which reads as a section
    // header.
    const struct {
        const char* what;
        std::string section, key, value;
        double number; // used when value is empty and the case is numeric
        bool numeric;
    } cases[] = {
        {"line feed in a value", "General", "StartCommand", "G0\n[Injected]\nName = other", 0, false},
        {"carriage return in a value", "General", "Name", "A\rB", 0, false},
        {"zero character as a value", "General", "DecimalCharacter", std::string(1, '\0'), 0, false},
        {"line feed in a key", "General", "Na\nme", "x", 0, false},
        {"line feed in a section", "Gen\neral", "Name", "x", 0, false},
        {"equals sign in a key", "General", "Start=Command", "x", 0, false},
        {"key read as a comment", "General", ";Name", "x", 0, false},
        {"key read as a section header", "General", "[Name", "x]", 0, false},
        {"leading blank in a key", "General", " Name", "x", 0, false},
        {"trailing tab in a key", "General", "Name\t", "x", 0, false},
        {"infinity", "Korvantix Cutter", "Diameter", "", std::numeric_limits<double>::infinity(), true},
        {"not a number", "Korvantix Cutter", "Angle", "", std::numeric_limits<double>::quiet_NaN(), true},
    };
    TempDir dir;
    const auto path = dir / "tool.ini";
    for (const auto& c : cases) {
        WriteFileBytes(path, "[General]\r\nName = kept\r\n");
        // Each case needs a new store, because a refusal stays in it and would hide what the next
        // case does.
        CIniFile ini;
        ASSERT_TRUE(ini.Load(path.string()));
        if (c.numeric)
            ini.SetDouble(c.section, c.key, c.number);
        else
            ini.SetString(c.section, c.key, c.value);
        // A refused call changes nothing: General/Name still holds the "kept" that was loaded, and
        // any other key was never created, so the default comes back.
        EXPECT_EQ(ini.GetString(c.section, c.key, "missing"), c.key == "Name" && c.section == "General" ? "kept" : "missing")
            << c.what;
        EXPECT_NE(ini.GetRefusal().find(c.key), std::string::npos) << c.what << ": " << ini.GetRefusal();
        // A good value set afterwards does not lift the refusal. Save must still fail and leave
        // the file as it was, rather than write a store that lacks a value.
        ini.SetString("General", "Other", "fine");
        EXPECT_FALSE(ini.Save(path.string())) << c.what;
        EXPECT_EQ(ReadFileBytes(path), "[General]\r\nName = kept\r\n") << c.what;

        // Clear also drops the refusal, and the same store can be saved again.
        ini.Clear(true);
        EXPECT_TRUE(ini.GetRefusal().empty()) << c.what;
        ini.SetString("General", "Name", "new");
        EXPECT_TRUE(ini.Save(path.string())) << c.what;
    }
}

TEST(IniFile, TextsWithOuterBlanksOrQuotesComeBackAsWritten)
{
    // Quotes are added where a blank or tab stands at either end, and where the value itself
    // begins and ends with a quote, since reading would strip that pair. A single quote character
    // is no pair and is written bare, as are quotes inside the text.
    const struct {
        std::string value, line;
    } cases[] = {
        {" Ball", "Name = \" Ball\""},
        {"Ball\t", "Name = \"Ball\t\""},
        {"  ", "Name = \"  \""},
        {"\"quoted\"", "Name = \"\"quoted\"\""},
        {"\"", "Name = \""},
        {"say \"hi\" there", "Name = say \"hi\" there"},
        {"", "Name = "},
        {"Ball 6mm", "Name = Ball 6mm"},
    };
    TempDir dir;
    const auto path = dir / "tool.ini";
    for (const auto& c : cases) {
        CIniFile ini;
        ini.SetString("General", "Name", c.value);
        ASSERT_TRUE(ini.GetRefusal().empty()) << c.value;
        ASSERT_TRUE(ini.Save(path.string())) << c.value;
        EXPECT_EQ(ReadFileBytes(path), "[General]\r\n" + c.line + "\r\n") << c.value;
        CIniFile again;
        ASSERT_TRUE(again.Load(path.string()));
        EXPECT_EQ(again.GetString("General", "Name", "missing"), c.value);
    }
    // A file written by hand may quote a value to keep its blanks.
    CIniFile hand;
    // Blanks outside the quotes are trimmed first, then the pair of quotes is removed, so the
    // blanks inside survive. Plain has no quotes and loses all its outer blanks.
    hand.FromString("[General]\nName = \"  Ball \"  \nPlain =  Ball  \n");
    EXPECT_EQ(hand.GetString("General", "Name", ""), "  Ball ");
    EXPECT_EQ(hand.GetString("General", "Plain", ""), "Ball");
}

TEST(IniFile, ALoneCarriageReturnEndsTheLine)
{
    // What a file holds reads back the same when written again: the CR ends
    // the value and the rest, holding no '=', is no key.
    CIniFile ini;
    // The length 21 covers the whole text: 10 characters for the header line, 8 for "Name = a",
    // then the CR, the b and the line feed.
    ini.FromString(std::string("[General]\nName = a\rb\n", 21));
    EXPECT_TRUE(ini.GetRefusal().empty());
    EXPECT_EQ(ini.GetString("General", "Name", ""), "a");
}

TEST(IniFile, SaveRemovesTemporaryFilesLeftByKilledSaves)
{
    TempDir dir;
    const auto path = dir / "cutter.ctr";
    // A temporary file is named after its target: a dot, the file name, ".kxsave-" and six more
    // characters. The other names below each differ from this case in one respect.
    const auto old = dir / ".cutter.ctr.kxsave-Ab12Cd";
    const auto young = dir / ".cutter.ctr.kxsave-Xy34Zw";
    const auto users = dir / ".cutter.ctr.backup";
    const auto otherFiles = dir / ".other.ctr.kxsave-Ab12Cd";
    for (const auto& file : {old, young, users, otherFiles})
        WriteFileBytes(file, std::string(1000, 'x'));
    // Only files of some age may be removed. Two hours is old enough, while the file named young
    // keeps the time of its creation just now.
    const auto twoHoursAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    std::filesystem::last_write_time(old, twoHoursAgo);
    // The backup and the other target's file are made just as old, so only their names can protect
    // them from removal.
    std::filesystem::last_write_time(users, twoHoursAgo);
    std::filesystem::last_write_time(otherFiles, twoHoursAgo);

    CIniFile ini;
    ini.SetString("General", "Name", "x");
    ASSERT_TRUE(ini.Save(path.string()));
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(young)); // may belong to a save running elsewhere
    EXPECT_TRUE(std::filesystem::exists(users));
    EXPECT_TRUE(std::filesystem::exists(otherFiles));
}

} // namespace
} // namespace kx
