/*
 * Checks a settings store that keeps sections and named values under one registry key. The fixture
 * opens the store on a scoped registry, and the tests write through it, then read back through it
 * or directly from the registry to see how a value is kept. They also cover reads of missing or
 * mistyped values, file calls that have no effect, and a registry folder that cannot be created.
 */
#include "model/CRegistry.h"

#include <gtest/gtest.h>

#include "support/ScopedRegistry.h"

namespace kx {
namespace {

class CRegistryTest : public ::testing::Test {
protected:
    // Declared before the store, so it is in place when the store opens its key and outlives it.
    kxtest::ScopedRegistry registry;
    CRegistry store{HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0"};
};

TEST_F(CRegistryTest, ValuesComeBackAsWritten)
{
    store.SetInt("Part0", "Count", -12);
    store.SetBool("Part0", "Flag", 2);
    store.SetString("Part0 Operation0", "Name", "Roughing \"1\"");
    store.SetDouble("Part0", "Small", 1e-7);
    store.SetDouble("Part0", "Seven", 0.1234567);
    store.SetFloat("Part0", "Float", 0.3f);
    registry.reload();
    EXPECT_EQ(store.GetInt("Part0", "Count", 0), -12);
    EXPECT_EQ(store.GetBool("Part0", "Flag", 0), 2); // a bool is the stored number
    EXPECT_EQ(store.GetInt("Part0", "Flag", 0), 2);
    EXPECT_EQ(store.GetString("Part0 Operation0", "Name", ""), "Roughing \"1\"");
    EXPECT_EQ(store.GetDouble("Part0", "Small", 5), 1e-7);
    EXPECT_EQ(store.GetDouble("Part0", "Seven", 5), 0.1234567);
    EXPECT_EQ(store.GetFloat("Part0", "Float", 5), 0.3f);
    int stored = 0;
    RegKey section;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0\\Part0", section), RegError::Ok);
    std::string text;
    EXPECT_EQ(RegQueryString(section, "Small", text), RegError::Ok); // doubles are text
    EXPECT_EQ(text, "1e-07");
    (void)stored;
}

TEST_F(CRegistryTest, MissingValuesGiveTheDefaultAndLeaveAnEmptySection)
{
    EXPECT_EQ(store.GetInt("Part9", "Count", 41), 41);
    EXPECT_EQ(store.GetString("Part9", "Name", "def"), "def");
    EXPECT_EQ(store.GetDouble("Part9", "X", 1e-7), 1e-7);
    EXPECT_EQ(store.GetFloat("Part9", "Y", 2.5f), 2.5f);
    RegKey section;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0\\Part9", section), RegError::Ok);
    std::string name;
    // Reading created the section but wrote no default into it: even the first value is missing.
    EXPECT_EQ(RegEnumValue(section, 0, name), RegError::NoMoreItems);
}

TEST_F(CRegistryTest, AValueOfAnotherTypeReadsAsMissing)
{
    store.SetString("S", "Text", "12");
    store.SetInt("S", "Number", 7);
    // The integer read does not parse text, though "12" would be a number.
    EXPECT_EQ(store.GetInt("S", "Text", -1), -1);
    EXPECT_EQ(store.GetString("S", "Number", "d"), "d");
    // Doubles are kept as text, so a string that holds a number reads as one.
    EXPECT_EQ(store.GetDouble("S", "Text", 0), 12.0);
}

TEST_F(CRegistryTest, LongTextsAreKeptWhole)
{
    const std::string path = "/home/user/" + std::string(400, 'p') + "/model.stl";
    store.SetString("Part0", "GeometryFile", path);
    EXPECT_EQ(store.GetString("Part0", "GeometryFile", ""), path);
}

TEST_F(CRegistryTest, LoadingAndSavingDoNothing)
{
    EXPECT_TRUE(store.IsOpen());
    EXPECT_TRUE(store.Load("/nonexistent"));
    EXPECT_TRUE(store.Save("/nonexistent"));
    EXPECT_TRUE(store.LoadOwnFile());
    EXPECT_TRUE(store.SaveOwnFile());
    EXPECT_FALSE(std::filesystem::exists("/nonexistent"));
}

TEST(CRegistryUnusable, ReportsOnlyThroughIsOpen)
{
    kxtest::TempDir dir;
    // A plain file stands where a folder would be needed, so no registry folder can be made below
    // it.
    kxtest::WriteFileBytes(dir.path() / "file", "x");
    const std::string old = std::getenv("KX_REGISTRY_DIR") ? std::getenv("KX_REGISTRY_DIR") : "";
    ::setenv("KX_REGISTRY_DIR", (dir.path() / "file" / "sub").c_str(), 1);
    // Needed after each change of the variable, so that no state of the earlier folder is used.
    ResetRegistryCache();
    CRegistry store(HKEY_CURRENT_USER, "Software\\Morvelle\\KxKernel 5.0");
    EXPECT_FALSE(store.IsOpen());
    store.SetInt("S", "v", 1);
    // The write was dropped without an error, so the default comes back.
    EXPECT_EQ(store.GetInt("S", "v", 9), 9);
    if (old.empty())
        ::unsetenv("KX_REGISTRY_DIR");
    else
        ::setenv("KX_REGISTRY_DIR", old.c_str(), 1);
    ResetRegistryCache();
}

} // namespace
} // namespace kx
