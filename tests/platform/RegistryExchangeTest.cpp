// Exchange files: the kernel's key written as the desktop registry editor's
// ".reg" text and read back, and the files an import refuses.
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/ScopedRegistry.h"
#include "support/TempDir.h"

namespace kx {
namespace {

// Path below HKEY_CURRENT_USER, without the root's name. The tests append "\\Settings" and the
// like to it, while the import texts spell the same path out in full with the root in front.
constexpr char kKernelKey[] = "Software\\Morvelle\\KxKernel 5.0";

// Every key and value below key as text, depth-first in the store's order.
void Dump(const RegKey& key, std::string& out)
{
    std::string name;
    RegType type;
    std::vector<unsigned char> data;
    // Enumeration goes by index and stops at the first result other than Ok, so the key must not
    // change while it is being dumped.
    for (std::size_t i = 0; RegEnumValue(key, i, name, &type, &data) == RegError::Ok; ++i) {
        out += "value '" + name + "' type " + std::to_string(static_cast<unsigned>(type)) + " [";
        // The raw bytes go in undecoded, so a lost terminating zero or a changed byte makes two
        // dumps differ even where the texts would read the same.
        out.append(data.begin(), data.end());
        out += "]\n";
    }
    for (std::size_t i = 0; RegEnumKey(key, i, name) == RegError::Ok; ++i) {
        RegKey sub;
        // ASSERT_EQ needs a function returning void, which is why the text comes back through out.
        // A failure leaves only this level of the recursion; the callers carry on.
        ASSERT_EQ(RegOpenKey(key, name, sub), RegError::Ok);
        out += "key '" + name + "'\n";
        Dump(sub, out);
        // The closing line keeps nesting visible: B inside A gives key A, key B, end, end, while B
        // beside A gives key A, end, key B, end.
        out += "end\n";
    }
}

// Covers HKEY_CURRENT_USER alone; a change under another root would not show in it.
std::string DumpAll()
{
    std::string out;
    Dump(HKEY_CURRENT_USER, out);
    return out;
}

// The UTF-16 little-endian bytes of an ASCII text, with the byte-order mark.
std::string Utf16(const std::string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        // Added as a single char, because a string literal holding only a zero would append
        // nothing. "A" thus becomes FF FE 41 00.
        bytes += '\0';
    }
    return bytes;
}

class RegistryExchange : public ::testing::Test {
protected:
    // Opens the key if it is already there. EXPECT_EQ is used since ASSERT_EQ cannot stand in a
    // function that returns a value; on failure the test goes on with whatever key holds.
    RegKey Create(const std::string& path)
    {
        RegKey key;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, key), RegError::Ok) << path;
        return key;
    }

    // Because this creates a missing key, calling it after a delete yields an empty key rather
    // than an error, and a dump of it then shows what was lost.
    RegKey Kernel() { return Create(kKernelKey); }

    // Keys outside the kernel's that no import may touch.
    void AddNeighbours()
    {
        // The three neighbours differ in how close they lie: an unrelated program, a sibling
        // version whose name begins like the kernel's, and a value on the kernel's own parent key.
        RegSetString(Create("Software\\Other"), "Keep", "other program");
        RegSetDword(Create("Software\\Morvelle\\KxKernel 4.5\\Settings"), "Old", 45);
        RegSetString(Create("Software\\Morvelle"), "Company", "yes");
    }

    // googletest builds a new fixture for each test, so this is set up before the test body and
    // torn down after it.
    kxtest::ScopedRegistry registry;
};

TEST_F(RegistryExchange, EveryTypeSurvivesExportDeleteAndImport)
{
    AddNeighbours();
    const RegKey kernel = Kernel();
    const RegKey settings = Create(std::string(kKernelKey) + "\\Settings");
    // With neither values nor subkeys, this key can only come back if the export gives it a line
    // of its own.
    Create(std::string(kKernelKey) + "\\Empty Key");
    const RegKey placement = Create(std::string(kKernelKey) + "\\Part0\\Dialogs");
    // The text ends in a backslash, which unescaped would swallow the closing quote.
    ASSERT_EQ(RegSetString(settings, "Quoted", "say \"hi\" in C:\\data\\"), RegError::Ok);
    ASSERT_EQ(RegSetString(settings, "TwoLines", "first\r\nsecond"), RegError::Ok);
    // Characters of two, three and four UTF-8 bytes; the last one needs a surrogate pair in the
    // UTF-16 file.
    ASSERT_EQ(RegSetString(settings, "Unicode", "Fr\xC3\xA4se \xE2\x82\xAC \xF0\x9F\x94\xA7"), RegError::Ok);
    ASSERT_EQ(RegSetString(settings, "Path", "%HOME%\\kx", RegType::ExpandSz), RegError::Ok);
    ASSERT_EQ(RegSetMultiString(settings, "List", {"one", "two \"2\"", "three"}), RegError::Ok);
    ASSERT_EQ(RegSetDword(settings, "Unit", 0xDEADBEEF), RegError::Ok);
    ASSERT_EQ(RegSetQword(settings, "Big", 0x0123456789ABCDEFull), RegError::Ok);
    ASSERT_EQ(RegSetString(settings, "", "the default"), RegError::Ok);
    ASSERT_EQ(RegSetString(settings, "Empty", ""), RegError::Ok);
    std::vector<unsigned char> window(44);
    // The cast wraps modulo 256, so i = 7 gives 262 and is stored as 6. As 37 is odd, no two of
    // the 44 bytes are equal and a misplaced one shows.
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] = static_cast<unsigned char>(i * 37 + 3);
    ASSERT_EQ(RegSetBinary(placement, "MixedCase WindowPlacement", window), RegError::Ok);
    // The type is a bare number cast to RegType. Dump prints that number, so the comparison below
    // also proves that it came back.
    ASSERT_EQ(RegSetValue(placement, "Odd", static_cast<RegType>(0x20), std::vector<unsigned char>{1, 2}),
              RegError::Ok);

    std::string kernelBefore;
    Dump(kernel, kernelBefore);
    const std::string allBefore = DumpAll();

    std::string file;
    ASSERT_EQ(RegExportKey(kernel, file), RegError::Ok);
    // Every line of the text stays before column 80.
    std::string ascii;
    // Starts at 2 to skip the byte-order mark and takes one character per UTF-16 unit. Units with
    // a high byte become '?', which keeps the column count right; a surrogate pair counts as two
    // columns.
    for (std::size_t i = 2; i + 1 < file.size(); i += 2)
        ascii += file[i + 1] == 0 ? file[i] : '?';
    std::size_t start = 0;
    // end is the position of the carriage return, so a line may hold at most 79 units; adding 2
    // steps over the line break.
    for (std::size_t end; (end = ascii.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LT(end - start, 80u) << ascii.substr(start, end - start);
    EXPECT_EQ(DumpAll(), allBefore) << "an export changes nothing";

    RegKey software;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Morvelle", software), RegError::Ok);
    // Deleted through the parent key, so that the value and the 4.5 key beside it stay for the
    // comparison with allBefore.
    ASSERT_EQ(RegDeleteTree(software, "KxKernel 5.0"), RegError::Ok);
    // The handle still refers to the key just deleted. The import must accept it as the bound for
    // the file and build the key anew.
    const RegImportResult imported = RegImportFile(file, kernel);
    ASSERT_EQ(imported.error, RegError::Ok) << imported.line << ": " << imported.what;

    // Drops what is held in memory, so that the dumps below show what reached the store's file.
    registry.reload();
    std::string kernelAfter;
    Dump(Kernel(), kernelAfter);
    EXPECT_EQ(kernelAfter, kernelBefore);
    EXPECT_EQ(DumpAll(), allBefore);
}

TEST_F(RegistryExchange, WritesTheGoldenFile)
{
    const RegKey kernel = Kernel();
    const RegKey general = Create(std::string(kKernelKey) + "\\General");
    Create(std::string(kKernelKey) + "\\general sub");
    RegSetString(general, "Name", "A \"quoted\" C:\\path");
    RegSetDword(general, "Count", 42);
    RegSetString(general, "", "default");
    // 44 bytes in hex with commas take 131 characters, too long for one line below column 80, so
    // the expected file also fixes how long values are wrapped.
    std::vector<unsigned char> bytes(44);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    RegSetBinary(general, "WindowPlacement", bytes);
    RegSetString(general, "Note", "line\nbreak");
    std::string file;
    ASSERT_EQ(RegExportKey(kernel, file), RegError::Ok);
    // Compares byte for byte, which pins the encoding, the line ends and the order of keys and
    // values as well as their content.
    EXPECT_EQ(file, kxtest::ReadFileBytes(kxtest::DataFile("platform/exchange/small_key.reg")));
}

TEST_F(RegistryExchange, ReadsTheFormsOfHandWrittenFiles)
{
    const RegKey kernel = Kernel();
    RegSetDword(Create(std::string(kKernelKey) + "\\Settings"), "Gone", 1);
    // x and y share a key so that the import can remove one and must leave the other: a file is
    // merged into a key, it does not replace it.
    RegSetDword(Create(std::string(kKernelKey) + "\\Keep"), "x", 1);
    RegSetDword(Create(std::string(kKernelKey) + "\\Keep"), "y", 2);
    AddNeighbours();
    const std::string neighbours = [&] {
        std::string out;
        RegKey morvelle;
        RegOpenKey(HKEY_CURRENT_USER, "Software\\Other", morvelle);
        Dump(morvelle, out);
        return out;
    }();
    // Under the REGEDIT4 header the hex(2) bytes are single-byte text: 25,48,4f,4d,45,25,00 reads
    // as %HOME%. The text also has a key in lower case, spaces around a name and its equals sign,
    // a value continued on a second line and a dword of two digits.
    const std::string text = "REGEDIT4\n"
                             "; a comment line\n"
                             "\n"
                             "[-HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0\\Settings]\n"
                             "[hkey_current_user\\software\\morvelle\\kxkernel 5.0\\Keep]\n"
                             "\"x\"=-\n"
                             "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\n"
                             "  \"Bytes\" = hex:01,02,\\\n"
                             "     03\n"
                             "\"Short\"=dword:1f\n"
                             "@=\"C:\\\\dir\"\n";
    const RegImportResult result = RegImportFile(text, kernel);
    ASSERT_EQ(result.error, RegError::Ok) << result.line << ": " << result.what;

    RegKey key;
    EXPECT_EQ(RegOpenKey(kernel, "Settings", key), RegError::NotFound);
    ASSERT_EQ(RegOpenKey(kernel, "Keep", key), RegError::Ok);
    std::uint32_t n = 0;
    EXPECT_EQ(RegQueryDword(key, "x", n), RegError::NotFound);
    EXPECT_EQ(RegQueryDword(key, "y", n), RegError::Ok);
    EXPECT_EQ(RegQueryDword(key, "Short", n), RegError::Ok);
    EXPECT_EQ(n, 0x1Fu);
    std::string s;
    EXPECT_EQ(RegQueryString(key, "Expand", s), RegError::Ok);
    EXPECT_EQ(s, "%HOME%");
    EXPECT_EQ(RegQueryString(key, "", s), RegError::Ok);
    EXPECT_EQ(s, "C:\\dir");
    std::vector<unsigned char> bytes;
    EXPECT_EQ(RegQueryBinary(key, "Bytes", bytes), RegError::Ok);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3}));

    // The same in a version 5 file in UTF-16: its hex(2) texts are UTF-16.
    const std::string unicode = Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0\\Keep]\r\n"
                                      "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n");
    ASSERT_EQ(RegImportFile(unicode, kernel).error, RegError::Ok);
    // key was opened before this second import and still reads the value that the import replaced.
    EXPECT_EQ(RegQueryString(key, "Expand", s), RegError::Ok);
    EXPECT_EQ(s, "%A%");

    std::string after;
    RegKey other;
    RegOpenKey(HKEY_CURRENT_USER, "Software\\Other", other);
    Dump(other, after);
    EXPECT_EQ(after, neighbours);
}

TEST_F(RegistryExchange, RefusesAFileThatNamesAnotherKeyOrDoesNotParseAndChangesNothing)
{
    const RegKey kernel = Kernel();
    RegSetDword(Create(std::string(kKernelKey) + "\\Settings"), "Unit", 0);
    AddNeighbours();
    const std::string before = DumpAll();
    // Kept beside the dump because the two check different things: the dump what the store
    // answers, these bytes that its file was not rewritten.
    const std::string storeFile = kxtest::ReadFileBytes(registry.currentUserFile());

    // Each file first makes a change the store would take, so that a refusal
    // shows that nothing at all was applied.
    const std::string header = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0\\Settings]\n"
                               "\"Unit\"=dword:00000001\n"
                               "[-HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0\\Other]\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
        const char* what;
    };
    // The header has five lines, so the first line added to it is 6 and the next is 7. "KxKernel
    // 5.01" begins with the kernel's own name, so comparing paths as plain text prefixes would
    // wrongly let it in. hex(1):41 is one byte under a version 5 header, half a UTF-16 unit; the
    // last case has 23 bytes, a mark, ten characters and one byte over.
    const std::vector<Case> cases = {
        {"another program's key", header + "[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"mine\"\n", 6, "outside"},
        {"another root", header + "[HKEY_LOCAL_MACHINE\\Software\\Morvelle\\KxKernel 5.0]\n", 6, "outside"},
        {"another version", header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.01]\n", 6, "outside"},
        {"a key above the kernel's deleted", header + "[-HKEY_CURRENT_USER\\Software\\Morvelle]\n", 6, "outside"},
        {"an empty key name", header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0\\\\x]\n", 6,
         "invalid key name"},
        {"a line that does not parse", header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0]\nrubbish\n",
         7, "unrecognised line"},
        {"a bad dword", header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0]\n\"a\"=dword:12345678a\n", 7,
         "dword"},
        {"an unknown escape", header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0]\n\"a\"=\"\\n\"\n", 7,
         "quoted"},
        {"a value without a key", header + "\"a\"=\"b\"\n", 6, "outside a key"},
        {"a continuation past the end",
         header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0]\n\"a\"=hex:01,\\\n", 7, "past the end"},
        {"an odd UTF-16 text", header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0]\n\"a\"=hex(1):41\n",
         7, "odd"},
        {"a key line without its bracket", header + "[HKEY_CURRENT_USER\\Software\n", 6, "']'"},
        {"bytes of another code page",
         header + "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0]\n\"a\"=\"Fr\xE4se\"\n", 7, "UTF-8"},
        {"no header", "[HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel 5.0]\n", 1, "first line"},
        {"an empty file", "", 1, "empty"},
        {"half a UTF-16 character", Utf16("REGEDIT4\r\n") + "x", 1, "UTF-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegImportResult result = RegImportFile(c.text, kernel);
        EXPECT_EQ(result.error, RegError::BadFile);
        EXPECT_EQ(result.line, c.line);
        EXPECT_NE(result.what.find(c.what), std::string::npos) << result.what;
        // Checked within the loop, since each case relies on the store being as the first one
        // found it.
        EXPECT_EQ(DumpAll(), before);
    }
    EXPECT_EQ(kxtest::ReadFileBytes(registry.currentUserFile()), storeFile);
}

TEST_F(RegistryExchange, ExportOfAMissingKeyOrALineBreakInAValueName)
{
    RegKey missing;
    const RegKey kernel = Kernel();
    // A marker that shows whether a failed export writes to its output.
    std::string file = "untouched";
    RegKey gone = Create(std::string(kKernelKey) + "\\Gone");
    RegDeleteKey(kernel, "Gone");
    EXPECT_EQ(RegExportKey(gone, file), RegError::NotFound);
    // A handle that was never opened is answered like one whose key has been deleted.
    EXPECT_EQ(RegExportKey(missing, file), RegError::NotFound);
    // The store takes a line break in a value name, but the export refuses the whole key because
    // of it.
    RegSetDword(kernel, "two\nlines", 1);
    EXPECT_EQ(RegExportKey(kernel, file), RegError::InvalidName);
    EXPECT_EQ(file, "untouched");
}

} // namespace
} // namespace kx
