#pragma once

#include "kernel/AutomationObject.h"

namespace kx {

// "KxKernel.Project": the project object through which the main program
// drives all CAM work. Its dispatch table is complete; the methods come with
// the project model, and until then each answers E_NOTIMPL at its fixed
// dispatch id.
class CProject : public CKxAutomationObject<CProject> {
public:
    static constexpr char kClassName[] = "CProject";

private:
    friend class CKxAutomationObject<CProject>;
    CProject() = default;
    ~CProject() override;
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CProject, KX_METHODS_CProject);
