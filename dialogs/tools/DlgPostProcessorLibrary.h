#pragma once

#include <string>

#include "dialogs/tools/DlgToolLibrary.h"

namespace kx {

class Library_PostProcessor;

// "PostProcessor Library": the postprocessors of the library, added, copied,
// edited and removed in the postprocessor sheet.
class CDlgPostProcessorLibrary : public CDlgToolLibrary {
public:
    static constexpr int kTemplateId = 2034;

    // preselected names the postprocessor selected first (none when empty).
    CDlgPostProcessorLibrary(Library_PostProcessor& library, wxWindow* owner, std::string preselected);

    // Selects the entry whose name is text; from the eleventh entry on the
    // list scrolls so that four entries stand above it.
    void SelectListBoxString(const std::string& text);

protected:
    bool RunSettings(ToolBase& tool, std::string& fileTitle, int mode) override;
    std::unique_ptr<ToolBase> NewTool() const override;
    std::unique_ptr<ToolBase> CopyOf(const ToolBase& tool) const override;
    bool AddToLibrary(ToolBase* tool, const std::string& fileTitle) override;
    // Warns that the changes reach no NC program of the open project when
    // none of its parts uses the postprocessor.
    void BeforeEdit(ToolBase& tool) override;
    void Select(const std::string& name) override { SelectListBoxString(name); }
};

} // namespace kx
