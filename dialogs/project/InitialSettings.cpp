/*
 * Lists the machines of a tool library and carries out the choice made among them.
 * ApplyInitialSettings checks both choices before it writes, so a refused call leaves the default
 * project and the preferences alone.
 */
#include "dialogs/project/InitialSettings.h"

#include <algorithm>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_ToolBase.h"
#include "model/DefaultProject.h"
#include "model/Library_ToolBase.h"
#include "model/MillingMachine.h"
#include "model/Preferences.h"

namespace kx {

std::vector<std::string> InitialMachineNames(const Library_ToolBase& machines)
{
    std::vector<std::string> names;
    for (int i = 0; i < machines.GetCount(); ++i)
        if (const ToolBase* tool = machines.GetEntry(i)->GetTool())
            names.push_back(tool->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

bool ApplyInitialSettings(const std::string& machine, int unit, KxProject** defaultProject,
                          const Library_ToolBase& machines, Preferences& preferences)
{
    // An empty name is not looked up, and a tool of another type casts to null; both count as no
    // machine.
    auto* chosen = dynamic_cast<MillingMachine*>(machine.empty() ? nullptr : machines.FindByName(machine));
    const unsigned textId = !chosen ? 372 : unit < 0 ? 418 : 0;
    if (textId != 0) {
        ShowMessage(LoadStr(textId), LoadStr(288), kMsgOk | kMsgIconWarning);
        return false;
    }
    SetDefaultProjectMachine(defaultProject, chosen);
    preferences.SetUnit(unit == 1);
    // Follows SetUnit because the sizes depend on the unit.
    preferences.ResetWizardFloatingSizes();
    return true;
}

} // namespace kx
