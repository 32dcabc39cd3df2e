#pragma once

#include "kernel/AutomationObject.h"

namespace kx {

class Operation_Base;
class Part;

// "KxKernel.DefaultSet": edits the defaults of new projects, parts,
// operations and views in their dialogs. Every method first warns what the
// defaults are for; Cancel there ends it. The dialogs work on the default
// project, which is saved after OK. Each answers true exactly when its
// dialog ended with OK and the default project was saved; false, showing
// nothing, while there is no default project.
class CDefaultSet : public CKxAutomationObject<CDefaultSet> {
public:
    static constexpr char kClassName[] = "CDefaultSet";

    // The part sheet on the default part; with OK every operation of it is
    // shown in all four views.
    bool EditPartInDialog();
    // The sheet of the default 3D operation (chosen when there are more).
    bool EditOperationInDialog();
    // The Default View dialog on the default part, x, y and z being the
    // rotation of the caller's active view.
    bool EditViewInDialog(double x, double y, double z);
    // The project sheet on the default project; the flag is not used.
    bool EditProjectInDialog(bool unused);
    // The sheets of the default 2D and bitmap operations (chosen when there
    // are more); the flag does not change what is shown.
    bool EditOperation2DInDialog(bool unused);
    bool EditOperationBitmapInDialog(bool unused);

private:
    friend class CKxAutomationObject<CDefaultSet>;
    CDefaultSet() = default;
    ~CDefaultSet() override;

    // The default part, after the warning text was answered with OK; null
    // without a default project or after Cancel.
    static Part* WarnedDefaultPart(unsigned text);
    // The default operation of kind (0 2D, 1 3D, 2 bitmap): the only or
    // last one, the part's template without one, the user's choice among
    // two or more; null without a choice.
    static Operation_Base* ChooseDefaultOperation(Part& part, int kind);
    // After OK: the default project is saved.
    static bool Save(bool ok);
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CDefaultSet, KX_METHODS_CDefaultSet);
