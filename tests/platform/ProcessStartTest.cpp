/*
 * Starts real programs and checks what reaches them and what is cleaned up after them.
 * StartProgram returns an errno value and hands out a pid, which ProgramHasEnded then polls.
 * HandedOverFiles makes private folders, ties each one to the pid of the program that uses it, and
 * removes it in a Sweep after that program has ended. What an earlier run left behind is judged
 * from the disk alone, by name, owner file and age.
 */
#include "platform/ProcessStart.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace kx {
namespace {

// Reaps pid, waiting at most five seconds.
bool WaitUntilEnded(pid_t pid)
{
    for (int i = 0; i < 100; ++i) {
        if (ProgramHasEnded(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(StartProgram, ArgumentsReachTheProgramAsTheyAreWithoutAShell)
{
    kxtest::TempDir dir;
    // A shell given this path unquoted would split it at the spaces and the semicolon and run the
    // touch command.
    const std::filesystem::path folder = dir / "a b; $(touch pwned) 'q' \"d\"";
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "note args";
    const std::filesystem::path log = dir / "args";
    // The script logs its own path and each argument on a separate line. The stream is a temporary
    // that closes with this statement, which matters because Linux refuses to execute a file that
    // is still open for writing.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
                           << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::vector<std::string> arguments = {"file `x` $HOME | y", "*"};
    pid_t pid = 0;
    ASSERT_EQ(StartProgram(program.string(), arguments, pid), 0);
    // The log is complete only after the program has ended.
    ASSERT_TRUE(WaitUntilEnded(pid));
    std::ifstream in(log);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{program.string(), arguments[0], arguments[1]}));
    // The stray file would appear in the current folder or beside the program, so both places are
    // checked.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST(StartProgram, AMissingProgramIsAnError)
{
    kxtest::TempDir dir;
    pid_t pid = 0;
    // The failure must come back from the call itself, not as the exit code of a started child.
    EXPECT_EQ(StartProgram((dir / "missing").string(), {}, pid), ENOENT);
    EXPECT_EQ(StartProgram("", {}, pid), ENOENT);
    // Not executable.
    std::ofstream(dir / "plain") << "x";
    EXPECT_EQ(StartProgram((dir / "plain").string(), {}, pid), EACCES);
}

TEST(HandedOverFiles, FoldersArePrivateAndGoWhenTheirProgramEnds)
{
    kxtest::TempDir dir;
    HandedOverFiles files("kx-test-", dir.path().string());
    // Starts at -1 so that the 0 expected below must have been written by NewFolder.
    int error = -1;
    const std::string folder = files.NewFolder(error);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(error, 0);
    struct stat s{};
    ASSERT_EQ(stat(folder.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    std::ofstream(std::filesystem::path(folder) / "TempNC.nc") << "G0\n";
    pid_t pid = 0;
    // The short sleep keeps the program alive for the first Sweep, which must then report one
    // folder still in use.
    ASSERT_EQ(StartProgram("/bin/sh", {"-c", "sleep 0.3"}, pid), 0);
    files.HandOver(folder, pid);
    EXPECT_EQ(files.Sweep(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder));
    // Sweep returns the number of folders still waiting, so the loop ends when it reaches 0, or
    // after about five seconds.
    for (int i = 0; i < 100 && files.Sweep() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Removing a path that does not exist must pass quietly.
    HandedOverFiles::Remove((dir / "not mine").string());
    // NewFolder does not create a missing parent; it returns an empty name and the error code.
    HandedOverFiles elsewhere("kx-test-", (dir / "no such folder").string());
    EXPECT_TRUE(elsewhere.NewFolder(error).empty());
    EXPECT_EQ(error, ENOENT);
}

TEST(HandedOverFiles, ALaterRunRemovesWhatEndedProgramsLeft)
{
    kxtest::TempDir dir;
    auto make = [&](const std::string& name, const std::string& owner, bool old) {
        const std::filesystem::path folder = dir / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "TempNC.nc") << "G0\n";
        if (!owner.empty())
            std::ofstream(folder / ".owner") << owner << "\n";
        // The age is set last, because creating files inside the folder renews its modification
        // time.
        if (old)
            std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() -
                                                         std::chrono::hours(1));
        return folder;
    };
    // An ended program: its pid is reaped and free.
    pid_t ended = 0;
    ASSERT_EQ(StartProgram("/bin/true", {}, ended), 0);
    ASSERT_TRUE(WaitUntilEnded(ended));
    // A known owner decides regardless of age: the ended one's new folder goes, the running one's
    // old folder stays. Without an owner file age decides, so the fresh folder stays and the
    // hour-old one goes. Names must be the prefix plus exactly six characters: "ended1x" has seven
    // and is left alone.
    const auto endedFolder = make("kx-test-ended1", std::to_string(ended), false);
    const auto runningFolder = make("kx-test-runs01", std::to_string(getpid()), true);
    const auto newFolder = make("kx-test-fresh1", "", false);
    const auto oldFolder = make("kx-test-stale1", "", true);
    const auto otherName = make("kx-other-abcdef", "", true);
    const auto longerName = make("kx-test-ended1x", std::to_string(ended), true);

    // A new object has no record of the folders made above, as after a restart.
    HandedOverFiles("kx-test-", dir.path().string()).RemoveLeftovers();
    EXPECT_FALSE(std::filesystem::exists(endedFolder));
    EXPECT_TRUE(std::filesystem::exists(runningFolder));
    EXPECT_TRUE(std::filesystem::exists(newFolder));
    EXPECT_FALSE(std::filesystem::exists(oldFolder));
    EXPECT_TRUE(std::filesystem::exists(otherName));
    EXPECT_TRUE(std::filesystem::exists(longerName));
}

} // namespace
} // namespace kx
