#pragma once

#include <filesystem>
#include <string>

#include <wx/dialog.h>
#include <wx/modalhook.h>

#include "common/RegistryHelpers.h"

namespace kxtest {

// The welcome screen of a first run, left with Escape (nothing chosen, the
// library's default machine kept) unless a test turns this off to answer it
// itself.
class FirstRunWelcome : public wxModalDialogHook {
public:
    static constexpr const char* kTitle = "Korvantix Welcome screen";
    static FirstRunWelcome& Get()
    {
        static FirstRunWelcome welcome;
        return welcome;
    }
    int Enter(wxDialog* dialog) override
    {
        return escape && dialog->GetTitle() == kTitle ? wxID_CANCEL : wxID_NONE;
    }
    void Exit(wxDialog*) override {}

    bool escape = true;

private:
    FirstRunWelcome() { Register(); }
};

// Points the kernel's profile at folders below dir, with a copy of the
// drivers beside the program (what a test saves or a language switch adds
// stays in the test's folder), and settings of this version (so nothing older
// is imported), as the real kernel reads them at its start. The first run's
// welcome screen is left with Escape (FirstRunWelcome).
inline void PointKernelAt(const std::filesystem::path& dir, const std::string& programFolder)
{
    FirstRunWelcome::Get().escape = true;
    for (const char* name : {"data", "temp", "drivers"})
        std::filesystem::create_directories(dir / name);
    for (const auto& entry : std::filesystem::directory_iterator(programFolder + "/drivers"))
        std::filesystem::copy_file(entry.path(), dir / "drivers" / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    const kx::Profile& profile = kx::KernelProfile();
    profile.WriteInt("General", "SettingsDate", 99991231);
    // A first run opens the wizard at the start; tests open it themselves.
    profile.WriteInt("Preferences Advanced", "ShowWizard", 0);
    profile.WriteString("Preferences File Locations", "DataLocation", (dir / "data").string() + "/");
    profile.WriteString("Preferences File Locations", "DriversLocation", (dir / "drivers").string() + "/");
    profile.WriteString("Preferences File Locations", "TempLocation", (dir / "temp").string() + "/");
    profile.WriteString("Preferences File Locations", "NCFileLocation", (dir / "data").string() + "/");
}

} // namespace kxtest
