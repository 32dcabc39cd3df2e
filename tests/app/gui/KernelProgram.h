#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "app/DrawFrame.h"
#include "app/DrawView.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "KernelBoxes.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kxtest {

// The program started in this process on the kernel built beside it, with
// its first view on screen; null when the start failed.
inline std::unique_ptr<kx::app::CKxApp> StartOnKernel(const std::string& programFolder,
                                                      const std::vector<std::string>& arguments)
{
    auto app = std::make_unique<kx::app::CKxApp>(programFolder);
    if (!app->InitInstance(arguments) || !app->MainFrame())
        return nullptr;
    kx::app::CKxDrawFrame* frame = app->MainFrame()->DrawFrame();
    if (!WaitFor([&] { return frame->View(0)->IsShownOnScreen(); }))
        return nullptr;
    return app;
}

// Ends the program as its exit does, the kernel last.
inline void StopOnKernel(std::unique_ptr<kx::app::CKxApp>& app)
{
    wxUIActionSimulator().MouseUp();
    if (app && app->MainFrame()) {
        app->MainFrame()->Destroy();
        // The views hand their contexts back while the kernel is there.
        WaitFor([&] { return app->MainFrame() == nullptr; });
    }
    if (app)
        app->ExitInstance();
    app.reset();
    kx::CoFreeUnusedLibraries();
}

// What a test of the program on the real kernel holds: a registry store, a
// folder, answers to the kernel's boxes and a user interface of its own, and
// the program, which goes first.
struct ProgramOnKernel {
    ScopedRegistry registry;
    TempDir dir;
    KernelBoxes boxes;
    ScriptedUserInterface ui;
    std::unique_ptr<kx::app::CKxApp> app;
};

} // namespace kxtest
