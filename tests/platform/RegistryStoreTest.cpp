/*
 * Exercises the registry store through its public calls, with files in a folder belonging to the
 * test. The usual path is to write through the calls, call registry.reload() to drop what is held
 * in memory, and read back, so that the answers come from the file. Other tests put a file in
 * place first, or look at the folder afterwards for files that were set aside or left alone. Where
 * a notice is expected, a handler collects it into a local list and is removed before that list
 * goes. The folder is found through environment variables, so changing one must also reset the
 * store's cache.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/ScopedRegistry.h"
#include "support/TempDir.h"

namespace kx {
namespace {

using kxtest::ReadFileBytes;
using kxtest::WriteFileBytes;

class RegistryStore : public ::testing::Test {
protected:
    // Returns the existing key if there is one. The check is an EXPECT because ASSERT macros
    // cannot be used in a function that returns a value.
    RegKey Create(const std::string& path)
    {
        RegKey key;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, key), RegError::Ok) << path;
        return key;
    }

    std::vector<std::string> Subkeys(const RegKey& key)
    {
        std::vector<std::string> names;
        std::string name;
        // Any result other than Ok ends the list, so an error looks like the end of the keys;
        // tests that care about NoMoreItems ask for it directly.
        for (std::size_t i = 0; RegEnumKey(key, i, name) == RegError::Ok; ++i)
            names.push_back(name);
        return names;
    }

    std::vector<std::string> ValueNames(const RegKey& key)
    {
        std::vector<std::string> names;
        std::string name;
        for (std::size_t i = 0; RegEnumValue(key, i, name) == RegError::Ok; ++i)
            names.push_back(name);
        return names;
    }

    // Finds files by the mark in their name, in the fixture's own folder only. The directory is
    // read in no fixed order, so callers look at the count, or at the first file when there is
    // exactly one.
    std::vector<std::filesystem::path> SetAsideFiles()
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(registry.folder()))
            if (entry.path().filename().string().find(".reg.bad-") != std::string::npos)
                files.push_back(entry.path());
        return files;
    }

    kxtest::ScopedRegistry registry;
};

// Restores an environment variable when it goes.
class ScopedEnv {
public:
    // A null value unsets the variable. Only the pointer to the name is kept, so the name must
    // outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // Copied into a string at once, since the text getenv returns may change with the setenv
        // below.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        // The store's folder depends on these variables, so anything cached for the previous
        // folder has to go.
        ResetRegistryCache();
    }
    ~ScopedEnv()
    {
        // An empty old_ means the variable did not exist, which is not the same as being set to an
        // empty text, so it is removed again.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
        ResetRegistryCache();
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(RegistryStore, FolderComesFromTheEnvironment)
{
    EXPECT_EQ(RegistryFolder(), registry.folder());
    {
        // The folder is looked up in order: KX_REGISTRY_DIR, then XDG_CONFIG_HOME, then .config
        // below HOME. Each must be unset for the next to count.
        ScopedEnv noDir("KX_REGISTRY_DIR", nullptr);
        ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/config");
        EXPECT_EQ(RegistryFolder(), std::filesystem::path("/somewhere/config/morvelle/registry"));
        // Saves "/somewhere/config" as the old value. Destructors run in reverse order, so this
        // one puts that back first and xdg then restores what was there before the test.
        ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(RegistryFolder(), std::filesystem::path("/home/someone/.config/morvelle/registry"));
    }
    EXPECT_EQ(RegistryFolder(), registry.folder());
}

TEST_F(RegistryStore, EveryTypeSurvivesTheFile)
{
    // 300 bytes, with values wrapping modulo 256: i = 37 gives 259, stored as 3.
    const std::vector<unsigned char> longBinary = [] {
        std::vector<unsigned char> bytes(300);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 7);
        return bytes;
    }();
    // A text value without its terminating zero; the store must hand back these two bytes and not
    // add a third.
    const std::vector<unsigned char> unterminated = {'a', 'b'};
    {
        RegKey key = Create("Software\\Test");
        ASSERT_EQ(RegSetString(key, "", "default text"), RegError::Ok);
        // Both the value's name and its text hold quotes and backslashes, and the text has a line
        // feed, a carriage return and a tab, so escaping is tested on either side of the equals
        // sign.
        ASSERT_EQ(RegSetString(key, "Quoted \"name\"\\", "C:\\path \"x\"\nnext line\r\ttab"), RegError::Ok);
        ASSERT_EQ(RegSetString(key, "Empty", ""), RegError::Ok);
        // The literal is split because a hex escape takes in every hex digit after it: joined,
        // \x9F and the following e would be read as one number.
        ASSERT_EQ(RegSetString(key, "Utf8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), RegError::Ok);
        ASSERT_EQ(RegSetString(key, "Expand", "%HOME%/x", RegType::ExpandSz), RegError::Ok);
        ASSERT_EQ(RegSetMultiString(key, "Multi", {"one", "two words", "three"}), RegError::Ok);
        ASSERT_EQ(RegSetDword(key, "Dword", 0xDEADBEEF), RegError::Ok);
        ASSERT_EQ(RegSetQword(key, "Qword", 0x0123456789ABCDEFull), RegError::Ok);
        ASSERT_EQ(RegSetBinary(key, "Binary", longBinary), RegError::Ok);
        ASSERT_EQ(RegSetBinary(key, "EmptyBinary", {}), RegError::Ok);
        ASSERT_EQ(RegSetValue(key, "Unterminated", RegType::Sz, unterminated), RegError::Ok);
    }
    registry.reload();

    RegKey key;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Test", key), RegError::Ok);
    std::string text;
    EXPECT_EQ(RegQueryString(key, "", text), RegError::Ok);
    EXPECT_EQ(text, "default text");
    EXPECT_EQ(RegQueryString(key, "Quoted \"name\"\\", text), RegError::Ok);
    EXPECT_EQ(text, "C:\\path \"x\"\nnext line\r\ttab");
    EXPECT_EQ(RegQueryString(key, "Empty", text), RegError::Ok);
    EXPECT_EQ(text, "");
    EXPECT_EQ(RegQueryString(key, "Utf8", text), RegError::Ok);
    EXPECT_EQ(text, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    RegType type;
    std::vector<unsigned char> data;
    EXPECT_EQ(RegQueryValue(key, "Expand", type, data), RegError::Ok);
    EXPECT_EQ(type, RegType::ExpandSz);
    std::vector<std::string> texts;
    EXPECT_EQ(RegQueryMultiString(key, "Multi", texts), RegError::Ok);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two words", "three"}));
    std::uint32_t dword = 0;
    EXPECT_EQ(RegQueryDword(key, "Dword", dword), RegError::Ok);
    EXPECT_EQ(dword, 0xDEADBEEF);
    std::uint64_t qword = 0;
    EXPECT_EQ(RegQueryQword(key, "Qword", qword), RegError::Ok);
    EXPECT_EQ(qword, 0x0123456789ABCDEFull);
    EXPECT_EQ(RegQueryBinary(key, "Binary", data), RegError::Ok);
    EXPECT_EQ(data, longBinary);
    // data still holds the 300 bytes of the previous query, so the check below also shows that an
    // empty value clears the output.
    EXPECT_EQ(RegQueryBinary(key, "EmptyBinary", data), RegError::Ok);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(RegQueryValue(key, "Unterminated", type, data), RegError::Ok);
    EXPECT_EQ(type, RegType::Sz);
    EXPECT_EQ(data, unterminated);
    // Typed reads refuse another type.
    EXPECT_EQ(RegQueryDword(key, "Utf8", dword), RegError::TypeMismatch);
    EXPECT_EQ(RegQueryString(key, "Dword", text), RegError::TypeMismatch);
}

TEST_F(RegistryStore, WritesTheRegFormat)
{
    RegKey key = Create("Software\\Morvelle\\KxKernel 5.0\\Settings");
    RegSetString(key, "Name", "value with \"quotes\" and \\");
    RegSetDword(key, "Count", 42);
    RegSetBinary(key, "Bytes", std::vector<unsigned char>{0x01, 0xAB});
    RegSetQword(key, "Big", 1);
    // A key with neither values nor subkeys, which must still appear in the file.
    RegKey empty = Create("Software\\Morvelle\\Empty");
    // No reload is needed before reading the file: with no batch open, each call has written its
    // change by the time it returns.
    EXPECT_EQ(ReadFileBytes(registry.currentUserFile()),
              ReadFileBytes(kxtest::DataFile("platform/registry/written.reg")));
}

TEST_F(RegistryStore, ReadsAHandWrittenFile)
{
    // copy_file throws if the target exists. It does not here, because the test has not written
    // anything to the store yet.
    std::filesystem::copy_file(kxtest::DataFile("platform/registry/handwritten.reg"), registry.currentUserFile());
    registry.reload();
    RegKey key;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "software\\MORVELLE\\kxkernel 5.0", key), RegError::Ok);
    EXPECT_EQ(key.Path(), "Software\\Morvelle\\KxKernel 5.0"); // first spelling kept
    std::string text;
    EXPECT_EQ(RegQueryString(key, "language", text), RegError::Ok);
    EXPECT_EQ(text, "English");
    std::uint32_t n = 0;
    EXPECT_EQ(RegQueryDword(key, "UNIT", n), RegError::Ok);
    EXPECT_EQ(n, 1u);
    std::vector<unsigned char> data;
    EXPECT_EQ(RegQueryBinary(key, "Placement", data), RegError::Ok);
    EXPECT_EQ(data.size(), 30u); // continued over three lines
    // 0x1D is 29, the index of the last of 30 bytes, so the end of the third line was read too.
    EXPECT_EQ(data.back(), 0x1D);
    EXPECT_TRUE(SetAsideFiles().empty());
}

TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    RegKey key = Create("Software\\Morvelle");
    RegKey again;
    // Starts as true so that the check below proves the call set it to false.
    bool created = true;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\morvelle", again, &created), RegError::Ok);
    EXPECT_FALSE(created);
    EXPECT_TRUE(again.SameKey(key));
    EXPECT_EQ(Subkeys(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});

    RegSetDword(key, "Value", 1);
    // Writes to the value that exists under the other spelling: there is still one value, it keeps
    // the name "Value", and it now holds 2.
    RegSetDword(key, "VALUE", 2);
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{"Value"});
    std::uint32_t n = 0;
    RegQueryDword(key, "vAlUe", n);
    EXPECT_EQ(n, 2u);
}

TEST_F(RegistryStore, EnumeratesKeysByNameAndValuesInWrittenOrder)
{
    RegKey key = Create("Order");
    // Created out of order, and with mixed case, so that neither creation order nor plain byte
    // order gives the expected list.
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"})
        Create(std::string("Order\\") + name);
    for (const char* name : {"z", "a", "m"})
        RegSetDword(key, name, 0);
    // Case is ignored in the order, so "Alpha" comes before the longer "ALPHA2". By bytes "ALPHA2"
    // would be first, as 'L' sorts below 'l'. Values are not sorted at all.
    EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"z", "a", "m"}));
    std::string name;
    EXPECT_EQ(RegEnumKey(key, 4, name), RegError::NoMoreItems);
    EXPECT_EQ(RegEnumValue(key, 3, name), RegError::NoMoreItems);
}

TEST_F(RegistryStore, DeletesValuesKeysAndTrees)
{
    RegKey top = Create("Top");
    RegKey leaf = Create("Top\\Middle\\Leaf");
    RegSetDword(top, "v", 1);
    EXPECT_EQ(RegDeleteValue(top, "V"), RegError::Ok);
    EXPECT_EQ(RegDeleteValue(top, "v"), RegError::NotFound);

    // Middle still has Leaf below it, and RegDeleteKey refuses a key with subkeys; RegDeleteTree
    // is the call that takes them along.
    EXPECT_EQ(RegDeleteKey(top, "Middle"), RegError::KeyHasSubkeys);
    EXPECT_EQ(RegDeleteKey(top, "Middle\\Leaf"), RegError::Ok);
    // A handle to a deleted key finds nothing, and nothing is recreated.
    EXPECT_EQ(RegSetDword(leaf, "x", 1), RegError::NotFound);
    // Creates Leaf2 on the way to Deeper, so the tree delete has several levels to remove.
    Create("Top\\Middle\\Leaf2\\Deeper");
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "top"), RegError::Ok);
    RegKey gone;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Top", gone), RegError::NotFound);
    // The key must be gone from the file as well as from memory.
    registry.reload();
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Top", gone), RegError::NotFound);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Top"), RegError::NotFound);
}

TEST_F(RegistryStore, RejectsInvalidNames)
{
    RegKey key;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, std::string(256, 'k'), key), RegError::InvalidName);
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "bad\nname", key), RegError::InvalidName);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), RegError::InvalidName);
    // A refused name must be caught before anything is written, so the file does not even come
    // into being.
    EXPECT_FALSE(std::filesystem::exists(registry.currentUserFile()));
}

TEST_F(RegistryStore, AFileThatDoesNotParseIsSetAsideNeverOverwritten)
{
    struct Case {
        const char* what;
        const char* content;
        const char* line; // the message names this line
    };
    const Case cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\A]\n", "line 1"},
        {"empty file", "", "line 1"},
        {"value before key", "Windows Registry Editor Version 5.00\n\n\"x\"=dword:00000001\n", "line 3"},
        {"other root", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n", "line 3"},
        {"short dword", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n", "line 3"},
        {"unterminated text", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"abc\n", "line 3"},
        {"bad hex", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:0g\n", "line 3"},
        {"open continuation", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,\\\n", "line 3"},
        {"garbage", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\nnonsense\n", "line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A separate store for each case, so that a file set aside by one is not counted in the
        // next. From here on the fixture's own registry is not the one in use.
        kxtest::ScopedRegistry scoped;
        std::vector<std::string> notices;
        SetRegistryNoticeHandler([&](const std::string& text) { notices.push_back(text); });
        // Written behind the store's back, so the reload has to follow before the new content is
        // looked at.
        WriteFileBytes(scoped.currentUserFile(), c.content);
        scoped.reload();

        RegKey key;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "A", key), RegError::NotFound);
        // One bad file gives one notice, however many calls meet it; the notice names both the
        // file and the line.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(scoped.currentUserFile().string()), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find(c.line), std::string::npos) << notices[0];
        EXPECT_FALSE(std::filesystem::exists(scoped.currentUserFile()));

        // New settings go to a new file; the bad one stays as it was.
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "B", key), RegError::Ok);
        // SetAsideFiles() would look in the fixture's folder, not in this case's, so the search is
        // repeated here.
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(scoped.folder()))
            if (entry.path().filename().string().find(".reg.bad-") != std::string::npos)
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        // The bad file was moved, not rewritten: its bytes are those put there above.
        EXPECT_EQ(ReadFileBytes(aside[0]), c.content);
        EXPECT_TRUE(std::filesystem::exists(scoped.currentUserFile()));
        // The handler refers to notices, which ends with this pass of the loop.
        SetRegistryNoticeHandler({});
    }
}

TEST_F(RegistryStore, AFileThatCannotBeReadIsNeverReplaced)
{
    // A directory in the file's place exists but cannot be read as a file. This differs from a
    // file that does not parse: its content is unknown, so it is not moved aside and the change is
    // refused instead.
    std::filesystem::create_directory(registry.currentUserFile()); // exists, but reads fail
    registry.reload();
    std::vector<std::string> notices;
    SetRegistryNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    RegKey key;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "A", key), RegError::WriteFailed);
    EXPECT_TRUE(std::filesystem::is_directory(registry.currentUserFile()));
    EXPECT_FALSE(notices.empty());
    SetRegistryNoticeHandler({});
}

TEST_F(RegistryStore, AFailedWriteChangesNothing)
{
    const std::filesystem::path blocker = registry.folder() / "plain-file";
    WriteFileBytes(blocker, "x");
    // The path runs through a plain file, so no directory can be made there whatever the
    // permissions. The temporary string lasts until the constructor returns, which is enough
    // because setenv copies the value.
    ScopedEnv dir("KX_REGISTRY_DIR", (blocker / "registry").c_str()); // cannot be created
    RegKey key;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "A", key), RegError::WriteFailed);
    // The key must not linger in memory either, or the program would see a setting that was not
    // saved.
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "A", key), RegError::NotFound);
}

TEST_F(RegistryStore, ChangesOfAnotherProcessAreKept)
{
    RegKey mine = Create("Mine");
    RegSetDword(mine, "first", 1);
    // Another process replaces the file meanwhile: emulate it with a second
    // view of the store that writes after our cache was filled.
    const std::string before = ReadFileBytes(registry.currentUserFile());
    std::string theirs = before + "[HKEY_CURRENT_USER\\Theirs]\n\"v\"=dword:00000007\n\n";
    WriteFileBytes(registry.folder() / "other.tmp", theirs);
    // The rename swaps the whole file in one step, as both names are in the same folder; a reader
    // sees the old content or the new, not a part.
    std::filesystem::rename(registry.folder() / "other.tmp", registry.currentUserFile());

    RegSetDword(mine, "second", 2); // re-reads the replaced file before writing
    registry.reload();
    RegKey key;
    std::uint32_t n = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Theirs", key), RegError::Ok);
    EXPECT_EQ(RegQueryDword(key, "v", n), RegError::Ok);
    EXPECT_EQ(n, 7u);
    // mine was opened before the file was replaced and reloaded, and still finds its key.
    EXPECT_EQ(RegQueryDword(mine, "first", n), RegError::Ok);
    EXPECT_EQ(RegQueryDword(mine, "second", n), RegError::Ok);
}

TEST_F(RegistryStore, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kWrites = 40;
    auto writeAll = [](const char* keyName) {
        RegKey key;
        if (RegCreateKey(HKEY_CURRENT_USER, keyName, key) != RegError::Ok)
            return false;
        for (int i = 0; i < kWrites; ++i)
            if (RegSetDword(key, "v" + std::to_string(i), static_cast<std::uint32_t>(i)) != RegError::Ok)
                return false;
        return true;
    };
    // The child starts with a copy of the parent's memory and environment, so both work on the
    // same store folder with whatever was cached before the fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors and exit handlers, so the child does not tear down the test's
    // registry or report results of its own; its outcome travels in the exit status.
    if (child == 0)
        ::_exit(writeAll("Child") ? 0 : 1);
    // Runs before the wait, so that the two sets of writes can overlap.
    const bool parentOk = writeAll("Parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case the exit status below would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(parentOk);

    registry.reload();
    for (const char* name : {"Child", "Parent"}) {
        RegKey key;
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, name, key), RegError::Ok) << name;
        // A lost update would show as fewer than 40 values under one of the two keys.
        EXPECT_EQ(ValueNames(key).size(), static_cast<std::size_t>(kWrites)) << name;
    }
}

TEST_F(RegistryStore, ABatchWritesOnceAtItsEnd)
{
    {
        // Opened before the first key is created, so that this creation is held back as well.
        RegistryBatch batch;
        RegKey key = Create("Batch");
        {
            // Batches nest: the end of the inner one must not write, as the check for the file
            // further down shows.
            RegistryBatch inner;
            RegSetDword(key, "a", 1);
        }
        RegSetDword(key, "b", 2);
        EXPECT_FALSE(std::filesystem::exists(registry.currentUserFile()));
        std::uint32_t n = 0;
        EXPECT_EQ(RegQueryDword(key, "a", n), RegError::Ok); // visible before it is written
        // Another root read inside the batch must not wait for our own lock.
        RegKey machine;
        EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Anything", machine), RegError::NotFound);
    }
    // The outer batch ended with the block above, and that is when the file is written; only then
    // can a reload find the key.
    registry.reload();
    RegKey key;
    std::uint32_t n = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Batch", key), RegError::Ok);
    EXPECT_EQ(RegQueryDword(key, "b", n), RegError::Ok);
    EXPECT_EQ(n, 2u);
}

TEST_F(RegistryStore, RootsAreSeparateFiles)
{
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "KxKernel.Project\\CLSID", key), RegError::Ok);
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software", key), RegError::Ok);
    EXPECT_TRUE(std::filesystem::exists(registry.folder() / "HKEY_CLASSES_ROOT.reg"));
    EXPECT_TRUE(std::filesystem::exists(registry.folder() / "HKEY_LOCAL_MACHINE.reg"));
    // The fixture's file belongs to HKEY_CURRENT_USER, and writing to the other roots must not
    // create it.
    EXPECT_FALSE(std::filesystem::exists(registry.currentUserFile()));
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Builds a path of depth keys all named k: 3 gives k\k\k, and 0 gives an empty path. The backslash
// is left out before the first name, so the length is twice the depth less one.
std::string Nested(int depth)
{
    std::string path;
    for (int i = 0; i < depth; ++i)
        path += i ? "\\k" : "k";
    return path;
}

TEST_F(RegistryStore, KeysNestAtMost512Deep)
{
    RegKey key;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, Nested(512), key), RegError::Ok);
    EXPECT_EQ(RegSetDword(key, "v", 7), RegError::Ok);
    RegKey deeper;
    // The depth counts from the root, not from the handle: one more key below the 512th is refused
    // just like a path of 513 keys.
    EXPECT_EQ(RegCreateKey(key, "one", deeper), RegError::TooDeep);
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, Nested(513), deeper), RegError::TooDeep);

    // The deepest key survives the file.
    registry.reload();
    std::uint32_t value = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, Nested(512), key), RegError::Ok);
    EXPECT_EQ(RegQueryDword(key, "v", value), RegError::Ok);
    EXPECT_EQ(value, 7u);
}

// Keys that only lead to deeper ones get no line of their own, so ten
// chains of keys 511 deep take about as many bytes as their ten deepest
// paths, and every key of them comes back.
TEST_F(RegistryStore, DeepKeysTakeRoomInLineWithTheirPaths)
{
    std::size_t pathBytes = 0;
    for (int chain = 0; chain < 10; ++chain) {
        // The chain's own key and 510 below it make 511. Each path is 7 + 1019 = 1026 bytes long.
        const std::string path = "chain" + std::to_string(chain) + "\\" + Nested(510);
        pathBytes += path.size();
        RegKey key = Create(path);
        ASSERT_EQ(RegSetDword(key, "v", static_cast<std::uint32_t>(chain)), RegError::Ok);
    }
    // This key already exists as a link in chain 3; the value is what earns it a line of its own.
    RegKey withValue = Create("chain3\\" + Nested(200));
    ASSERT_EQ(RegSetDword(withValue, "middle", 1), RegError::Ok);
    pathBytes += withValue.Path().size();
    // The paths come to 10260 + 406 bytes, and the 2000 on top leave room for the header, root
    // names, brackets and values. A line for every key on the way would take over 260000 bytes for
    // a single chain.
    EXPECT_LT(std::filesystem::file_size(registry.currentUserFile()), pathBytes + 2000);

    registry.reload();
    for (int chain = 0; chain < 10; ++chain) {
        RegKey key;
        // Not 0, since that is the value stored in chain 0 and a query that left it alone would
        // pass unnoticed.
        std::uint32_t value = 99;
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "chain" + std::to_string(chain) + "\\" + Nested(510), key),
                  RegError::Ok);
        EXPECT_EQ(RegQueryDword(key, "v", value), RegError::Ok);
        EXPECT_EQ(value, static_cast<std::uint32_t>(chain));
        // A key in the middle of the chain, without a line in the file; it must come back from the
        // deeper path, with no values and its one child.
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "chain" + std::to_string(chain) + "\\" + Nested(300), key),
                  RegError::Ok);
        EXPECT_TRUE(ValueNames(key).empty());
        EXPECT_EQ(Subkeys(key), std::vector<std::string>{"k"});
    }
    RegKey middle;
    std::uint32_t value = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "chain3\\" + Nested(200), middle), RegError::Ok);
    EXPECT_EQ(RegQueryDword(middle, "middle", value), RegError::Ok);
    EXPECT_EQ(value, 1u);
    // The reader must accept the long lines that the store itself wrote.
    EXPECT_TRUE(SetAsideFiles().empty());
}

TEST_F(RegistryStore, AFileWithADeeperKeyIsSetAside)
{
    std::vector<std::string> notices;
    SetRegistryNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    const std::string content = ReadFileBytes(kxtest::DataFile("platform/registry/too_deep.reg"));
    WriteFileBytes(registry.currentUserFile(), content);
    // Needed after writing the file directly, so that the next call reads it.
    registry.reload();

    RegKey key;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Top", key), RegError::NotFound);
    ASSERT_EQ(notices.size(), 1u);
    // The notice gives the line of the key that is too deep and also the limit itself, so the user
    // can find the cause.
    EXPECT_NE(notices[0].find("line 6"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("512"), std::string::npos) << notices[0];
    ASSERT_EQ(SetAsideFiles().size(), 1u);
    EXPECT_EQ(ReadFileBytes(SetAsideFiles()[0]), content);
    SetRegistryNoticeHandler({});
}

TEST_F(RegistryStore, TemporaryFilesOfKilledWritesGoAtTheNextWrite)
{
    Create("Before");
    // Named after the store's file with the .kxsave- mark added, the form a temporary file has
    // when its write was cut short.
    const auto leftover = registry.folder() / (registry.currentUserFile().filename().string() + ".kxsave-Ab12Cd");
    // Also begins with the name of the store's file but lacks the mark, so the clean-up must not
    // go by that beginning alone.
    const auto other = registry.folder() / "HKEY_CURRENT_USER.reg.backup";
    WriteFileBytes(leftover, std::string(4096, 'x'));
    WriteFileBytes(other, "a file of the user's");
    // Any successful write sets off the clean-up; creating a key is enough.
    Create("After");
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(other));
}

} // namespace
} // namespace kx
