#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace kxtest {

// Points the registry store at a fresh temporary folder for the object's
// lifetime (KX_REGISTRY_DIR) and drops what the store had loaded, so every
// test starts from an empty store; afterwards the previous setting returns.
// An empty store is a first start, which makes the default data folder: the
// user's data home ($XDG_DATA_HOME) lies in the same temporary folder, so no
// test writes into the home of whoever runs it.
// Use it as a member of a test fixture or as a local in a test.
class ScopedRegistry {
public:
    ScopedRegistry();
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    const std::filesystem::path& folder() const { return dir_.path(); }
    // The file of HKEY_CURRENT_USER in the folder.
    std::filesystem::path currentUserFile() const;
    // Drops the store's cache so the next access reads the files again, as a
    // new process would.
    void reload() const;

private:
    TempDir dir_;
    std::optional<std::string> previous_;
    ScopedEnvironment dataHome_{"XDG_DATA_HOME", (dir_.path() / "data-home").string()};
};

} // namespace kxtest
