#pragma once

#include <filesystem>
#include <string>

#include "common/RegistryHelpers.h"
#include "platform/Registry.h"
#include "support/ScopedRegistry.h"
#include "support/TempDir.h"

// A private registry store and folders for a kernel start, with the file
// locations pointing into a temporary folder so that no start creates
// folders anywhere else; the current directory comes back afterwards.
class KernelFolders {
public:
    KernelFolders()
    {
        std::filesystem::create_directories(dir / "kernel");
        for (const char* folder : {"drivers", "data", "temp"})
            std::filesystem::create_directories(dir / folder);
        const kx::Profile& profile = kx::KernelProfile();
        profile.WriteString("Preferences File Locations", "DataLocation", (dir / "data").string() + "/");
        profile.WriteString("Preferences File Locations", "DriversLocation", drivers());
        profile.WriteString("Preferences File Locations", "TempLocation", (dir / "temp").string() + "/");
        profile.WriteString("Preferences File Locations", "NCFileLocation", (dir / "data").string() + "/");
    }
    ~KernelFolders() { std::filesystem::current_path(cwd); }

    std::string kernelFolder() const { return (dir / "kernel").string() + "/"; }
    std::string drivers() const { return (dir / "drivers").string() + "/"; }

    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    std::filesystem::path cwd = std::filesystem::current_path();
};

inline int ReadDword(const kx::RegKey& root, const std::string& key, const std::string& name, int missing = -1)
{
    int value = missing;
    if (kx::ReadRegistryDword(root, key, name, value) != kx::kRegValueDone)
        return missing;
    return value;
}
