/*
 * Keeps a process-wide list of the paths held by living RunInput objects, under one mutex, and
 * RunInputPaths hands out copies of them.
 */
#include "common/RunInputs.h"

#include <algorithm>
#include <mutex>

namespace kx {

namespace {

std::mutex& Guard()
{
    static std::mutex guard;
    return guard;
}

std::vector<const std::string*>& Held()
{
    static std::vector<const std::string*> held;
    return held;
}

} // namespace

// The list stores the address of path_, so the object must stay where it was built.
RunInput::RunInput(std::string path) : path_(std::move(path))
{
    const std::lock_guard lock(Guard());
    Held().push_back(&path_);
}

RunInput::~RunInput()
{
    const std::lock_guard lock(Guard());
    auto& held = Held();
    // Removal goes by address, so another holder of an equal path stays listed.
    held.erase(std::remove(held.begin(), held.end(), &path_), held.end());
}

std::vector<std::string> RunInputPaths()
{
    const std::lock_guard lock(Guard());
    std::vector<std::string> paths;
    for (const std::string* path : Held())
        paths.push_back(*path);
    return paths;
}

} // namespace kx
