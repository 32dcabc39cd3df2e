#pragma once

#include <string>

#include "dialogs/tools/DlgToolLibrary.h"

namespace kx {

class Library_Cutter;

// "Cutter Library": the cutters of the library, added, copied, edited and
// removed in the cutter settings dialog.
class CDlgCutterLibrary : public CDlgToolLibrary {
public:
    static constexpr int kTemplateId = 2030;

    // preselected names the cutter selected first (none when empty).
    CDlgCutterLibrary(Library_Cutter& library, wxWindow* owner, std::string preselected);

protected:
    bool RunSettings(ToolBase& tool, std::string& fileTitle, int mode) override;
    std::unique_ptr<ToolBase> NewTool() const override;
    std::unique_ptr<ToolBase> CopyOf(const ToolBase& tool) const override;
    bool AddToLibrary(ToolBase* tool, const std::string& fileTitle) override;
};

} // namespace kx
