// The draw frame's views with the kernel built beside the program drawing
// into them: what the screen shows, how a drag turns a view, and the model
// coordinates under the pointer in the status bar.
#include <gtest/gtest.h>

#include "KernelBoxes.h"
#include "KernelFolders.h"
#include "KernelProgram.h"

#include <cstdio>
#include <filesystem>

#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "ScreenInput.h"
#include "app/DrawFrame.h"
#include "app/DrawView.h"
#include "app/Thumbwheel.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "common/RegistryHelpers.h"
#include "harness/GuiTest.h"
#include "platform/InprocServer.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;

class DrawViewWithKernel : public testing::Test, protected kxtest::ProgramOnKernel {
protected:
    void SetUp() override
    {
        kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
        app = kxtest::StartOnKernel(KX_PROGRAM_FOLDER, {});
        ASSERT_NE(app, nullptr);
        main = app->MainFrame();
        frame = main->DrawFrame();
    }

    void TearDown() override { kxtest::StopOnKernel(app); }

    // Shows layout and waits until every view it shows is on screen.
    void ShowLayout(int layout, int views)
    {
        frame->SetViewLayout(layout);
        ASSERT_TRUE(kxtest::WaitFor([&] { return frame->View(views - 1)->IsShownOnScreen(); }));
        frame->RedrawViews();
    }

    wxColour Background()
    {
        const std::int32_t colour = app->preferenceSet.BackgroundColor();
        return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }

    CKxMainFrame* main = nullptr;
    CKxDrawFrame* frame = nullptr;
};

TEST_F(DrawViewWithKernel, LayoutOneShowsFourDrawnQuadrants)
{
    ShowLayout(1, 4);
    const wxColour background = Background();
    for (int i = 0; i < 4; ++i) {
        CKxDrawView* view = frame->View(i);
        ASSERT_TRUE(view->HasRenderContext()) << i;
        EXPECT_NE(view->RenderContext(), 0) << i;
        const wxSize size = view->GetClientSize();
        ASSERT_GT(size.x, 20) << i;
        ASSERT_GT(size.y, 20) << i;
        // The kernel has cleared the whole quadrant to the background.
        for (const wxPoint p : {wxPoint(size.x / 2, size.y / 2), wxPoint(size.x - 5, size.y / 3)})
            EXPECT_TRUE(kxtest::WaitFor([&] { return kxtest::ScreenPixel(view, p) == background; }))
                << "view " << i << " at " << p.x << "," << p.y << ": "
                << kxtest::ScreenPixel(view, p).GetAsString().ToStdString();
    }
    // The active view's border is blue, the others' are not.
    for (int i = 0; i < 4; ++i) {
        const wxRect placed = frame->View(i)->PlacementRect();
        const wxPoint edge(placed.GetLeft() + placed.GetWidth() / 2, placed.GetTop());
        const wxColour blue(0, 0, 255);
        EXPECT_TRUE(kxtest::WaitFor([&] { return (kxtest::ScreenPixel(frame, edge) == blue) == (i == 0); }))
            << "view " << i << ": " << kxtest::ScreenPixel(frame, edge).GetAsString().ToStdString();
    }
}

TEST_F(DrawViewWithKernel, ARotationDragTurnsTheView)
{
    ShowLayout(0, 1);
    CKxDrawView* view = frame->View(0);
    double before[3] = {}, after[3] = {};
    view->ReadViewRotation(before[0], before[1], before[2]);
    wxUIActionSimulator sim;
    kxtest::MoveToAndWait(view, {100, 100});
    sim.MouseDown();
    ASSERT_TRUE(kxtest::WaitFor([&] { return view->HasCapture(); }));
    kxtest::MoveToAndWait(view, {160, 130});
    EXPECT_TRUE(view->IsFastDrawing());
    sim.MouseUp();
    ASSERT_TRUE(kxtest::WaitFor([&] { return !view->HasCapture(); }));
    EXPECT_FALSE(view->IsFastDrawing());
    view->ReadViewRotation(after[0], after[1], after[2]);
    EXPECT_TRUE(before[0] != after[0] || before[1] != after[1] || before[2] != after[2])
        << after[0] << " " << after[1] << " " << after[2];
}

// On a small main window the thumbwheels leave every pixel of the axis
// marker of the view in the lower left corner free, however it is turned:
// its labels come nearest the corner with an axis pointing down to the left.
TEST_F(DrawViewWithKernel, OnASmallWindowTheThumbwheelsLeaveTheAxisMarkerFree)
{
    main->SetSize(420, 320);
    ASSERT_TRUE(kxtest::WaitFor([&] { return main->GetSize() == wxSize(420, 320); }));
    const wxColour background = Background();
    struct Case {
        int layout, views;
        double rz;
    };
    const Case cases[] = {{0, 1, 225.0}, {0, 1, 205.0}, {0, 1, 245.0}, {1, 4, 225.0}, {1, 4, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", turned " << c.rz << " degrees");
        ShowLayout(c.layout, c.views);
        const wxRect area = frame->GetViewArea();
        int corner = -1;
        for (int i = 0; i < c.views; ++i) {
            const wxRect placed = frame->View(i)->PlacementRect();
            if (placed.GetLeft() <= area.GetLeft() && placed.GetBottom() >= area.GetBottom() - 1)
                corner = i;
        }
        ASSERT_GE(corner, 0);
        CKxDrawView* view = frame->View(corner);
        ASSERT_TRUE(app->project.SetViewpointRotation(corner, 0.0, 0.0, c.rz, 10));
        // The marker's pixels as the view draws them, with no wheel shown.
        frame->ShowThumbwheels(false, false);
        frame->RedrawViews();
        const wxRect screen = view->GetScreenRect();
        std::vector<wxPoint> marker;
        // Read once the view shows its drawing: mostly its background.
        const auto readMarker = [&] {
            const wxImage image = kxtest::ScreenImage(view);
            marker.clear();
            int cleared = 0;
            for (int y = std::max(2, image.GetHeight() - 100); y < image.GetHeight() - 2; ++y)
                for (int x = 2; x < std::min(100, image.GetWidth() - 2); ++x) {
                    if (wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == background)
                        ++cleared;
                    else
                        marker.push_back(frame->ScreenToClient(screen.GetTopLeft() + wxPoint(x, y)));
                }
            return cleared > static_cast<int>(marker.size()) && marker.size() > 100;
        };
        EXPECT_TRUE(kxtest::WaitFor(readMarker)) << marker.size() << " pixels of the marker";
        frame->ShowThumbwheels(true, false);
        int covered = 0;
        for (int i = 0; i < 6; ++i)
            for (const wxPoint& p : marker)
                covered += frame->Wheel(i)->GetRect().Contains(p) ? 1 : 0;
        EXPECT_EQ(covered, 0) << "of " << marker.size() << " pixels of the marker";
    }
}

TEST_F(DrawViewWithKernel, StatusPanesShowTheModelPointUnderThePointerInTheTopView)
{
    ShowLayout(1, 4);
    wxStatusBar* bar = main->GetStatusBar();
    CKxDrawView* top = frame->View(1);
    const wxPoint at(top->GetClientSize().x / 3, top->GetClientSize().y / 4);
    kxtest::MoveToAndWait(top, at);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !bar->GetStatusText(6).empty(); }));
    double xyz[3] = {};
    app->project.calculateScreenCoordinates(1, at.x, at.y, &xyz[0], &xyz[1], &xyz[2]);
    for (int i = 0; i < 3; ++i) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.2f", xyz[i]);
        EXPECT_EQ(bar->GetStatusText(6 + i).ToStdString(), expected) << "pane " << 6 + i;
        EXPECT_EQ(bar->GetStatusStyle(6 + i), wxSB_NORMAL);
        EXPECT_GE(bar->GetStatusWidth(6 + i), bar->GetTextExtent(expected).x);
    }
    // The default view is turned off the axes: no point to show.
    CKxDrawView* turned = frame->View(0);
    kxtest::MoveToAndWait(turned, {turned->GetClientSize().x / 2, turned->GetClientSize().y / 2});
    ASSERT_TRUE(kxtest::WaitFor([&] { return bar->GetStatusText(6).empty(); }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bar->GetStatusText(6 + i).empty()) << "pane " << 6 + i;
        EXPECT_EQ(bar->GetStatusStyle(6 + i), wxSB_FLAT);
        EXPECT_EQ(bar->GetStatusWidth(6 + i), 10);
    }
}

} // namespace
