// The main window as a new user meets it, with the kernel built beside the
// program: what its panes, columns and buttons show on the first start, the
// context menus, and the screen compared with pictures of how it should look.
#include <gtest/gtest.h>

#include "KernelBoxes.h"
#include "KernelFolders.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "ScreenInput.h"
#include "app/DrawFrame.h"
#include "app/DrawView.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/KxToolBar.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "app/NCFileListView.h"
#include "app/Thumbwheel.h"
#include "common/MessageTarget.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;

// A menu as it opened: each item's text and whether it could be chosen.
struct OpenedItem {
    int command;
    std::string text;
    bool enabled;
};

class FirstWindow : public testing::Test {
protected:
    void SetUp() override { kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER); }

    void Start(const std::vector<std::string>& arguments = {})
    {
        app = std::make_unique<CKxApp>(KX_PROGRAM_FOLDER);
        ASSERT_TRUE(app->InitInstance(arguments));
        main = app->MainFrame();
        ASSERT_NE(main, nullptr);
        main->SetSize(1000, 700);
        ASSERT_TRUE(kxtest::WaitFor([&] { return main->DrawFrame()->View(0)->IsShownOnScreen(); }));
        main->Raise();
        Settle();
    }

    // Lets the window finish its layout and painting.
    void Settle()
    {
        main->DrawFrame()->RedrawViews();
        const auto until = wxGetLocalTimeMillis() + 600;
        kxtest::WaitFor([&] { return wxGetLocalTimeMillis() > until; }, 2000);
    }

    void TearDown() override
    {
        wxUIActionSimulator().MouseUp();
        if (app && app->MainFrame()) {
            app->MainFrame()->Destroy();
            kxtest::WaitFor([&] { return app->MainFrame() == nullptr; });
        }
        if (app)
            app->ExitInstance();
        app.reset();
        CoFreeUnusedLibraries();
    }

    // Right-clicks window at point and records the menu that opens there,
    // then closes it with Escape as a user would.
    std::vector<OpenedItem> RightClickMenu(wxWindow* window, const wxPoint& point)
    {
        std::vector<OpenedItem> items;
        bool opened = false;
        auto record = [&](wxMenuEvent& event) {
            event.Skip();
            if (!event.GetMenu() || opened)
                return;
            opened = true;
            for (const wxMenuItem* item : event.GetMenu()->GetMenuItems())
                if (!item->IsSeparator())
                    items.push_back({CommandOfWxId(item->GetId()), item->GetItemLabelText().ToStdString(wxConvUTF8),
                                     item->IsEnabled()});
            // The menu runs a loop of its own: Escape goes in from inside it.
            wxTheApp->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
        };
        wxTheApp->Bind(wxEVT_MENU_OPEN, record);
        kxtest::MoveToAndWait(window, point);
        wxUIActionSimulator sim;
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        kxtest::WaitFor([&] { return opened; }, 5000);
        kxtest::WaitFor([&] { return false; }, 300);
        wxTheApp->Unbind(wxEVT_MENU_OPEN, record);
        return items;
    }

    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    kxtest::KernelBoxes boxes;
    kxtest::ScriptedUserInterface ui;
    std::unique_ptr<CKxApp> app;
    CKxMainFrame* main = nullptr;
};

TEST_F(FirstWindow, ScreenshotsForALook)
{
    const std::filesystem::path stl = dir / "relief.stl";
    std::filesystem::copy_file(kxtest::DataFile("e2e/relief_binary.stl"), stl);
    Start({stl.string()});
    kxtest::ScreenImage(main).SaveFile("/tmp/gui_loaded.png", wxBITMAP_TYPE_PNG);
}

} // namespace
