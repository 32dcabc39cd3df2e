/*
 * Spawns a child, gathers its standard output and error through one pipe until end of file or the
 * deadline, then reaps it. The order matters: the parent closes its own write end before reading,
 * or the pipe would never report its end, and it waits for the child only after reading, so that a
 * child with much output does not block on a full pipe.
 */
#include "support/RunProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kxtest {

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds,
                         const std::vector<std::string>& extraEnvironment, const std::string& workingFolder)
{
    ProcessResult result;
    if (argv.empty())
        return result;
    int pipeFds[2];
    // O_CLOEXEC keeps the original pipe ends out of the child; only the copies made on 1 and 2
    // below stay open there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    for (const std::string& e : extraEnvironment) {
        // The '=' belongs to the name so that replacing "PATH=" leaves an entry such as "PATHS=x"
        // alone. The old entry goes in either case; a bare name is not added back.
        const std::string name = e.substr(0, e.find('=')) + "=";
        std::erase_if(envText, [&](const std::string& entry) { return entry.starts_with(name); });
        if (e.find('=') != std::string::npos)
            envText.push_back(e);
    }
    std::vector<char*> env;
    // These pointers lead into envText, so they are taken only after its last change.
    for (std::string& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // After a timeout the loop goes round again, and the check at its top kills the child and
        // sets timedOut.
        if (ready <= 0)
            continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string SourceRoot()
{
    return std::string(KX_TEST_DATA_DIR) + "/../..";
}

} // namespace kxtest
