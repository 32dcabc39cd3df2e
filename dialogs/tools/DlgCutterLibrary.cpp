/*
 * Fits the general tool library dialog to cutters by filling in its four hooks: editing, creating,
 * copying and adding. The casts to Cutter and Library_Cutter rest on the constructor taking only a
 * Library_Cutter and on the tools made here being cutters.
 */
#include "dialogs/tools/DlgCutterLibrary.h"

#include "dialogs/tools/DlgCutterSettings.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"

namespace kx {

namespace {

constexpr ToolLibraryDialogKind kCutterLibraryDialog{
    "IDD_CUTTER_LIBRARY", CDlgCutterLibrary::kTemplateId, "ShowWarningOnOpenCutterLib", 542, 391, 395, 396, 404,
    284};

} // namespace

CDlgCutterLibrary::CDlgCutterLibrary(Library_Cutter& library, wxWindow* owner, std::string preselected)
    : CDlgToolLibrary(kCutterLibraryDialog, library, std::move(preselected), owner)
{
}

// Cancelling leaves tool and fileTitle as they were, since the settings dialog writes to both only
// on OK.
bool CDlgCutterLibrary::RunSettings(ToolBase& tool, std::string& fileTitle, int mode)
{
    CDlgCutterSettings dialog(static_cast<Cutter&>(tool), fileTitle, mode, this);
    return dialog.DoModal() == wxID_OK;
}

std::unique_ptr<ToolBase> CDlgCutterLibrary::NewTool() const
{
    auto cutter = std::make_unique<Cutter>();
    cutter->SetDefaults();
    return cutter;
}

std::unique_ptr<ToolBase> CDlgCutterLibrary::CopyOf(const ToolBase& tool) const
{
    auto cutter = std::make_unique<Cutter>();
    cutter->CopyFrom(static_cast<const Cutter&>(tool));
    return cutter;
}

bool CDlgCutterLibrary::AddToLibrary(ToolBase* tool, const std::string& fileTitle)
{
    return static_cast<Library_Cutter&>(m_library).Add(static_cast<Cutter*>(tool), fileTitle);
}

} // namespace kx
