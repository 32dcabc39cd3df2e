#include "kernel/DefaultSet.h"

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

kx::CDefaultSet::~CDefaultSet() = default;

namespace kx {

namespace {

constexpr unsigned kCaptionWarning = 275;
constexpr unsigned kWarnPart = 436;
constexpr unsigned kWarnOperation = 437;
constexpr unsigned kWarnView = 438;
constexpr unsigned kWarnProject = 741;
constexpr unsigned kWarnOperation2D = 759;
constexpr unsigned kWarnOperationBitmap = 492;

bool HasDefaultPart()
{
    return TheDefaultProject && TheDefaultProject->GetPartCount() > 0;
}

bool Warned(unsigned text)
{
    return ShowMessage(LoadStr(text), LoadStr(kCaptionWarning), kMsgOkCancel | kMsgIconWarning | kMsgSetForeground) ==
           kButtonOk;
}

} // namespace

Part* CDefaultSet::WarnedDefaultPart(unsigned text)
{
    if (!HasDefaultPart() || !Warned(text))
        return nullptr;
    return GetDefaultPart(&TheDefaultProject);
}

Operation_Base* CDefaultSet::ChooseDefaultOperation(Part& part, int kind)
{
    const int counts[] = {part.CountOperations2D(), part.CountOperations3D(), part.CountOperationsBitmap()};
    if (counts[kind] < 2) {
        switch (kind) {
        case 0: return part.GetLastOperation2D() ? part.GetLastOperation2D() : part.GetTemplateOperation2D();
        case 1: return part.GetLastOperation3D() ? part.GetLastOperation3D() : part.GetTemplateOperation3D();
        default:
            return part.GetLastOperationBitmap() ? part.GetLastOperationBitmap() : part.GetTemplateOperationBitmap();
        }
    }
    // The chooser's filters: 1 3D, 2 2D, 3 bitmap.
    static constexpr int kFilters[] = {2, 1, 3};
    IProjectDialogs* dialogs = GetProjectDialogs();
    const int chosen = dialogs ? dialogs->ChooseOperation(part, kFilters[kind], false)
                               : FirstOperationOf(part, kFilters[kind]);
    if (chosen < 0 || chosen >= part.GetNumberOfOperations())
        return nullptr;
    Operation_Base* operation = part.GetOperation(chosen);
    return operation && operation->GetKind() == kind ? operation : nullptr;
}

bool CDefaultSet::Save(bool ok)
{
    return ok && SaveDefaultProject(&TheDefaultProject);
}

bool CDefaultSet::EditPartInDialog()
{
    Part* part = WarnedDefaultPart(kWarnPart);
    if (!part)
        return false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    bool modified = false;
    if (dialogs && !dialogs->EditPart(*part, nullptr, true, 0, modified))
        return false;
    part->SetOperationsShown(true, -1, nullptr);
    return Save(true);
}

bool CDefaultSet::EditOperationInDialog()
{
    Part* part = WarnedDefaultPart(kWarnOperation);
    Operation_Base* operation = part ? ChooseDefaultOperation(*part, OperationKind_3D) : nullptr;
    if (!operation)
        return false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    bool modified = false;
    return Save(!dialogs || dialogs->EditOperation3D(static_cast<Operation&>(*operation), nullptr, true, 0, modified));
}

bool CDefaultSet::EditViewInDialog(double x, double y, double z)
{
    Part* part = WarnedDefaultPart(kWarnView);
    if (!part)
        return false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    return Save(!dialogs || dialogs->EditDefaultView(*part, x, y, z));
}

bool CDefaultSet::EditProjectInDialog(bool)
{
    if (!HasDefaultPart() || !Warned(kWarnProject))
        return false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    return Save(!dialogs || dialogs->EditProject(*TheDefaultProject, nullptr, true));
}

bool CDefaultSet::EditOperation2DInDialog(bool)
{
    Part* part = WarnedDefaultPart(kWarnOperation2D);
    Operation_Base* operation = part ? ChooseDefaultOperation(*part, OperationKind_2D) : nullptr;
    if (!operation)
        return false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    bool modified = false;
    return Save(!dialogs || dialogs->EditOperation2D(static_cast<Operation2D&>(*operation), nullptr, modified));
}

bool CDefaultSet::EditOperationBitmapInDialog(bool)
{
    Part* part = WarnedDefaultPart(kWarnOperationBitmap);
    Operation_Base* operation = part ? ChooseDefaultOperation(*part, OperationKind_Bitmap) : nullptr;
    if (!operation)
        return false;
    IProjectDialogs* dialogs = GetProjectDialogs();
    bool modified = false;
    return Save(!dialogs || dialogs->EditOperationBitmap(static_cast<OperationBitmap&>(*operation), nullptr, true,
                                                         false, modified));
}

} // namespace kx
