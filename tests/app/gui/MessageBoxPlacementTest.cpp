// The kernel's message boxes stand centred over the main window under a
// window manager, which places a window that asks for no place of its own
// by free room, in the screen's corner: the box of a start whose
// command-line file cannot be read.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "RealKernelProgram.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/SplashWnd.h"
#include "harness/GuiTest.h"

namespace {

using namespace kx;
using namespace kx::app;

// Where the desktop put each box of the caption, its frame included, once
// the box is on screen; every box is then answered with OK.
class BoxPlacement : public wxModalDialogHook {
public:
    explicit BoxPlacement(std::string caption) : caption_(std::move(caption))
    {
        Register();
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        timer_.Start(100);
    }
    ~BoxPlacement() override { Unregister(); }

    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box || box->GetTitle() != caption_)
            return box ? wxID_OK : wxID_NONE;
        shown_ = box;
        seen_ = 0;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == shown_)
            shown_ = nullptr;
    }

    wxRect box;     // on the screen
    wxRect owner;   // the main window, on the screen, when the box came
    int boxes = 0;

private:
    void Look()
    {
        auto* widget = shown_ ? static_cast<GtkWidget*>(shown_->GetHandle()) : nullptr;
        if (!widget || !gtk_widget_get_mapped(widget) || CSplashWnd::Current() != nullptr)
            return;
        // The desktop may move a new window once after mapping it.
        if (++seen_ < 5)
            return;
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
        box = wxRect(frame.x, frame.y, frame.width, frame.height);
        if (wxWindow* top = wxTheApp->GetTopWindow())
            owner = top->GetScreenRect();
        ++boxes;
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    }

    std::string caption_;
    wxMessageDialogBase* shown_ = nullptr;
    int seen_ = 0;
    wxTimer timer_;
};

class MessageBoxPlacement : public kxtest::RealKernelProgram {};

TEST_F(MessageBoxPlacement, TheBoxOfABadFileAtTheStartStandsCentredOverTheMainWindow)
{
    const auto file = dir / "notes.stl";
    kxtest::WriteFileBytes(file, "Meeting on Monday.\n");
    BoxPlacement boxes("Geometry Error");
    CKxApp app(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app.InitInstance({file.string()}));
    ASSERT_EQ(boxes.boxes, 1);
    ASSERT_NE(app.MainFrame(), nullptr);
    const wxPoint boxCentre(boxes.box.x + boxes.box.width / 2, boxes.box.y + boxes.box.height / 2);
    const wxPoint ownerCentre(boxes.owner.x + boxes.owner.width / 2, boxes.owner.y + boxes.owner.height / 2);
    EXPECT_LE(std::abs(boxCentre.x - ownerCentre.x), 40)
        << "box at " << boxes.box.x << "," << boxes.box.y << " " << boxes.box.width << "x" << boxes.box.height
        << ", main window at " << boxes.owner.x << "," << boxes.owner.y << " " << boxes.owner.width << "x"
        << boxes.owner.height;
    EXPECT_LE(std::abs(boxCentre.y - ownerCentre.y), 40)
        << "box at " << boxes.box.x << "," << boxes.box.y << ", main window at " << boxes.owner.x << ","
        << boxes.owner.y << " " << boxes.owner.width << "x" << boxes.owner.height;
    Close(app);
}

} // namespace
