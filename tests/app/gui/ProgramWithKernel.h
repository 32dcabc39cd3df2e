/*
 * Gives each GUI test its own running program: SetUp starts it, waits for the main window and
 * loads a mesh, the test body drives it through app and main, and TearDown stops it.
 */
#pragma once

// The program started with the kernel built beside it, its main window on
// screen and the relief mesh of the main-road test loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/app.h>
#include <wx/toplevel.h>

#include "KernelBoxes.h"
#include "KernelFolders.h"
#include "KernelProgram.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kxtest {

using namespace kx;
using namespace kx::app;

// The shown top-level window titled title, or null.
inline wxTopLevelWindow* ShownWindowTitled(const wxString& title)
{
    // Hidden windows are passed over, so a caller polling this gets null until the window is up;
    // among equal titles the first listed wins.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(window); top && top->IsShown() && top->GetTitle() == title)
            return top;
    return nullptr;
}

class ProgramWithKernel : public testing::Test {
protected:
    void SetUp() override
    {
        PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
        app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
        ASSERT_TRUE(app->InitInstance({}));
        main = app->MainFrame();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitFor([&] { return main->IsShownOnScreen() && wxTheApp->GetTopWindow() == main; }));
        ASSERT_TRUE(WaitUntilPlaced(main));
        // Tests that open a new project load the mesh again from dir under this name.
        const std::filesystem::path stl = dir / "relief.stl";
        std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/e2e/relief_binary.stl", stl);
        ASSERT_TRUE(app->project.LoadGeometry(true, stl.string()));
    }

    // Runs even after a failed ASSERT in SetUp, so app may be only partly started.
    void TearDown() override { StopOnKernel(app); }

    // Members are destroyed in reverse order: app goes before the ui, boxes, dir and registry
    // declared above it.
    ScopedRegistry registry;
    TempDir dir;
    KernelBoxes boxes;
    ScriptedUserInterface ui;
    std::unique_ptr<CKxApp> app;
    CKxMainFrame* main = nullptr;
};

} // namespace kxtest
