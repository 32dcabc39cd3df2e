#pragma once

#include <memory>
#include <string>

#include "RecordingKernel.h"
#include "app/KxApp.h"

namespace kxtest {

// The main program's application object for programFolder, bound to the
// objects of kernel, which has no project tree yet (its tree calls answer
// "not implemented").
inline std::unique_ptr<kx::app::CKxApp> MakeAppOnRecordingKernel(const std::string& programFolder,
                                                                 RecordingKernel& kernel)
{
    kernel.Fail("CProject", 48, kx::E_NOTIMPL);
    auto app = std::make_unique<kx::app::CKxApp>(programFolder);
    app->project = kx::app::CProjectProxy(kernel.Make("CProject"));
    app->preferenceSet = kx::app::CPreferenceSetProxy(kernel.Make("CPreferenceSet"));
    app->SetObjectMaker([&kernel](const std::string& progId, const kx::IID&, kx::HRESULT*) {
        return kernel.MakeByProgId(progId);
    });
    return app;
}

} // namespace kxtest
