#pragma once

#include <filesystem>
#include <string>

#include "common/RegistryHelpers.h"

namespace kxtest {

// Points the kernel's profile at folders below dir and at the drivers
// beside the program, with settings of this version (so nothing older is
// imported), as the real kernel reads them at its start.
inline void PointKernelAt(const std::filesystem::path& dir, const std::string& programFolder)
{
    for (const char* name : {"data", "temp"})
        std::filesystem::create_directories(dir / name);
    const kx::Profile& profile = kx::KernelProfile();
    profile.WriteInt("General", "SettingsDate", 99991231);
    profile.WriteString("Preferences File Locations", "DataLocation", (dir / "data").string() + "/");
    profile.WriteString("Preferences File Locations", "DriversLocation", programFolder + "/drivers/");
    profile.WriteString("Preferences File Locations", "TempLocation", (dir / "temp").string() + "/");
    profile.WriteString("Preferences File Locations", "NCFileLocation", (dir / "data").string() + "/");
}

} // namespace kxtest
