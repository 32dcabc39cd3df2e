#pragma once

#include "kernel/AutomationObject.h"

namespace kx {

// "KxKernel.DefaultSet": edits the defaults of new projects, parts,
// operations and views in their dialogs. Its methods come with those dialogs;
// until then each answers E_NOTIMPL at its fixed dispatch id.
class CDefaultSet : public CKxAutomationObject<CDefaultSet> {
public:
    static constexpr char kClassName[] = "CDefaultSet";

private:
    friend class CKxAutomationObject<CDefaultSet>;
    CDefaultSet() = default;
    ~CDefaultSet() override;
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CDefaultSet, KX_METHODS_CDefaultSet);
