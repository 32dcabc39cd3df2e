#include <gtest/gtest.h>

#include "app/KxApp.h"
#include "common/RegistryHelpers.h"
#include "platform/Registry.h"
#include "support/ScopedRegistry.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;

TEST(BatchOutputName, OnePointGetsThePartNumberBeforeItElseTheIndexBehind)
{
    const struct {
        const char* output;
        int index;
        const char* expected;
    } cases[] = {
        {"out.nc", 0, "out.nc"},
        {"out.nc", 1, "out#2.nc"},
        {"out.nc", 2, "out#3.nc"},
        {"out", 0, "out"},
        {"out", 1, "out01"},
        {"out", 2, "out02"},
        {"my.job.nc", 0, "my.job.nc"},
        {"my.job.nc", 1, "my.job.nc01"},
        // Only the file name counts: a point in a folder or a leading "./"
        // changes neither the folder nor the rule.
        {"/home/a.b/out.nc", 1, "/home/a.b/out#2.nc"},
        {"./out.nc", 1, "./out#2.nc"},
        {"C:\\a.b\\out.nc", 1, "C:\\a.b\\out#2.nc"},
        {"/home/a.b/out", 11, "/home/a.b/out11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchOutputName(c.output, c.index), c.expected) << c.output << " part " << c.index;
}

TEST(CommandLine, FileTypeFollowsTheEndingInAnyCase)
{
    const std::pair<const char*, int> cases[] = {
        {"job.kxj", 0}, {"/a/JOB.KXJ", 0}, {"part.stl", 1}, {"part.DXF", 1}, {"w.kxw", 2},
        {"s.js", 3},    {"s.VBS", 3},      {"readme.txt", 4}, {"noending", 4}, {"", 4},
        {"dir.kxj/file", 4},
    };
    for (const auto& [file, type] : cases)
        EXPECT_EQ(ClassifyCommandLineFile(file), type) << file;
}

TEST(CommandLine, FlagsCountAsParametersButNeverAsFiles)
{
    const CommandLine line = ParseCommandLine({"-x", "job.kxj", "/tmp/out.nc"});
    ASSERT_EQ(line.parameters.size(), 3u);
    EXPECT_EQ(line.parameters[0], "x");
    EXPECT_EQ(line.fileName, "job.kxj");
    // The output of a batch is the second file, not the second parameter,
    // so a flag never turns the project itself into the output.
    EXPECT_EQ(line.Files(), (std::vector<std::string>{"job.kxj", "/tmp/out.nc"}));
}

TEST(CommandLine, FileNamesAreResolvedAgainstTheStartFolder)
{
    kxtest::TempDir start;
    kxtest::WriteFileBytes(start / "here.kxj", "");
    const std::string s = start.path().string();
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    } cases[] = {
        // The project and the output of a batch.
        {{"./job.kxj", "out.nc"}, {s + "/job.kxj", s + "/out.nc"}},
        {{"sub/../job.kxj", "../nc/out.nc"}, {s + "/job.kxj", start.path().parent_path().string() + "/nc/out.nc"}},
        {{"/abs/job.kxj", "out"}, {"/abs/job.kxj", s + "/out"}},
        {{"part.stl", "nc/out.nc"}, {s + "/part.stl", s + "/nc/out.nc"}},
        // A bare project name: the start folder's file when it is there,
        // else the stored folder's rule.
        {{"here.kxj", "out.nc"}, {s + "/here.kxj", s + "/out.nc"}},
        {{"job.kxj"}, {"job.kxj"}},
        // Flags stay as given; the file is the first parameter that is not
        // one.
        {{"-x", "part.stl"}, {"x", s + "/part.stl"}},
        // A script's arguments are its own.
        {{"run.js", "arg", "b.stl"}, {s + "/run.js", "arg", "b.stl"}},
        // Outside a batch the second name is not an output.
        {{"part.kxw", "other.stl"}, {s + "/part.kxw", "other.stl"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const CommandLine line = ResolveCommandLine(ParseCommandLine(c.arguments), s);
        EXPECT_EQ(line.parameters, c.expected) << (c.arguments.empty() ? "" : c.arguments[0]);
        EXPECT_EQ(line.fileName, line.Files().empty() ? std::string() : line.Files()[0]);
    }
}

TEST(CommandLine, ABatchIsAProjectOrGeometryWithAnOutput)
{
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"job.kxj", "out.nc"}, true},  {{"part.STL", "out"}, true},      {{"-x", "job.kxj", "out.nc"}, true},
        {{"job.kxj"}, false},           {{"job.kxj", "-x"}, false},       {{"run.js", "out.nc"}, false},
        {{"wizard.kxw", "out.nc"}, false}, {{}, false},
    };
    for (const auto& [arguments, batch] : cases)
        EXPECT_EQ(IsBatchRun(ParseCommandLine(arguments)), batch) << arguments.size();
}

TEST(CommandLine, ABareProjectNameComesFromTheStoredFolder)
{
    kxtest::ScopedRegistry registry;
    const RegKey& root = HKEY_CURRENT_USER;
    WriteRegistryDword(root, kPreferencesKey, "RememberLastDirectory", 0);
    RegKey key;
    ASSERT_EQ(RegCreateKey(root, kPreferencesKey, key), RegError::Ok);
    RegSetString(key, "DataLocation", "/data/");
    RegSetString(key, "LastDirectory", "/last/");
    EXPECT_EQ(ProjectPathFromCommandLine("job.kxj"), "/data/job.kxj");
    WriteRegistryDword(root, kPreferencesKey, "RememberLastDirectory", 1);
    EXPECT_EQ(ProjectPathFromCommandLine("job.kxj"), "/last/job.kxj");
    // A name with a folder, in either separator, stays as given.
    EXPECT_EQ(ProjectPathFromCommandLine("/p/job.kxj"), "/p/job.kxj");
    EXPECT_EQ(ProjectPathFromCommandLine("p\\job.kxj"), "p\\job.kxj");
}

} // namespace
