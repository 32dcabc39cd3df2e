#pragma once

#include <string>

#include "dialogs/tools/DlgToolLibrary.h"

namespace kx {

class Library_MillingMachine;
class Library_PostProcessor;

// "Machine Library": the machines of the library, added, copied, edited and
// removed in the machine settings dialog. A new machine starts on the
// postprocessor library's default postprocessor.
class CDlgMillingMachineLibrary : public CDlgToolLibrary {
public:
    static constexpr int kTemplateId = 2032;

    // preselected names the machine selected first (none when empty).
    CDlgMillingMachineLibrary(Library_MillingMachine& library, Library_PostProcessor& postProcessors,
                              wxWindow* owner, std::string preselected);

protected:
    bool RunSettings(ToolBase& tool, std::string& fileTitle, int mode) override;
    std::unique_ptr<ToolBase> NewTool() const override;
    std::unique_ptr<ToolBase> CopyOf(const ToolBase& tool) const override;
    bool AddToLibrary(ToolBase* tool, const std::string& fileTitle) override;

private:
    Library_PostProcessor& m_postProcessors;
};

} // namespace kx
