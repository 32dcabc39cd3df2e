#pragma once

#include <string>

#include "common/wx/KXDialog.h"

namespace kx {

class KxProject;
class Preferences;

// "Import / Export": writes all of the user's settings (the kernel's whole
// registry key) to an exchange file, and reads such a file back on another
// computer. The dialog only passes the buttons on to SettingsExchange.h.
class CDlgImportExport : public CKXDialog {
public:
    static constexpr int kTemplateId = 307;

    CDlgImportExport(wxWindow* parent, Preferences& preferences, KxProject** defaultProject);

    // 0 when the file names this version's key in its first 254 bytes, 1
    // another version's, 2 neither or unreadable.
    static int CheckRegistryFile(const std::string& path);

protected:
    bool OnInitDialog() override;

private:
    void OnExport(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    Preferences& m_preferences;
    KxProject** m_defaultProject;
};

} // namespace kx
