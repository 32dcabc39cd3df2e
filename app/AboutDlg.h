#pragma once

#include <string>
#include <string_view>

#include "common/wx/KXDialog.h"

// The About box: the program's version and build date, what it is for, and
// how to reach its maker.
namespace kx::app {

class CAboutDlg : public CKXDialog {
public:
    explicit CAboutDlg(wxWindow* parent);

    // The version line: string 222 with the version, its word size and the
    // date the program was built.
    static std::string VersionText();
    // The compiler's date ("Dec  5 2026") as 2026-12-05.
    static std::string BuildDate(std::string_view compilerDate);

protected:
    bool OnInitDialog() override;
};

} // namespace kx::app
