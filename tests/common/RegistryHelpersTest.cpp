/*
 * Checks the helpers that read, write, copy and delete registry keys, and the code resting on
 * them: the kernel profile, the "don't show again" flags and the correction of positions that are
 * off the screen. The fixture holds the registry for each test and adds small ways to create, find
 * and list keys under HKEY_CURRENT_USER. Tests set up keys with these or with the raw registry
 * calls, run one helper, and read the result back by another route where they can.
 */
#include "common/RegistryHelpers.h"

#include <climits>
#include <gtest/gtest.h>

#include "common/UserInterface.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"

namespace kx {
namespace {

class RegistryHelpers : public ::testing::Test {
protected:
    // Also opens a key that is already there and keeps its contents, and creates missing parents
    // on the way; the tests rely on both.
    RegKey Create(const std::string& path)
    {
        RegKey key;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, key), RegError::Ok);
        return key;
    }
    // Opens without creating, so asking does not change the answer.
    bool Exists(const std::string& path)
    {
        RegKey key;
        return RegOpenKey(HKEY_CURRENT_USER, path, key) == RegError::Ok;
    }
    std::vector<std::string> Subkeys(const std::string& path)
    {
        RegKey key;
        RegOpenKey(HKEY_CURRENT_USER, path, key);
        std::vector<std::string> names;
        std::string name;
        // Counts up until the first index without a subkey. The comparisons expect the names in
        // sorted order, not in the order of creation.
        for (std::size_t i = 0; RegEnumKey(key, i, name) == RegError::Ok; ++i)
            names.push_back(name);
        return names;
    }

    // GoogleTest builds a new fixture for each test, so each starts with its own registry object.
    kxtest::ScopedRegistry registry;
};

// The results mean: for a read, 2 no such key, 1 value read, 0 key present but value missing or
// unfit; for a write, 2 key created, 1 key already there, 0 failed. A missing key leaves the
// caller's variable alone, so its default survives.
TEST_F(RegistryHelpers, ValueHelpersReportTwoOneZero)
{
    int value = 77;
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, "Missing\\Key", "v", value), 2);
    EXPECT_EQ(value, 77); // untouched
    std::string text = "kept";
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Missing\\Key", "s", text), 2);
    EXPECT_EQ(text, "kept");

    EXPECT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, "New\\Key", "v", -5), 2); // key created
    EXPECT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, "New\\Key", "v", 9), 1);
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, "New\\Key", "v", value), 1);
    EXPECT_EQ(value, 9);

    // Set again so that the 0 below must come from the read.
    value = 77;
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, "New\\Key", "absent", value), 0);
    EXPECT_EQ(value, 0); // an existing key without the value gives 0
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "New\\Key", "absent", text), 0);

    RegKey key = Create("New\\Key");
    RegSetString(key, "s", "hello");
    // The limit is 256 bytes including the ending zero: 255 characters just fit, 256 do not.
    RegSetString(key, "long", std::string(256, 'x')); // 257 bytes with its zero
    RegSetString(key, "fits", std::string(255, 'y'));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "New\\Key", "s", text), 1);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "New\\Key", "long", text), 0);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "New\\Key", "fits", text), 1);
    EXPECT_EQ(text.size(), 255u);
    // A DWORD read takes any value of at most 4 bytes.
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, "New\\Key", "s", value), 0); // 6 bytes
    EXPECT_EQ(value, 0);
}

TEST_F(RegistryHelpers, WriteIntoAKeyThatCannotBeCreatedIsZero)
{
    // Registry key names may have at most 255 characters, so 300 make the creation fail.
    EXPECT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, std::string(300, 'k'), "v", 1), 0);
}

TEST_F(RegistryHelpers, DeletesAKeyTreeThreeLevelsDeep)
{
    RegKey leaf = Create("Root\\Tree\\A\\A1\\A11");
    Create("Root\\Tree\\A\\A2");
    Create("Root\\Tree\\B\\B1");
    RegSetDword(leaf, "v", 1);
    // Must survive, since the delete may take nothing beside the named key.
    Create("Root\\Sibling");
    EXPECT_TRUE(DeleteRegistryKeyTree(Create("Root"), "Tree"));
    EXPECT_FALSE(Exists("Root\\Tree"));
    EXPECT_EQ(Subkeys("Root"), std::vector<std::string>{"Sibling"});
    // A missing tree is reported as false, so true means that something was deleted.
    EXPECT_FALSE(DeleteRegistryKeyTree(Create("Root"), "Tree")); // already gone
}

TEST_F(RegistryHelpers, CopiesAKeyWithLargeValuesAndSubkeys)
{
    RegKey source = Create("Src");
    std::vector<unsigned char> big(5000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i % 251);
    RegSetBinary(source, "Big", big);
    RegSetString(source, "Text", "t");
    RegSetDword(Create("Src\\Child\\Grandchild"), "deep", 3);

    EXPECT_EQ(CopyRegistryKey(source, Create("Elsewhere"), "Copy"), 0);
    RegKey copy;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Elsewhere\\Copy", copy), RegError::Ok);
    std::vector<unsigned char> data;
    EXPECT_EQ(RegQueryBinary(copy, "Big", data), RegError::Ok);
    EXPECT_EQ(data, big);
    int deep = 0;
    // Two levels below the copied key, so finding it shows that the copy goes beyond direct
    // subkeys.
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, "Elsewhere\\Copy\\Child\\Grandchild", "deep", deep), 1);
    EXPECT_EQ(deep, 3);
}

TEST_F(RegistryHelpers, ACopyIntoItsOwnKeyDoesNotDescendIntoItself)
{
    // Subkeys whose names begin the new name are copied too; only the new
    // key itself is left out.
    RegKey parent = Create("Profile");
    for (const char* name : {"Set", "Settings", "Other"})
        RegSetDword(Create(std::string("Profile\\") + name), "v", 1);

    // The new key appears below the very key being copied. If it were not left out, the copy would
    // find itself as a subkey and go on into itself.
    EXPECT_EQ(CopyRegistryKey(parent, parent, "Settings Copy"), 0);
    EXPECT_EQ(Subkeys("Profile"), (std::vector<std::string>{"Other", "Set", "Settings", "Settings Copy"}));
    EXPECT_EQ(Subkeys("Profile\\Settings Copy"), (std::vector<std::string>{"Other", "Set", "Settings"}));

    // Deeper below the source the new key is left out as well.
    RegKey top = Create("Top");
    Create("Top\\Below");
    EXPECT_EQ(CopyRegistryKey(top, Create("Top\\Below"), "Copy"), 0);
    // Below is copied because it belongs to the source, but without the Copy inside it, so the new
    // Below is empty.
    EXPECT_EQ(Subkeys("Top\\Below\\Copy"), std::vector<std::string>{"Below"});
    EXPECT_TRUE(Subkeys("Top\\Below\\Copy\\Below").empty());
}

TEST_F(RegistryHelpers, ClampToScreenMovesOnlyPositionsOffTheScreen)
{
    kxtest::ScriptedUserInterface ui;
    // With a margin of 4 the last accepted position is 1920 - 4 = 1916 across and 1080 - 4 = 1076
    // down. One coordinate beyond its limit moves both to 4, 4.
    ui.setScreen({1920, 1080, 4});
    struct Case {
        int x, y, expectedX, expectedY;
    };
    const Case cases[] = {
        {100, 200, 100, 200},       {1916, 1076, 1916, 1076}, {-1, 500, 4, 4},
        {500, -1, 4, 4},            {1917, 10, 4, 4},         {10, 1077, 4, 4},
        {INT_MAX, INT_MAX, 4, 4},
    };
    for (const auto& c : cases) {
        int x = c.x, y = c.y;
        ClampToScreen(x, y);
        EXPECT_EQ(x, c.expectedX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.expectedY) << c.x << "," << c.y;
    }
    ui.setScreen({});
    int x = -50, y = -50;
    ClampToScreen(x, y); // no screen known: nothing changes
    EXPECT_EQ(x, -50);
    EXPECT_EQ(y, -50);
}

TEST_F(RegistryHelpers, TheKernelProfileKeepsTypedValuesInSections)
{
    const Profile& profile = KernelProfile();
    EXPECT_EQ(profile.GetInt("Section", "Number", 5), 5);
    EXPECT_FALSE(Exists("Software\\Morvelle\\KxKernel 5.0\\Section")); // reads create nothing
    EXPECT_TRUE(profile.WriteInt("Section", "Number", -3));
    EXPECT_TRUE(profile.WriteString("Section", "Text", "abc"));
    const std::vector<unsigned char> bytes = {1, 2, 3};
    EXPECT_TRUE(profile.WriteBinary("Settings", "Placement", bytes));

    // The values must still be there after a reload.
    registry.reload();
    EXPECT_EQ(profile.GetInt("Section", "Number", 5), -3);
    EXPECT_EQ(profile.GetString("Section", "Text", "d"), "abc");
    EXPECT_EQ(profile.GetInt("Section", "Text", 5), 5); // another type reads as missing
    EXPECT_EQ(profile.GetString("Section", "Number", "d"), "d");
    std::vector<unsigned char> data;
    EXPECT_TRUE(profile.GetBinary("Settings", "Placement", data));
    EXPECT_EQ(data, bytes);
    EXPECT_FALSE(profile.GetBinary("Settings", "Other", data));
    int raw = 0;
    // A section is a subkey of the profile's key and its numbers are DWORDs, so the plain helper
    // reads the same value, sign included.
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0\\Section", "Number", raw), 1);
    EXPECT_EQ(raw, -3);
}

TEST_F(RegistryHelpers, DontShowAgainFlagsAreSetOnlyByOne)
{
    EXPECT_FALSE(GetCheckboxFlag("RotationAxis")); // no key yet
    // 2 because the first flag creates the key; the later write finds it and gives 1.
    EXPECT_EQ(SetCheckboxFlag("RotationAxis", 1), 2);
    EXPECT_TRUE(GetCheckboxFlag("RotationAxis"));
    // Names are matched without regard to case, as the registry does.
    EXPECT_TRUE(GetCheckboxFlag("rotationaxis"));
    // Only a stored 1 counts as set. The 2 is written as it is, as the raw read below shows, yet
    // the flag reads as false.
    EXPECT_EQ(SetCheckboxFlag("RotationAxis", 2), 1);
    EXPECT_FALSE(GetCheckboxFlag("RotationAxis"));
    EXPECT_FALSE(GetCheckboxFlag("Other"));
    int value = 0;
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0\\Checkbox", "RotationAxis", value), 1);
    EXPECT_EQ(value, 2);
}

} // namespace
} // namespace kx
