/*
 * Fits the general tool library dialog to milling machines by filling in its hooks for editing,
 * creating, copying and adding. Unlike a cutter, a machine refers to a post processor, so that
 * library is passed in as well: the settings dialog receives it, and new machines take their
 * default from it.
 */
#include "dialogs/tools/DlgMillingMachineLibrary.h"

#include "dialogs/tools/DlgMillingMachineSettings.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

constexpr ToolLibraryDialogKind kMachineLibraryDialog{
    "IDD_MACHINE_LIBRARY", CDlgMillingMachineLibrary::kTemplateId, "ShowWarningOnOpenMachineLib", 540, 371, 375, 376,
    390, 283};

} // namespace

CDlgMillingMachineLibrary::CDlgMillingMachineLibrary(Library_MillingMachine& library,
                                                     Library_PostProcessor& postProcessors, wxWindow* owner,
                                                     std::string preselected)
    : CDlgToolLibrary(kMachineLibraryDialog, library, std::move(preselected), owner), m_postProcessors(postProcessors)
{
}

// True only when the dialog was closed with OK.
bool CDlgMillingMachineLibrary::RunSettings(ToolBase& tool, std::string& fileTitle, int mode)
{
    CDlgMillingMachineSettings dialog(static_cast<MillingMachine&>(tool), m_postProcessors, fileTitle, mode, this);
    return dialog.DoModal() == wxID_OK;
}

std::unique_ptr<ToolBase> CDlgMillingMachineLibrary::NewTool() const
{
    auto machine = std::make_unique<MillingMachine>();
    machine->SetDefaults();
    // Set after SetDefaults, so the defaults cannot replace it. The cast is unchecked and relies
    // on this library holding only post processors.
    machine->SetPostProcessor(static_cast<PostProcessor*>(m_postProcessors.GetDefault()));
    return machine;
}

std::unique_ptr<ToolBase> CDlgMillingMachineLibrary::CopyOf(const ToolBase& tool) const
{
    auto machine = std::make_unique<MillingMachine>();
    machine->CopyFrom(static_cast<const MillingMachine&>(tool));
    return machine;
}

bool CDlgMillingMachineLibrary::AddToLibrary(ToolBase* tool, const std::string& fileTitle)
{
    // Both casts hold because the constructor accepts only a Library_MillingMachine and NewTool
    // and CopyOf make only machines.
    return static_cast<Library_MillingMachine&>(m_library).Add(static_cast<MillingMachine*>(tool), fileTitle);
}

} // namespace kx
