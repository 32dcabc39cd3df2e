#include "kernel/DefaultSet.h"

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"

kx::CDefaultSet::~CDefaultSet() = default;

bool kx::CDefaultSet::EditViewInDialog(double x, double y, double z)
{
    if (ShowMessage(LoadStr(438), LoadStr(275), kMsgOkCancel | kMsgIconWarning | kMsgSetForeground) != kButtonOk)
        return false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    if (dialogs && !dialogs->EditDefaultView(*GetDefaultPart(&TheDefaultProject), x, y, z))
        return false;
    SaveDefaultProject(&TheDefaultProject);
    return true;
}
