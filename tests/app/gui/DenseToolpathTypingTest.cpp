// The program with a toolpath of more than a million movements drawn in its
// view (crosswise at 0.015 mm over the relief), in software OpenGL, where a
// whole picture of it takes seconds: the user opens the operation sheet and
// types at once, as soon as its window has the keyboard. The keys come from
// a thread of the test's own through the X server, so they arrive while the
// program is busy, as a user's do. The sheet keeps them and is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "app/DrawFrame.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "harness/XDisplay.h"

// X last: its macros (None, Bool) would hide names of the program's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using kxtest::ProgramWithKernel;

unsigned long XidOf(wxWindow* top)
{
    GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(top->GetHandle()));
    return window ? GDK_WINDOW_XID(window) : 0;
}

// Types text into whichever window takes the keyboard from the main window
// first, on a connection of its own, without waiting for the program.
class TypingAtOnce {
public:
    TypingAtOnce(unsigned long mainWindow, std::string text)
        : thread_([this, mainWindow, text] { Run(mainWindow, text); })
    {
    }
    ~TypingAtOnce() { thread_.join(); }
    bool Typed() const { return typed_; }

private:
    void Run(unsigned long mainWindow, const std::string& text)
    {
        auto display = kxtest::OpenXDisplay();
        if (!display)
            return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display.get(), &focus, &revert);
            if (focus != None && focus != PointerRoot && focus != mainWindow) {
                for (const char c : text) {
                    const KeyCode code = XKeysymToKeycode(display.get(), static_cast<KeySym>(c));
                    XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
                    XTestFakeKeyEvent(display.get(), code, False, CurrentTime);
                }
                XSync(display.get(), False);
                typed_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::atomic<bool> typed_{false};
    std::thread thread_;
};

class DenseToolpath : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        ProgramWithKernel::SetUp();
        if (HasFatalFailure())
            return;
        constexpr int kStrategy = 45, kCrosswise = 4, kStepsize = 75, kDistance = 76;
        ASSERT_EQ(app->project.SetProjectValueInt(0, 0, kStrategy, kCrosswise), 0);
        ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, kDistance, 0.015), 0);
        ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, kStepsize, 0.04), 0);
        app->project.SetProjectValueInt(0, 0, 3020, 0);
        ASSERT_TRUE(app->project.CalculateToolpaths(0));
        ASSERT_GT(MovementCount(), 1000000);
    }

    long MovementCount()
    {
        std::int32_t error = -1;
        kx::VARIANT points = app->project.GetProjectValues(0, 0, 270, &error);
        const long count = error == 0 && points.parray ? long(points.parray->rgsabound[0].cElements / 4) : 0;
        kx::VariantClear(&points);
        return count;
    }
};

// Calls painted at every paint of a dialog opened while it lives.
class SheetPaints : public wxModalDialogHook {
public:
    explicit SheetPaints(std::function<void()> painted) : painted_(std::move(painted)) { Register(); }
    ~SheetPaints() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        dialog->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            painted_();
            event.Skip();
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void()> painted_;
};

// The pixels of window on screen that differ from its most common colour.
int DrawnPixels(wxWindow* window)
{
    const wxImage image = kxtest::ScreenImage(window);
    std::map<unsigned long, int> colours;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            ++colours[(unsigned long)image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y)];
    int most = 0;
    for (const auto& [colour, count] : colours)
        most = std::max(most, count);
    return image.GetWidth() * image.GetHeight() - most;
}

TEST_F(DenseToolpath, TheOperationSheetTakesWhatIsTypedAtOnceAndIsDrawn)
{
    wxWindow* view = main->DrawFrame()->GetActiveDrawView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(kxtest::WaitFor([&] { return DrawnPixels(view) > 5000; }, 60000));
    wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
    std::string name;
    app->project.GetProjectValueString(0, 0, 70, &name);
    for (wxTreeItemId at = tree.GetRootItem(); at.IsOk(); at = tree.GetNextVisible(at))
        if (tree.GetItemText(at).utf8_string() == name)
            tree.SelectItem(at);
    // The views draw their whole picture again as the sheet opens, as after
    // a menu closed over them.
    view->Refresh(false);
    // The sheet is drawn while the view's picture is still under way: the
    // view's last paint comes after the sheet's first.
    int viewPaints = 0, viewPaintsBeforeSheet = -1;
    view->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++viewPaints;
        event.Skip();
    });
    SheetPaints sheetPaints([&] {
        if (viewPaintsBeforeSheet < 0)
            viewPaintsBeforeSheet = viewPaints;
    });
    const std::string typed = "4271";
    std::unique_ptr<TypingAtOnce> typing = std::make_unique<TypingAtOnce>(XidOf(main), typed);
    wxString focusedText;
    bool drawn = false;
    kxtest::RunModal([&] { return main->RunCommand(33301) ? 0 : 1; }, [&](wxDialog& sheet) {
        ASSERT_TRUE(kxtest::WaitFor([&] { return typing->Typed(); }, 60000));
        typing.reset();
        drawn = kxtest::WaitFor([&] { return DrawnPixels(&sheet) > 2000; }, 60000);
        kxtest::WaitFor([&] {
            auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
            focusedText = field ? field->GetValue() : wxString();
            return focusedText.Contains(typed);
        });
        kxtest::Press(sheet.FindWindow(wxID_CANCEL));
    });
    EXPECT_TRUE(drawn) << "the sheet stayed blank";
    EXPECT_GT(viewPaints, viewPaintsBeforeSheet) << "the sheet waited for the view's whole picture";
    EXPECT_TRUE(kxtest::WaitFor([&] { return DrawnPixels(view) > 5000; }, 60000)) << "the view stayed blank";
    EXPECT_TRUE(focusedText.Contains(typed)) << "the field with the keyboard holds \"" << focusedText << "\"";
}

} // namespace
