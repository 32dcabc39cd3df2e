#pragma once

#include <string>

#include "common/wx/KXDialog.h"

// The About box: the program's version and build date, what it is for, and
// how to reach its maker.
namespace kx::app {

class CAboutDlg : public CKXDialog {
public:
    explicit CAboutDlg(wxWindow* parent);

    // The version line: string 222 with the long version, its word size
    // and the release date.
    static std::string VersionText();

protected:
    bool OnInitDialog() override;
};

} // namespace kx::app
