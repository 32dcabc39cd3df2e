/*
 * Checks the version texts, the choice of language files, the current folder and the starting of
 * external programs. A language name is vetted before it becomes part of a path, and a name that
 * fails falls back to the English file. Started programs run on their own, so the test waits for
 * their output file instead of an exit code.
 */
#include "common/Utilities.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "support/TempDir.h"

namespace kx {
namespace {

using kxtest::ReadFileBytes;
using kxtest::WriteFileBytes;

TEST(Utilities, VersionsAndIdentity)
{
    EXPECT_EQ(GetVersionShort(), "5.0");
    EXPECT_EQ(GetVersionLong(), "5.0000");
    EXPECT_STREQ(kProductNameWithVersion, "Korvantix 5.0");
}

TEST(Utilities, LanguageFileNames)
{
    struct Case {
        const char* language;
        const char* extension;
        const char* expected;
    };
    // English in any case and the empty name use the base file, other names a file under lang/. An
    // empty extension leaves out the dot as well.
    const Case cases[] = {
        {"English", "dll", "resourcekernel.dll"},
        {"ENGLISH", "dll", "resourcekernel.dll"},
        {"", "dll", "resourcekernel.dll"},
        {"Deutsch", "dll", "lang/resourcekernelDeutsch.dll"},
        {"Portugues-BR_2", "", "lang/resourcekernelPortugues-BR_2"},
        {"Simplified Chinese", "", "lang/resourcekernelSimplified Chinese"},
        // Anything that could leave the folder is English.
        {"../../etc/passwd", "dll", "resourcekernel.dll"},
        {"x/y", "", "resourcekernel"},
        {"a\\b", "", "resourcekernel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLanguageFileName(c.language, "resourcekernel", c.extension), c.expected) << c.language;
}

TEST(Utilities, PlainLanguageNames)
{
    EXPECT_TRUE(IsPlainLanguageName("Deutsch"));
    EXPECT_TRUE(IsPlainLanguageName("Nederlands 2"));
    EXPECT_FALSE(IsPlainLanguageName(""));
    EXPECT_FALSE(IsPlainLanguageName(".."));
    // The literal is split because a hex escape takes every hex digit that follows, and the "a" of
    // "ais" would become part of \xA7.
    EXPECT_FALSE(IsPlainLanguageName("Fran\xC3\xA7" "ais"));
    EXPECT_FALSE(IsPlainLanguageName("a;b"));
}

TEST(Utilities, CurrentDirIsTheProcessFolder)
{
    EXPECT_EQ(GetCurrentDir(), std::filesystem::current_path().string());
}

// Waits until the file exists and is complete (its last line ends with
// "end"); the program runs on its own.
std::string WaitForOutput(const std::filesystem::path& file)
{
    // Up to 1000 pauses of 10 ms, so about ten seconds; after that the incomplete text is returned
    // and the caller's comparison shows it.
    for (int i = 0; i < 1000; ++i) {
        const std::string text = ReadFileBytes(file);
        // The length is tested first because size() - 4 would wrap around for a shorter text and
        // compare would throw.
        if (text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFileBytes(file);
}

TEST(Utilities, RunProgramStartsTheProgramWithoutAShell)
{
    kxtest::TempDir dir;
    // Folder and script both have a blank in their name, so the command works only if its quotes
    // are honoured.
    const auto folder = dir.path() / "my tools";
    std::filesystem::create_directory(folder);
    const auto script = folder / "write args.sh";
    const auto output = dir.path() / "args.txt";
    // Prints each argument in its own brackets, which shows where the command was split, then the
    // "end" line that WaitForOutput looks for.
    WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$KX_OUT\"\necho end >> \"$KX_OUT\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("KX_OUT", output.c_str(), 1);

    // A shell would act on the semicolon, $HOME and the backticks; here they have to arrive as
    // plain characters.
    const std::string command = "\"" + script.string() + "\" plain \"two words\" ;touch $HOME/x `id`";
    // A positive result only says that the program started, so the output is waited for. The
    // program finds its output file through KX_OUT, which is why that is set beforehand.
    EXPECT_GT(RunProgram(command), 0);
    EXPECT_EQ(WaitForOutput(output), "[plain]\n[two words]\n[;touch]\n[$HOME/x]\n[`id`]\nend\n");
    ::unsetenv("KX_OUT");
}

TEST(Utilities, RunProgramReportsAProgramThatCannotStart)
{
    // Zero means nothing was started, for an empty or blank command as much as for a program that
    // does not exist.
    EXPECT_EQ(RunProgram(""), 0);
    EXPECT_EQ(RunProgram("   "), 0);
    EXPECT_EQ(RunProgram("/nonexistent/program arg"), 0);
    EXPECT_EQ(RunProgram("\"no such program anywhere\""), 0);
}

} // namespace
} // namespace kx
