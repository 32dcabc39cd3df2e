#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "RecordingKernel.h"
#include "app/KxApp.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kxtest {

// The main program's application object for programFolder, bound to the
// objects of kernel. The recording kernel answers the placing of the project
// tree as not implemented, so the tree pane stays empty.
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

// The program started with its window against a recording kernel, as the
// start-up goes on once the kernel is bound; null when the start failed.
// The calls of the start are cleared.
inline std::unique_ptr<kx::app::CKxApp> StartAgainstRecordingKernel(RecordingKernel& kernel, const std::string& folder)
{
    auto app = MakeAppOnRecordingKernel(folder, kernel);
    if (!app->StartWithKernel({}))
        return nullptr;
    kernel.calls.clear();
    return app;
}

// What a test of the program on a recording kernel holds: a registry store,
// a user interface and a program folder of its own, the kernel, and the
// program, which goes first.
struct RecordedProgram {
    // How often the kernel was called with dispid on object.
    int Calls(const std::string& object, int dispid) const
    {
        return static_cast<int>(std::count(kernel.calls.begin(), kernel.calls.end(), KernelCall{object, dispid}));
    }

    ScopedRegistry registry;
    ScriptedUserInterface ui;
    TempDir folder;
    RecordingKernel kernel;
    std::unique_ptr<kx::app::CKxApp> app;
};

} // namespace kxtest
