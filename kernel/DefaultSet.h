#pragma once

#include "kernel/AutomationObject.h"

namespace kx {

// "KxKernel.DefaultSet": edits the defaults of new projects, parts,
// operations and views in their dialogs. Its methods come with those dialogs;
// until then each answers E_NOTIMPL at its fixed dispatch id.
class CDefaultSet : public CKxAutomationObject<CDefaultSet> {
public:
    static constexpr char kClassName[] = "CDefaultSet";

    // After a warning that it changes how the views of new parts start: the
    // Default View dialog on the default part, x, y and z being the
    // rotation of the caller's active view. With OK the default project is
    // saved; true then.
    bool EditViewInDialog(double x, double y, double z);

private:
    friend class CKxAutomationObject<CDefaultSet>;
    CDefaultSet() = default;
    ~CDefaultSet() override;
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CDefaultSet, KX_METHODS_CDefaultSet);
