#pragma once

#include "kernel/AutomationObject.h"

namespace kx {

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
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CDefaultSet, KX_METHODS_CDefaultSet);
