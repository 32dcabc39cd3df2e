#pragma once

#include <memory>
#include <string>

#include "RecordingKernel.h"
#include "app/KxApp.h"

namespace kxtest {

// The program started with its window against a recording kernel, as the
// start-up goes on once the kernel is bound; null when the start failed.
// The calls of the start are cleared.
inline std::unique_ptr<kx::app::CKxApp> StartAgainstRecordingKernel(RecordingKernel& kernel, const std::string& folder)
{
    // The kernel has no project tree yet.
    kernel.Fail("CProject", 48, kx::E_NOTIMPL);
    auto app = std::make_unique<kx::app::CKxApp>(folder);
    app->project = kx::app::CProjectProxy(kernel.Make("CProject"));
    app->preferenceSet = kx::app::CPreferenceSetProxy(kernel.Make("CPreferenceSet"));
    app->SetObjectMaker([&kernel](const std::string& progId, const kx::IID&, kx::HRESULT*) {
        return kernel.MakeByProgId(progId);
    });
    if (!app->StartWithKernel({}))
        return nullptr;
    kernel.calls.clear();
    return app;
}

} // namespace kxtest
