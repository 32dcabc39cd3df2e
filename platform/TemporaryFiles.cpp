/*
 * Names, locks and cleans up the temporary files used when a target file is replaced. The template
 * and the cleanup build their names from the same Prefix, so the cleanup finds just what the
 * template produced. HoldTemporaryFile and RemoveIfStale compete for the same exclusive flock,
 * which is how a running write keeps its file from being removed.
 */
#include "platform/TemporaryFiles.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kx {
namespace {

constexpr std::string_view kMarker = ".kxsave-";
constexpr std::size_t kRandomLength = 6; // the XXXXXX that mkostemp fills

std::string Prefix(const std::filesystem::path& target, bool hidden)
{
    return (hidden ? "." : "") + target.filename().string() + std::string(kMarker);
}

bool IsAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Requires the exact length as well as the prefix: for "a.nc.kxsave-", "a.nc.kxsave-x7Kp2Q"
// matches but "a.nc.kxsave-x7Kp2Q.bak" does not.
bool IsRandomName(const std::string& name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!IsAlphanumeric(name[i]))
            return false;
    return true;
}

// Removes the file when it is a regular file of this user, old enough and
// held by no live write. The lock taken here keeps a write that starts now
// from holding the file while it goes.
void RemoveIfStale(const std::filesystem::path& file, std::chrono::seconds minAge)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of a matching name from
    // blocking the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    const bool candidate =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) >= minAge;
    if (candidate && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(file.c_str());
    ::close(fd);
}

} // namespace

std::string TemporaryFileTemplate(const std::filesystem::path& target, bool hidden)
{
    return (target.parent_path() / (Prefix(target, hidden) + std::string(kRandomLength, 'X'))).string();
}

bool HoldTemporaryFile(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void RemoveStaleFiles(const std::filesystem::path& folder, std::string_view prefix, std::chrono::seconds minAge)
{
    std::error_code ec;
    // An empty folder, as parent_path gives for a bare file name, means the current directory. An
    // error ends the walk quietly.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (IsRandomName(it->path().filename().string(), prefix))
            RemoveIfStale(it->path(), minAge);
    }
}

void RemoveLeftoverTemporaryFiles(const std::filesystem::path& target, bool hidden, std::chrono::seconds minAge)
{
    // hidden must equal the value given to TemporaryFileTemplate, or the names will not match.
    RemoveStaleFiles(target.parent_path(), Prefix(target, hidden), minAge);
}

} // namespace kx
