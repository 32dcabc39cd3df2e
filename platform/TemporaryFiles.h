#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

// A file is replaced safely by writing a temporary file beside it and
// renaming that over it. A write killed half-way leaves its temporary file
// behind; the next write of the same file removes such leftovers. A write
// holds a lock on its temporary file while it runs, so that no other
// process takes a live write's file for a leftover: the system drops the
// lock of a killed process.
namespace kx {

// The mkostemp template of the temporary file that replaces target:
// "<folder>/<prefix><name>.kxsave-XXXXXX". hidden gives the prefix "."
// (a temporary file beside a user's file), else none.
std::string TemporaryFileTemplate(const std::filesystem::path& target, bool hidden);

// Marks the open temporary file as one a live write holds, until it is
// closed; false when the system refuses the lock.
bool HoldTemporaryFile(int fd);

// Removes the temporary files of target (as TemporaryFileTemplate names
// them) that no live write holds and whose last change lies at least minAge
// back (a write may take a moment between making its file and holding it).
void RemoveLeftoverTemporaryFiles(const std::filesystem::path& target, bool hidden, std::chrono::seconds minAge);

// The same for the files of folder named prefix and six letters or digits
// (as mkstemp makes them) that belong to this process's user.
void RemoveStaleFiles(const std::filesystem::path& folder, std::string_view prefix, std::chrono::seconds minAge);

} // namespace kx
