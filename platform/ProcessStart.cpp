/*
 * Starts other programs without a shell and looks after the private folders that hand files to
 * them. A caller makes a folder with NewFolder, starts the program, and gives folder and pid to
 * HandOver; Sweep then polls the pids and deletes a folder once its program has ended. The pid
 * also goes into an owner file in the folder, so that RemoveLeftovers in a later run can tell an
 * abandoned folder from one in use.
 */
#include "platform/ProcessStart.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace kx {

namespace {

constexpr const char* kOwnerFile = ".owner";
// A folder that never got its program may belong to a run that is just
// handing it over.
constexpr auto kUnclaimedAge = std::chrono::minutes(1);

// lstat looks at the path itself, so a symbolic link to a directory does not pass and Remove
// leaves it alone, as it does another user's folder.
bool IsOwnDirectory(const std::filesystem::path& path)
{
    struct stat s{};
    return ::lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::getuid();
}

bool ProcessIsRunning(pid_t pid)
{
    // Signal 0 only tests the pid, and EPERM means that a process of another user has it. Pids of
    // 0 and below address whole groups of processes.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid)
{
    if (program.empty())
        return ENOENT;
    std::vector<char*> argv;
    // Room for the program's name in front and the null that ends the vector.
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const bool onPath = program.find('/') == std::string::npos;
    const int error = onPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                             : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    return error;
}

bool ProgramHasEnded(pid_t pid)
{
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    return got != 0;
}

std::string UserTemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix, int& error)
{
    std::string pattern = (std::filesystem::path(parent) / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = errno;
        return {};
    }
    error = 0;
    return pattern;
}

HandedOverFiles::HandedOverFiles(std::string prefix, std::string parent)
    : prefix_(std::move(prefix)), parent_(std::move(parent))
{
}

std::string HandedOverFiles::NewFolder(int& error)
{
    return MakePrivateFolder(parent_, prefix_, error);
}

void HandedOverFiles::HandOver(const std::string& folder, pid_t pid)
{
    if (!folder.empty())
        std::ofstream(std::filesystem::path(folder) / kOwnerFile) << pid << '\n';
    entries_.push_back({folder, pid});
}

void HandedOverFiles::Remove(const std::string& folder)
{
    std::error_code ignored;
    if (!folder.empty() && IsOwnDirectory(folder))
        std::filesystem::remove_all(folder, ignored);
}

std::size_t HandedOverFiles::Sweep()
{
    // An ended program is reaped by the question itself, so its entry has to go in the same pass:
    // the system may give the pid to another process.
    std::erase_if(entries_, [](const Entry& entry) {
        if (!ProgramHasEnded(entry.pid))
            return false;
        Remove(entry.folder);
        return true;
    });
    return entries_.size();
}

void HandedOverFiles::RemoveLeftovers() const
{
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(parent_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // mkdtemp replaces the six X by six characters, so other lengths are not ours.
        if (name.size() != prefix_.size() + 6 || !name.starts_with(prefix_) || !IsOwnDirectory(it->path()))
            continue;
        if (std::any_of(entries_.begin(), entries_.end(),
                        [&](const Entry& entry) { return entry.folder == it->path().string(); }))
            continue;
        pid_t pid = 0;
        std::ifstream owner(it->path() / kOwnerFile);
        if (owner >> pid) {
            if (ProcessIsRunning(pid))
                continue;
        } else {
            // Without a readable pid the folder's age decides; a time that cannot be read keeps
            // the folder.
            std::error_code timeError;
            const auto changed = std::filesystem::last_write_time(it->path(), timeError);
            if (timeError || now - changed < kUnclaimedAge)
                continue;
        }
        Remove(it->path().string());
    }
}

} // namespace kx
