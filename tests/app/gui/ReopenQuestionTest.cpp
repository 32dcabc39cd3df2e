// Opening again, through File > Open and the desktop's file chooser, the
// project that is open with unsaved changes, also by a path through a link:
// the program asks whether to go back to the saved version; a name differing
// only in case is another file, opened after the question whether to save.
// Every box that asks is drawn as it comes on screen, before the pointer
// ever passes over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "GtkWidgets.h"
#include "ModalAnswers.h"
#include "RealKernelProgram.h"
#include "app/KxDoc.h"
#include "common/UserInterface.h"
#include "common/wx/WxUserInterface.h"
#include "support/TestMeshes.h"

// Last: X11 defines names (None, Status) the program's headers use.
#include "harness/XDisplay.h"

#include <gdk/gdkx.h>

#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

// How many colours the box holds where its label lies: what the toolkit has
// drawn into the box's own window, 0 when it cannot be read. The root
// window's picture is no witness here: under Xvfb it shows a window that
// lies wholly over another of the program's windows black, drawn or not,
// while the server's frame buffer holds it drawn.
size_t ColoursInBox(GtkWidget* box, GtkWidget* label)
{
    GdkWindow* window = gtk_widget_get_window(box);
    auto display = kxtest::OpenXDisplay();
    int x = 0, y = 0;
    if (!window || !display || !gtk_widget_translate_coordinates(label, box, 0, 0, &x, &y))
        return 0;
    // The label as far as it lies within the box's window.
    const int right = std::min(x + gtk_widget_get_allocated_width(label), gdk_window_get_width(window));
    const int bottom = std::min(y + gtk_widget_get_allocated_height(label), gdk_window_get_height(window));
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (right <= x || bottom <= y)
        return 0;
    XImage* image = XGetImage(display.get(), gdk_x11_window_get_xid(window), x, y, static_cast<unsigned>(right - x),
                              static_cast<unsigned>(bottom - y), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    std::set<unsigned long> colours;
    for (int row = 0; row < bottom - y; ++row)
        for (int column = 0; column < right - x; ++column)
            colours.insert(XGetPixel(image, column, row));
    XDestroyImage(image);
    return colours.size();
}

// Watches the next message box as it runs: whether its text is drawn on
// screen while the pointer stays where it is, then answers it No.
class BoxWatch : public wxModalDialogHook {
public:
    BoxWatch()
    {
        Register();
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
    }
    ~BoxWatch() override { Unregister(); }

    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            box_ = box;
            message = box->GetMessage().ToStdString(wxConvUTF8);
            timer_.StartOnce(50);
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

    std::string message; // the text of the box seen
    bool drawn = false;  // its text on screen
    size_t colours = 0;  // the colours the box held where its text lies

private:
    void Look()
    {
        auto* widget = static_cast<GtkWidget*>(box_->GetHandle());
        // The box's first label is the one holding its message.
        GtkWidget* label = widget ? kxtest::FindGtkWidget(widget, GTK_TYPE_LABEL) : nullptr;
        if (label && gtk_widget_get_mapped(label)) {
            colours = ColoursInBox(widget, label);
            drawn = colours > 1;
        }
        // A box not drawn after a few seconds stays so until the pointer
        // comes: a user would have seen it blank.
        if (drawn || ++looks_ > 80) {
            if (widget)
                gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_NO);
            return;
        }
        timer_.StartOnce(50);
    }

    wxMessageDialogBase* box_ = nullptr;
    wxTimer timer_;
    int looks_ = 0;
};

class ReopenQuestion : public kxtest::RealKernelProgram {
protected:
    void TearDown() override
    {
        kx::SetUserInterface(nullptr);
        RealKernelProgram::TearDown();
    }
    kx::WxUserInterface shown;
};

TEST_F(ReopenQuestion, OpeningTheChangedProjectAgainAsksToRevertInABoxDrawnAtOnce)
{
    constexpr int kOpen = 57601;
    kx::SetUserInterface(&shown);
    const fs::path geometry = dir / "box.stl";
    const fs::path other = dir / "other.stl";
    const fs::path project = dir / "job.kxj";
    kxtest::WriteFileBytes(geometry, kxtest::BoxStl(40, 30, 10));
    kxtest::WriteFileBytes(other, kxtest::BoxStl(20, 20, 5));

    auto app = std::make_unique<kx::app::CKxApp>(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app->InitInstance({geometry.string()}));
    ASSERT_NE(app->MainFrame(), nullptr);
    ASSERT_TRUE(app->Document()->DoSave(project.string()));
    fs::copy_file(project, dir / "JOB.kxj");
    fs::create_directory_symlink(dir.path(), dir / "link");
    {
        kxtest::WhenModalTitled transform("Add Geometry Transformation",
                                          [](wxDialog& dialog) { kxtest::Click(dialog.FindWindow(wxID_OK)); });
        ASSERT_TRUE(app->Document()->LoadGeometryFile(other.string()));
    }
    ASSERT_TRUE(app->project.IsModified());
    // The pointer away from where the boxes come.
    {
        auto display = kxtest::OpenXDisplay();
        ASSERT_TRUE(display);
        XWarpPointer(display.get(), 0L, DefaultRootWindow(display.get()), 0, 0, 0, 0, 1, 1);
        XSync(display.get(), False);
    }

    // Each box is answered No: the changes stay until the last case, which
    // opens another file without saving them.
    const struct {
        const char* chosen;
        const char* asked;
    } cases[] = {
        {"job.kxj", "Do you want to revert to the last saved version of your project?"},
        {"link/job.kxj", "Do you want to revert to the last saved version of your project?"},
        {"JOB.kxj", "Save changes to job.kxj?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        BoxWatch watch;
        {
            kxtest::FileDialogAnswer answer((dir / c.chosen).string());
            app->MainFrame()->RunCommand(kOpen);
        }
        EXPECT_EQ(watch.message, c.asked);
        EXPECT_TRUE(watch.drawn) << "colours where the text lies: " << watch.colours;
    }
    EXPECT_EQ(fs::path(app->Document()->GetPathName()).filename(), "JOB.kxj");
    EXPECT_FALSE(app->project.IsModified());
    Close(*app);
    app.reset();
}

} // namespace
