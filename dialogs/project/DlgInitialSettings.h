#pragma once

#include "common/wx/KXDialog.h"

namespace kx {

class KxProject;
class Library_ToolBase;
class Preferences;

// "Korvantix Welcome screen" of the first run: the user must choose the
// default machine of new projects and the measurement unit before the
// program is used. OK applies both; Escape applies nothing. It has no close
// box.
class CDlgInitialSettings : public CKXDialog {
public:
    static constexpr int kTemplateId = 2001;

    CDlgInitialSettings(wxWindow* parent, KxProject** defaultProject, const Library_ToolBase& machines,
                        Preferences& preferences);

protected:
    bool OnInitDialog() override;

private:
    // Takes the choices over from the controls and applies them; false,
    // with the first missing choice said, keeps the dialog open.
    bool DoDataExchange();
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    KxProject** m_defaultProject;
    const Library_ToolBase& m_machines;
    Preferences& m_preferences;
};

} // namespace kx
