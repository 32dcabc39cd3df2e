#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "KernelFolders.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/TempDir.h"

namespace kxtest {

// The program on the kernel built beside it, with a registry store and
// folders of its own; the current folder comes back after each test.
class RealKernelProgram : public testing::Test {
protected:
    void SetUp() override { PointKernelAt(dir.path(), KX_PROGRAM_FOLDER); }
    void TearDown() override
    {
        kx::CoFreeUnusedLibraries();
        std::filesystem::current_path(cwd);
    }

    // Ends the program as closing its window does: the window goes first,
    // then the kernel.
    void Close(kx::app::CKxApp& app)
    {
        if (app.MainFrame()) {
            app.MainFrame()->Destroy();
            EXPECT_TRUE(WaitFor([&] { return app.MainFrame() == nullptr; }));
        }
        app.ExitInstance();
        kx::CoFreeUnusedLibraries();
        std::filesystem::current_path(cwd);
    }

    ScopedRegistry registry;
    TempDir dir;
    std::filesystem::path cwd = std::filesystem::current_path();
};

} // namespace kxtest
