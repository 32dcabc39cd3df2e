// The program with the kernel built beside it shows its long work in the
// progress window: a calculation started from the menu rises in percent and
// stops at the user's Cancel.
#include <gtest/gtest.h>

#include "KernelBoxes.h"
#include "KernelFolders.h"

#include <filesystem>
#include <set>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;

// The shown top-level window titled title, or null.
wxTopLevelWindow* ShownWindowTitled(const wxString& title)
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(window); top && top->IsShown() && top->GetTitle() == title)
            return top;
    return nullptr;
}

class ProgressWindowInTheProgram : public testing::Test {
protected:
    void SetUp() override
    {
        kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
        app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
        ASSERT_TRUE(app->InitInstance({}));
        main = app->MainFrame();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsShownOnScreen() && wxTheApp->GetTopWindow() == main; }));
        const std::filesystem::path stl = dir / "relief.stl";
        std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/e2e/relief_binary.stl", stl);
        ASSERT_TRUE(app->project.LoadGeometry(true, stl.string()));
    }

    void TearDown() override
    {
        if (app && app->MainFrame()) {
            app->MainFrame()->Destroy();
            kxtest::WaitFor([&] { return app->MainFrame() == nullptr; });
        }
        if (app)
            app->ExitInstance();
        app.reset();
        CoFreeUnusedLibraries();
    }

    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    kxtest::KernelBoxes boxes;
    kxtest::ScriptedUserInterface ui;
    std::unique_ptr<CKxApp> app;
    CKxMainFrame* main = nullptr;
};

TEST_F(ProgressWindowInTheProgram, CalculateRisesAndCancelEndsItCancelled)
{
    // A grid fine enough that the calculation lasts while the user looks.
    app->project.OperationSetPrecision(0.03, 0.03);
    main->RunCommand(32821);
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_TRUE(kxtest::WaitFor([&] { return (progress = ShownWindowTitled("Calculating Toolpath...")) != nullptr; }));
    EXPECT_EQ(progress->GetParent(), main);
    // Nothing but the progress window takes input meanwhile.
    EXPECT_FALSE(main->IsEnabled());
    std::set<int> seen;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        progress = ShownWindowTitled("Calculating Toolpath...");
        wxWindow* percent = progress ? progress->FindWindow(XRCID("IDC_PROGRESS_PERCENT")) : nullptr;
        if (percent)
            seen.insert(wxAtoi(percent->GetLabel()));
        return seen.size() >= 2;
    })) << "percentages seen: " << seen.size() << " first " << *seen.begin() << ", messages " << ui.shown().size()
         << (ui.shown().empty() ? std::string() : ui.shown().front().text);
    ASSERT_NE(progress, nullptr);
    EXPECT_LT(*seen.rbegin(), 100);
    wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
    ASSERT_TRUE(cancel && cancel->IsShown());
    kxtest::Click(cancel);
    ASSERT_TRUE(kxtest::WaitFor([&] { return progress && !progress->IsShown(); }));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }));
    std::int32_t calculated = -1;
    EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
    EXPECT_EQ(calculated, 0);
    EXPECT_TRUE(main->IsEnabled());
}

} // namespace
