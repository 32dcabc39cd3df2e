/*
 * Runs the dialogs that edit the default project and saves it when they end with OK. Each method
 * passes the same gates in order: dialogs must be available, a default part must exist, and the
 * warning must be answered with OK. The operation methods share EditDefaultOperation, which also
 * picks the operation and hands it to a lambda that opens the matching sheet. A gate that fails, a
 * cancelled sheet or a failed save all come back as false.
 */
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

// A default project without parts counts as no default at all, even for the project sheet.
bool HasDefaultPart()
{
    return TheDefaultProject && TheDefaultProject->GetPartCount() > 0;
}

bool Warned(unsigned text)
{
    return ShowMessage(LoadStr(text), LoadStr(kCaptionWarning), kMsgOkCancel | kMsgIconWarning | kMsgSetForeground) ==
           kButtonOk;
}

// The default part, after the warning text was answered with OK; null
// without a window system to edit it in (method names the refused method),
// without a default project or after Cancel.
Part* WarnedDefaultPart(unsigned text, const char* method)
{
    // The order matters: the warning comes last, so the user is not asked to confirm an edit that
    // could not take place.
    if (!DialogsOrRefusal(kStrDialogHeadless, method) || !HasDefaultPart() || !Warned(text))
        return nullptr;
    return GetDefaultPart(&TheDefaultProject);
}

// The default operation of kind: the only or last one, the part's template
// without one, the user's choice among two or more; null without a choice.
Operation_Base* ChooseDefaultOperation(Part& part, int kind)
{
    // Indexed by kind, as is kFilters below, so both arrays rely on the kinds being numbered 2D,
    // 3D, bitmap from 0.
    const int counts[] = {part.CountOperations2D(), part.CountOperations3D(), part.CountOperationsBitmap()};
    // With no operation of the kind the getter for the last one gives null and the template is
    // used; with exactly one, that one is the last. From two on the user has to choose.
    if (counts[kind] < 2) {
        switch (kind) {
        case OperationKind_2D:
            return part.GetLastOperation2D() ? part.GetLastOperation2D() : part.GetTemplateOperation2D();
        case OperationKind_3D:
            return part.GetLastOperation3D() ? part.GetLastOperation3D() : part.GetTemplateOperation3D();
        default:
            return part.GetLastOperationBitmap() ? part.GetLastOperationBitmap() : part.GetTemplateOperationBitmap();
        }
    }
    // The chooser's filters: 1 3D, 2 2D, 3 bitmap.
    static constexpr int kFilters[] = {2, 1, 3};
    IProjectDialogs* dialogs = GetProjectDialogs();
    // The filter numbers differ from the kinds: a 2D request, at index 0, passes filter 2, and a
    // 3D request, at index 1, passes filter 1.
    const int chosen = dialogs ? dialogs->ChooseOperation(part, kFilters[kind], false)
                               : FirstOperationOf(part, kFilters[kind]);
    // A negative index means nothing was chosen, and the upper bound keeps GetOperation within the
    // part.
    if (chosen < 0 || chosen >= part.GetNumberOfOperations())
        return nullptr;
    Operation_Base* operation = part.GetOperation(chosen);
    // The callers' lambdas cast the operation statically to the class of its kind, so one of
    // another kind must not get through.
    return operation && operation->GetKind() == kind ? operation : nullptr;
}

// After OK the default project is saved; the answer says whether both
// happened.
bool Save(bool ok)
{
    // The short circuit keeps a cancelled dialog from writing the default project.
    return ok && SaveDefaultProject(&TheDefaultProject);
}

// After warning: the sheet (dialogs, operation) on the default operation of
// kind, then the save.
template <class Sheet>
bool EditDefaultOperation(unsigned warning, int kind, const char* method, Sheet sheet)
{
    Part* part = WarnedDefaultPart(warning, method);
    Operation_Base* operation = part ? ChooseDefaultOperation(*part, kind) : nullptr;
    if (!operation)
        return false;
    bool modified = false;
    // The sheet fills modified, but the result does not depend on it: OK saves even when nothing
    // was changed.
    return Save(sheet(*GetProjectDialogs(), *operation, modified));
}

} // namespace

bool CDefaultSet::EditPartInDialog()
{
    Part* part = WarnedDefaultPart(kWarnPart, "EditPartInDialog");
    if (!part)
        return false;
    bool modified = false;
    if (!GetProjectDialogs()->EditPart(*part, nullptr, true, 0, modified))
        return false;
    // Has to come before the save so that the shown state is stored with the default project;
    // after Cancel it is not reached.
    part->SetOperationsShown(true, -1, nullptr);
    return Save(true);
}

bool CDefaultSet::EditOperationInDialog()
{
    return EditDefaultOperation(kWarnOperation, OperationKind_3D, "EditOperationInDialog",
                                [](IProjectDialogs& dialogs, Operation_Base& operation, bool& modified) {
                                    return dialogs.EditOperation3D(static_cast<Operation&>(operation), nullptr, true,
                                                                   0, modified);
                                });
}

bool CDefaultSet::EditViewInDialog(double x, double y, double z)
{
    Part* part = WarnedDefaultPart(kWarnView, "EditViewInDialog");
    return part && Save(GetProjectDialogs()->EditDefaultView(*part, x, y, z));
}

// Goes through the gates itself instead of calling WarnedDefaultPart, because the sheet needs the
// project and not the part.
bool CDefaultSet::EditProjectInDialog(bool)
{
    IProjectDialogs* dialogs = DialogsOrRefusal(kStrDialogHeadless, "EditProjectInDialog");
    if (!dialogs || !HasDefaultPart() || !Warned(kWarnProject))
        return false;
    return Save(dialogs->EditProject(*TheDefaultProject, nullptr, true));
}

bool CDefaultSet::EditOperation2DInDialog(bool)
{
    return EditDefaultOperation(kWarnOperation2D, OperationKind_2D, "EditOperation2DInDialog",
                                [](IProjectDialogs& dialogs, Operation_Base& operation, bool& modified) {
                                    return dialogs.EditOperation2D(static_cast<Operation2D&>(operation), nullptr,
                                                                   modified);
                                });
}

bool CDefaultSet::EditOperationBitmapInDialog(bool)
{
    return EditDefaultOperation(kWarnOperationBitmap, OperationKind_Bitmap, "EditOperationBitmapInDialog",
                                [](IProjectDialogs& dialogs, Operation_Base& operation, bool& modified) {
                                    return dialogs.EditOperationBitmap(static_cast<OperationBitmap&>(operation),
                                                                       nullptr, true, false, modified);
                                });
}

} // namespace kx
