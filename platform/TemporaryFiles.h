#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// A file is replaced safely by writing a temporary file beside it and
// renaming that over it. A write killed half-way leaves its temporary file
// behind; the next save of the same file removes such leftovers.
namespace kx {

// The mkostemp template of the temporary file that replaces target:
// "<folder>/<prefix><name>.kxsave-XXXXXX". hidden gives the prefix "."
// (a temporary file beside a user's file), else none.
std::string TemporaryFileTemplate(const std::filesystem::path& target, bool hidden);

// Removes the temporary files of target (as TemporaryFileTemplate names
// them) whose last change lies at least minAge back. Only the caller knows
// that no other save of target is running that could still be writing a
// younger one.
void RemoveLeftoverTemporaryFiles(const std::filesystem::path& target, bool hidden, std::chrono::seconds minAge);

} // namespace kx
