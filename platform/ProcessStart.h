#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starting another program, and the private folders that hand it files.
namespace kx {

// Starts program with the argument vector [program, arguments...] and the
// caller's environment, never through a shell, so nothing in a path or a
// file name is read as a command. A program without '/' is looked up on
// PATH. 0 with pid set, else the system error.
int StartProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid);

// Whether a program started by StartProgram has ended; an ended one is
// reaped. A pid that is no child of this process counts as ended.
bool ProgramHasEnded(pid_t pid);

// The folder private folders are made in: $TMPDIR, else /tmp.
std::string UserTemporaryFolder();

// Makes a folder only the user can enter, "<parent>/<prefix>XXXXXX" with
// mkdtemp; its path, or empty with error set.
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix, int& error);

// Files handed to started programs, each in a private folder of its own
// that goes when its program has ended. The folder keeps the program's pid
// in a file, so that a later run removes what this one left behind when it
// ended before its programs did.
class HandedOverFiles {
public:
    explicit HandedOverFiles(std::string prefix, std::string parent = UserTemporaryFolder());
    HandedOverFiles(const HandedOverFiles&) = delete;
    HandedOverFiles& operator=(const HandedOverFiles&) = delete;

    const std::string& Prefix() const { return prefix_; }
    const std::string& Parent() const { return parent_; }
    // A new private folder; empty with error set when none can be made.
    std::string NewFolder(int& error);
    // The folder now belongs to the program pid; an empty folder only has
    // the program reaped when it ends.
    void HandOver(const std::string& folder, pid_t pid);
    // Removes a folder that no program got.
    static void Remove(const std::string& folder);
    // Removes the folders whose programs have ended; the folders still in
    // use.
    std::size_t Sweep();
    // Removes the folders of this prefix that earlier runs left: those whose
    // program is no longer running, and those that never got one.
    void RemoveLeftovers() const;

private:
    struct Entry {
        std::string folder;
        pid_t pid;
    };
    std::string prefix_;
    std::string parent_;
    std::vector<Entry> entries_;
};

} // namespace kx
