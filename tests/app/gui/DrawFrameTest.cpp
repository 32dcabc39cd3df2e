// The draw frame, its views and its thumbwheels against a kernel that
// records every call: where each layout puts the views, what the layout
// codes ask of the kernel, when a view draws, and what the mouse, the wheel
// and the thumbwheels turn into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <wx/uiaction.h>

#include "RecordedApp.h"
#include "RecordingKernel.h"
#include "ScreenInput.h"
#include "app/DrawFrame.h"
#include "app/ViewCaption.h"
#include "app/DrawView.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/Thumbwheel.h"
#include "harness/GuiTest.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kx::app;
using kxtest::KernelCall;

// One call of the project object with its arguments in the method table's
// order (by-reference arguments as 0).
struct Recorded {
    // Number of the project method called, the same number that Script and Calls take.
    int dispid;
    std::vector<double> args;
};

// Turns an argument into a double so that whole calls compare as plain lists of numbers. A type
// outside the four cases gives 0 and is not dropped, which keeps the later arguments at their
// positions.
double ValueOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I4: return v.lVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal ? 1 : 0;
    default: return 0;
    }
}

// Starts the program on the recording kernel for each test. Two logs run side by side: recorded
// holds the arguments of the methods given to Record, while kernel.calls serves Count for the
// others. A test that reads both has to clear both.
class DrawFrame : public testing::Test, protected kxtest::RecordedProgram {
protected:
    void SetUp() override
    {
        // Method 10, the tree states, fails with E_NOTIMPL from the start; the test of the failing
        // draw relies on this showing no message.
        kernel.Fail("CProject", 10, E_NOTIMPL);
        app = kxtest::MakeAppOnRecordingKernel(folder.path().string(), kernel);
        ASSERT_TRUE(app->StartWithKernel({}));
        main = app->MainFrame();
        ASSERT_NE(main, nullptr);
        frame = main->DrawFrame();
        ASSERT_TRUE(kxtest::WaitFor([&] { return frame->View(0)->IsShownOnScreen(); }));
        // Every view call the tests look at is recorded with its arguments.
        for (const int dispid : {15, 16, 17, 21, 23, 25, 26, 27, 110})
            Record(dispid, true);
        // Forgets the calls of the start, so that a count covers what the test itself causes.
        kernel.calls.clear();
    }

    void TearDown() override
    {
        // A test left early by a failed ASSERT can leave the simulated button pressed, which would
        // carry over into the next test's clicks and drags.
        wxUIActionSimulator().MouseUp();
        if (app->MainFrame())
            app->MainFrame()->Destroy();
        // Destroying a top-level window is put off until events run, so the frame has to be gone
        // before the app object it belongs to is released.
        kxtest::WaitFor([&] { return app->MainFrame() == nullptr; });
        app.reset();
    }

    // Records each call of dispid and answers it; during runs inside each
    // call, as the kernel's own windows run while it works.
    void Record(int dispid, bool answer, std::function<void()> during = {})
    {
        // The values are captured by copy because the script outlives this call; what during
        // itself captures by reference must still live when the method is called.
        kernel.Script("CProject", dispid, [this, dispid, answer, during](DISPPARAMS* params, VARIANT* result) {
            Recorded call{dispid, {}};
            // DISPPARAMS holds arguments last first, so the walk from the end restores the
            // method's order: a call with (0, 7) arrives as {7, 0} and is stored as {0, 7}.
            for (int i = static_cast<int>(params->cArgs) - 1; i >= 0; --i)
                call.args.push_back(ValueOf(params->rgvarg[i]));
            // Stored before during runs, so calls made from inside it come later in the list than
            // the call they interrupt.
            recorded.push_back(call);
            if (during)
                during();
            result->vt = VT_BOOL;
            result->boolVal = answer ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }

    // Gives copies, so a result held in a variable does not follow later calls; wait conditions
    // ask again on each try.
    std::vector<Recorded> Of(int dispid) const
    {
        std::vector<Recorded> out;
        for (const Recorded& r : recorded)
            if (r.dispid == dispid)
                out.push_back(r);
        return out;
    }

    // The views the kernel was asked to draw, in order.
    std::vector<int> DrawnViews() const
    {
        // The third argument of method 23 is the view's number. A view drawn twice appears twice.
        std::vector<int> out;
        for (const Recorded& r : Of(23))
            out.push_back(static_cast<int>(r.args[2]));
        return out;
    }

    // Reads the kernel's own log, which also covers methods without a Record script, such as 10,
    // 32 and 109. Clearing recorded does not reset it.
    int Count(int dispid) const { return Calls("CProject", dispid); }

    CKxDrawView* View(int i) const { return frame->View(i); }
    CThumbwheel* Wheel(int i) const { return frame->Wheel(i); }

    CKxMainFrame* main = nullptr;
    CKxDrawFrame* frame = nullptr;
    std::vector<Recorded> recorded;
};

TEST_F(DrawFrame, LayoutsPlaceTheViewsAsTheirTableSays)
{
    const wxRect area = frame->GetViewArea();
    const wxSize client = frame->GetClientSize();
    EXPECT_EQ(area, wxRect(30, 0, client.x - 30, client.y - 30)) << "left margin and bottom strip";
    // r and b lie one past the last pixel, unlike wxRect's GetRight and GetBottom, so neighbouring
    // panes can share an edge value without overlapping.
    const int l = area.GetLeft(), t = area.GetTop(), r = l + area.GetWidth(), b = t + area.GetHeight();
    const int w = area.GetWidth(), h = area.GetHeight();
    // An empty rectangle stands for a view the layout does not use; the loop below expects such a
    // view to be hidden.
    const wxRect none;
    auto span = [](int x0, int y0, int x1, int y1) { return wxRect(x0, y0, x1 - x0, y1 - y0); };
    // The edges are rounded down one by one, not the widths: an area 100 wide is cut at 33 and 66
    // in layout 5, which makes panes of 33, 33 and 34 pixels and leaves no gap at the right.
    const struct {
        int layout;
        wxRect views[4];
    } cases[] = {
        {0, {span(l, t, r, b), none, none, none}},
        {1, {span(l + w / 2, t, r, t + h / 2), span(l, t, l + w / 2, t + h / 2), span(l, t + h / 2, l + w / 2, b),
             span(l + w / 2, t + h / 2, r, b)}},
        {2, {span(l + w / 4, t, r, b), span(l, t, l + w / 4, t + h / 3), span(l, t + h / 3, l + w / 4, t + 2 * h / 3),
             span(l, t + 2 * h / 3, l + w / 4, b)}},
        {3, {span(l, t, l + w / 2, b), span(l + w / 2, t, r, b), none, none}},
        {4, {span(l, t, r, t + h / 2), span(l, t + h / 2, r, b), none, none}},
        {5, {span(l, t, l + w / 3, b), span(l + w / 3, t, l + 2 * w / 3, b), span(l + 2 * w / 3, t, r, b), none}},
    };
    for (const auto& c : cases) {
        frame->SetViewLayout(c.layout);
        EXPECT_EQ(frame->GetViewLayout(), c.layout);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(View(i)->PlacementRect(), c.views[i]) << "layout " << c.layout << " view " << i;
            EXPECT_EQ(View(i)->IsShown(), !c.views[i].IsEmpty()) << "layout " << c.layout << " view " << i;
            if (!c.views[i].IsEmpty()) {
                // The pane's border is the pixel around it.
                EXPECT_EQ(View(i)->GetRect(), wxRect(c.views[i]).Deflate(1)) << "layout " << c.layout << " view " << i;
            }
        }
    }
    // A code beyond the layouts leaves the views where they are.
    frame->LayoutViews(8);
    // Layout 5 was the last one set by the loop, so its first rectangle is the one that must have
    // stayed.
    EXPECT_EQ(View(0)->PlacementRect(), cases[5].views[0]);
}

TEST_F(DrawFrame, LayoutCodesAskTheKernelForViewpointsAndStoreTheLayout)
{
    // Codes 6 and 7 are not layouts of their own: they select layouts 1 and 2 and give the four
    // views their viewpoints as well.
    const struct {
        int code;
        int layout;
    } cases[] = {{6, 1}, {7, 2}};
    for (const auto& c : cases) {
        // Going back to the single view makes the code that follows a real change of layout,
        // without which the part's layout would not be stored. The log is cleared afterwards, so
        // this step's own calls do not count.
        frame->SetViewLayout(0);
        recorded.clear();
        EXPECT_TRUE(frame->SetViewLayout(c.code)) << c.code;
        EXPECT_EQ(frame->GetViewLayout(), c.layout) << c.code;
        std::vector<std::vector<double>> viewpoints;
        for (const Recorded& r : Of(21))
            viewpoints.push_back(r.args);
        // Each pair is a view and the viewpoint asked for it: view 0 gets 7, and views 1 to 3 get
        // 0 to 2. Both codes ask for the same four, in this order.
        EXPECT_EQ(viewpoints, (std::vector<std::vector<double>>{{0, 7}, {1, 0}, {2, 1}, {3, 2}})) << c.code;
        ASSERT_EQ(Of(27).size(), 1u) << c.code;
        EXPECT_EQ(Of(27)[0].args[0], c.layout) << "the part keeps layout " << c.layout << ", not " << c.code;
        EXPECT_EQ(frame->ActiveViewIndex(), 0);
    }
}

TEST_F(DrawFrame, SetViewLayoutAnswersWhetherItDidSomething)
{
    // Layout 1 is the one code 6 leads to, so no case changes the layout. View 2 is made active
    // because a reset to view 0 would otherwise go unnoticed.
    frame->SetViewLayout(1);
    frame->SetActiveDrawView(View(2));
    const struct {
        int code;
        bool answer;
        int viewpoints;
        bool redraw;
    } cases[] = {
        {6, true, 4, true},   // the same layout: the viewpoints and a redraw
        {1, false, 0, false}, // nothing to do
        {9, false, 0, false}, // no such code
    };
    for (const auto& c : cases) {
        recorded.clear();
        kernel.calls.clear();
        EXPECT_EQ(frame->SetViewLayout(c.code), c.answer) << c.code;
        EXPECT_EQ(frame->GetViewLayout(), 1) << c.code;
        EXPECT_EQ(Of(21).size(), static_cast<std::size_t>(c.viewpoints)) << c.code;
        // Method 109 asks whether the kernel is calculating, and a redraw asks it before drawing.
        // A count above zero therefore shows that a redraw was requested.
        EXPECT_EQ(Count(109) > 0, c.redraw) << c.code;
        EXPECT_TRUE(Of(27).empty()) << c.code << ": the part's layout did not change";
        EXPECT_EQ(frame->ActiveViewIndex(), 2) << c.code << ": the active view stays";
    }
}

TEST_F(DrawFrame, HiddenThumbwheelsGiveTheViewsTheirStrips)
{
    frame->SetViewLayout(0);
    const wxRect with = View(0)->GetRect();
    EXPECT_EQ(frame->TreeButtonStrip()->GetSize(), wxSize(28, 16));
    frame->ShowThumbwheels(false, true);
    const wxRect without = View(0)->GetRect();
    // The left margin shrinks from 30 to 20 pixels and does not vanish, because the tree button
    // strip stays there, narrowed by the same 10. The bottom strip goes entirely, which gives the
    // view its full 30 pixels.
    EXPECT_EQ(without.GetLeft(), with.GetLeft() - 10);
    EXPECT_EQ(without.GetRight(), with.GetRight());
    EXPECT_EQ(without.GetTop(), with.GetTop());
    EXPECT_EQ(without.GetBottom(), with.GetBottom() + 30);
    EXPECT_EQ(frame->TreeButtonStrip()->GetSize(), wxSize(18, 16));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(Wheel(i)->IsShown()) << i;
    frame->ShowThumbwheels(true, true);
    // Showing the wheels again has to restore the very same rectangle, so repeated switching does
    // not let the view drift.
    EXPECT_EQ(View(0)->GetRect(), with);
    EXPECT_TRUE(Wheel(1)->IsShown());
}

TEST_F(DrawFrame, ThumbwheelsSitAtTheirPlaces)
{
    const wxSize client = frame->GetClientSize();
    // Top of the bottom strip, from which the heights are measured, so the wheels follow the
    // frame's lower edge. The flat wheel reaches into both margins: its 46 pixels from t - 16 end
    // at t + 30, the bottom of the client area.
    const int t = client.y - 30;
    const wxRect expected[6] = {{7, t - 85, 16, 50},  {65, t + 7, 50, 16},  {0, t - 16, 46, 46},
                                {135, t + 7, 50, 16}, {7, t - 155, 16, 50}, {205, t + 7, 50, 16}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Wheel(i)->GetRect(), expected[i]) << "wheel " << i;
}

TEST_F(DrawFrame, APaneOfZeroSizeNeverDraws)
{
    const struct {
        int layout;
        std::vector<int> drawn;
    } cases[] = {{0, {0}}, {3, {0, 1}}, {5, {0, 1, 2}}, {1, {0, 1, 2, 3}}};
    for (const auto& c : cases) {
        frame->SetViewLayout(c.layout);
        // The last number in the list is the layout's last view; once it is on screen the new
        // layout has taken effect and the redraw can be judged.
        ASSERT_TRUE(kxtest::WaitFor([&] { return View(c.drawn.back())->IsShownOnScreen(); }));
        recorded.clear();
        frame->RedrawViews();
        std::vector<int> drawn = DrawnViews();
        // Merges repeats that stand next to each other, as a second try at a draw would leave: {0,
        // 0, 1} becomes {0, 1}. A view drawn out of turn or one that should be hidden still shows
        // in the comparison.
        drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
        EXPECT_EQ(drawn, c.drawn) << "layout " << c.layout;
    }
}

TEST_F(DrawFrame, AFailingDrawIsTriedOnceMoreThenKeptAsItIs)
{
    frame->SetViewLayout(0);
    for (const bool succeeds : {true, false}) {
        // Replaces the answer of method 23 for this round. The second round's failing answer stays
        // in force for the paint after the loop.
        Record(23, succeeds);
        recorded.clear();
        kernel.calls.clear();
        View(0)->Redraw();
        EXPECT_EQ(Of(23).size(), succeeds ? 1u : 2u) << succeeds;
        // The failing round fetches the tree states once and then draws again; a draw that
        // succeeds at once has no need of them.
        EXPECT_EQ(Count(10), succeeds ? 0 : 1) << "tree states between the two tries";
        EXPECT_TRUE(ui.shown().empty()) << "the tree states' E_NOTIMPL shows nothing";
    }
    // A paint of a failing view ends too.
    recorded.clear();
    View(0)->Refresh(false);
    // Two calls are the paint's first try and its single repeat. The drawing flag must be down
    // afterwards, since a failed draw that kept it would hold back later ones.
    ASSERT_TRUE(kxtest::WaitFor([&] { return Of(23).size() >= 2; }));
    EXPECT_FALSE(app->IsViewDrawing());
}

// A view to draw while another view's drawing runs a window of its own (a
// calculation's progress or message lets paints through) draws once that
// drawing ends, instead of staying blank.
TEST_F(DrawFrame, AViewToDrawWhileAnotherDrawsDrawsOnceThatDrawingEnds)
{
    frame->SetViewLayout(1);
    ASSERT_TRUE(kxtest::WaitFor([&] { return View(3)->IsShownOnScreen(); }));
    kxtest::WaitFor([] { return false; }, 300); // the new layout's own paints
    const auto drawsOfLast = [&] {
        const std::vector<int> drawn = DrawnViews();
        return std::count(drawn.begin(), drawn.end(), 3);
    };
    bool exposed = false;
    // Starts at -1, so the check for 0 cannot pass unless the count was really taken during the
    // drawing.
    long drawnMeanwhile = -1;
    // No events run between here and the Redraw of view 0 below, so that draw is the first to
    // reach this callback.
    Record(23, true, [&] {
        // The callback also runs inside later draws, view 3's own among them. The flag is set
        // before events run again, so the wait below is not nested a second time.
        if (exposed)
            return;
        exposed = true;
        View(3)->Refresh(false);
        // The condition never holds, so events run for the whole 300 ms, time enough for view 3's
        // paint to arrive while view 0 is still drawing.
        kxtest::WaitFor([] { return false; }, 300);
        drawnMeanwhile = drawsOfLast();
    });
    recorded.clear();
    View(0)->Redraw();
    ASSERT_TRUE(exposed);
    EXPECT_EQ(drawnMeanwhile, 0) << "one view draws at a time";
    EXPECT_TRUE(kxtest::WaitFor([&] { return drawsOfLast() > 0; })) << "the last view stays as it was";
    EXPECT_FALSE(app->IsViewDrawing());
}

TEST_F(DrawFrame, ARedrawDuringACalculationWaitsForTheKernel)
{
    frame->SetViewLayout(0);
    // From here the kernel reports that it is calculating, and a redraw has to be put off.
    kernel.AnswerBool("CProject", 109, true);
    recorded.clear();
    frame->RedrawViews();
    frame->RedrawViews();
    EXPECT_TRUE(frame->IsRedrawPending());
    EXPECT_TRUE(Of(23).empty()) << "nothing draws while the kernel calculates";
    // Cleared before the kernel reports itself free, so the count of method 32 below covers just
    // the redraw that was waiting.
    kernel.calls.clear();
    kernel.AnswerBool("CProject", 109, false);
    // The test makes no further request: the frame asks the kernel again by itself while events
    // run, and draws once the answer is no.
    ASSERT_TRUE(kxtest::WaitFor([&] { return !frame->IsRedrawPending(); }));
    EXPECT_FALSE(Of(23).empty());
    // A finished redraw asks after the geometry window once.
    EXPECT_EQ(Count(32), 1) << "one redraw for both requests";
}

TEST_F(DrawFrame, WheelNotchesZoomAboutTheCursor)
{
    frame->SetViewLayout(0);
    const wxPoint at(120, 90);
    kxtest::MoveToAndWait(View(0), at);
    // A notch forward multiplies by 1/1.1 and a notch back by 1.1, so two forward give 1/1.21 and
    // three back give 1.1 * 1.1 * 1.1 = 1.331.
    const struct {
        int notches;
        double factor;
    } cases[] = {{2, 1 / 1.21}, {-3, 1.331}};
    for (const auto& c : cases) {
        recorded.clear();
        kxtest::TurnWheel(c.notches);
        const std::size_t steps = static_cast<std::size_t>(std::abs(c.notches));
        // Notches are passed on one by one, not gathered into a single larger zoom, so the number
        // of calls equals the number of notches.
        ASSERT_TRUE(kxtest::WaitFor([&] { return Of(110).size() == steps; })) << c.notches;
        EXPECT_TRUE(View(0)->IsFastDrawing()) << "quick pictures while the wheel turns";
        double product = 1;
        for (const Recorded& r : Of(110)) {
            product *= r.args[1];
            EXPECT_EQ(r.args[0], 0);
            EXPECT_EQ(r.args[2], at.x);
            EXPECT_EQ(r.args[3], at.y);
            EXPECT_EQ(r.args[4], 34) << "zoom about a point";
        }
        EXPECT_NEAR(product, c.factor, 1e-12) << c.notches;
        EXPECT_EQ(main->MouseFunction(), 2) << "zooming while the wheel turns";
        // One full picture once the wheel rests, and the mouse function
        // back.
        ASSERT_TRUE(kxtest::WaitFor([&] { return !View(0)->IsFastDrawing(); })) << c.notches;
        ASSERT_TRUE(kxtest::WaitFor([&] { return main->MouseFunction() == 0; })) << c.notches;
        // The fourth argument of method 23 is 0 for a full picture. The last call counts, since
        // quick ones come before it.
        EXPECT_EQ(Of(23).back().args[3], 0) << "the last picture is the full one";
    }
}

TEST_F(DrawFrame, AZoomWindowMustExceedEightPixelsBothWays)
{
    frame->SetViewLayout(0);
    // The command is given once for all five drags, so the zoom window mode has to outlast drags
    // that zoom as well as those that are too small.
    main->RunCommand(32808);
    ASSERT_EQ(main->MouseFunction(), 3);
    // The limit is strict and applies to width and height separately, whatever the direction: 8
    // pixels one way fails even with 60 the other way, while 9 by 9 is enough.
    const struct {
        wxPoint by;
        bool zooms;
        wxPoint corner; // the top-left corner from the start
        wxSize size;
    } cases[] = {
        {{8, 60}, false, {}, {}},
        {{60, 8}, false, {}, {}},
        {{-8, -60}, false, {}, {}},
        {{9, 9}, true, {0, 0}, {9, 9}},
        {{-60, -30}, true, {-60, -30}, {60, 30}}, // drawn up and to the left
    };
    wxUIActionSimulator sim;
    wxPoint from(40, 100);
    for (const auto& c : cases) {
        // Each drag starts elsewhere, so no press makes a double click.
        from.x += 20;
        const wxPoint to = from + c.by;
        recorded.clear();
        kxtest::MoveToAndWait(View(0), from);
        sim.MouseDown();
        // The move may start once the view holds the mouse; before that it would not count as part
        // of a drag.
        ASSERT_TRUE(kxtest::WaitFor([&] { return View(0)->HasCapture(); })) << c.by.x << "," << c.by.y;
        kxtest::MoveToAndWait(View(0), to);
        sim.MouseUp();
        ASSERT_TRUE(kxtest::WaitFor([&] { return !View(0)->HasCapture(); }));
        ASSERT_EQ(Of(25).size(), c.zooms ? 1u : 0u) << c.by.x << "," << c.by.y;
        if (c.zooms) {
            const wxPoint corner = from + c.corner;
            // The corners go out as upper left and lower right, however the window was drawn. The
            // last drag starts at (140, 100) and ends at (80, 70), so the call is {0, 80, 70, 140,
            // 100}.
            const std::vector<double> expected = {0, double(corner.x), double(corner.y),
                                                  double(corner.x + c.size.x), double(corner.y + c.size.y)};
            EXPECT_EQ(Of(25)[0].args, expected);
        }
    }
}

TEST_F(DrawFrame, ADragOnAThumbwheelActsAndPutsThePointerBack)
{
    // A straight wheel turns by the move along it, the flat one by the sum
    // of both moves; the pointer goes back to the wheel's centre, on the
    // flat wheel to its lower left.
    const struct {
        int wheel;
        // Positions are in the wheel's own pixels. The centre of a 50 by 16 wheel is (25, 8); the
        // flat wheel is 46 by 46, and its pointer goes to (15, 30).
        wxPoint from, to, back;
        int dispid;
        // After the view's number come the amounts. Wheel 1 moves from 10 to 35 and passes 25; the
        // flat wheel adds 13 and 7 to 20. The wheels of method 17 double the move, and wheel 4
        // also turns its sign: -6 becomes -12, and 10 becomes -20.
        std::vector<double> args;
    } cases[] = {
        {1, {10, 8}, {35, 8}, {25, 8}, 15, {0, 0, 25, 0, 15}},
        {2, {25, 25}, {38, 32}, {15, 30}, 15, {0, 0, 0, 20, 15}},
        {3, {20, 8}, {14, 8}, {25, 8}, 17, {0, -12, 0, 22}},
        {5, {20, 8}, {23, 8}, {25, 8}, 16, {0, 3, 31}},
        {0, {8, 20}, {8, 30}, {8, 25}, 15, {0, 10, 0, 0, 15}},
        {4, {8, 20}, {8, 30}, {8, 25}, 17, {0, 0, -20, 23}},
    };
    wxUIActionSimulator sim;
    for (const auto& c : cases) {
        CThumbwheel* wheel = Wheel(c.wheel);
        // Cleared before the press, since the saved viewpoint checked below belongs to the drag as
        // a whole.
        recorded.clear();
        kxtest::MoveToAndWait(wheel, c.from);
        sim.MouseDown();
        ASSERT_TRUE(kxtest::WaitFor([&] { return wheel->HasCapture(); })) << c.wheel;
        EXPECT_TRUE(wheel->IsCursorHidden());
        EXPECT_TRUE(View(0)->IsFastDrawing());
        EXPECT_EQ(frame->GetActiveWheelCode(), wheel->WheelCode());
        // A plain move without waiting for the pointer to arrive, because the wheel sends it back
        // as soon as the move is handled.
        sim.MouseMove(wheel->ClientToScreen(c.to));
        ASSERT_TRUE(kxtest::WaitFor([&] { return !Of(c.dispid).empty(); })) << c.wheel;
        // The return has to be complete before the calls are counted; a return taken for a move of
        // its own would show up as a second call.
        ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::PointerIn(wheel) == c.back; }))
            << c.wheel << ": pointer at " << kxtest::PointerIn(wheel).x << "," << kxtest::PointerIn(wheel).y;
        EXPECT_EQ(Of(c.dispid)[0].args, c.args) << c.wheel;
        EXPECT_EQ(Of(c.dispid).size(), 1u) << c.wheel << ": the pointer's return moves nothing";
        EXPECT_EQ(Of(21).size(), 1u) << "the viewpoint saved for Previous";
        // Counted before the release, so the quick pictures of the drag do not pass for the full
        // one at its end.
        const std::size_t drawn = Of(23).size();
        sim.MouseUp();
        ASSERT_TRUE(kxtest::WaitFor([&] { return !wheel->HasCapture(); }));
        EXPECT_FALSE(wheel->IsCursorHidden());
        EXPECT_FALSE(View(0)->IsFastDrawing());
        EXPECT_EQ(frame->GetActiveWheelCode(), -1);
        EXPECT_GT(Of(23).size(), drawn) << "a full picture at the end";
    }
}

// A notch of the mouse wheel over a thumbwheel turns the view at once in
// quick pictures; once the wheel rests, the view draws in full again, as at
// the end of a drag.
TEST_F(DrawFrame, ANotchOnAThumbwheelEndsInAFullPictureOnceTheWheelRests)
{
    frame->SetViewLayout(0);
    CThumbwheel* wheel = Wheel(1);
    kxtest::MoveToAndWait(wheel, {25, 8});
    recorded.clear();
    kxtest::TurnWheel(1);
    // The turn is awaited first because fast drawing is off before the notch too; the next wait
    // alone could end before anything had happened.
    ASSERT_TRUE(kxtest::WaitFor([&] { return !Of(15).empty(); })) << "the turn reaches the view";
    ASSERT_TRUE(kxtest::WaitFor([&] { return !View(0)->IsFastDrawing(); }));
    EXPECT_FALSE(wheel->IsCursorHidden());
    EXPECT_EQ(frame->GetActiveWheelCode(), -1);
    ASSERT_FALSE(Of(23).empty());
    EXPECT_EQ(Of(23).back().args[3], 0) << "the last picture is the full one";
}

TEST_F(DrawFrame, ADragFromAWheelsEdgeLeavesThePointerWhereItGoes)
{
    CThumbwheel* wheel = Wheel(1);
    wxUIActionSimulator sim;
    // The drag begins on the wheel's outermost column, x = 0. The move to 30 still turns the view
    // by 30, but the pointer is not sent back to the centre.
    kxtest::MoveToAndWait(wheel, {0, 8});
    sim.MouseDown();
    ASSERT_TRUE(kxtest::WaitFor([&] { return wheel->HasCapture(); }));
    recorded.clear();
    sim.MouseMove(wheel->ClientToScreen({30, 8}));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !Of(15).empty(); }));
    EXPECT_EQ(Of(15)[0].args, (std::vector<double>{0, 0, 30, 0, 15}));
    // Handled, and the pointer stays.
    wxYield();
    EXPECT_EQ(kxtest::PointerIn(wheel), wxPoint(30, 8));
    sim.MouseUp();
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wheel->HasCapture(); }));
}

TEST_F(DrawFrame, OnlyThePressedWheelActs)
{
    wxUIActionSimulator sim;
    kxtest::MoveToAndWait(Wheel(1), {20, 8});
    sim.MouseDown();
    ASSERT_TRUE(kxtest::WaitFor([&] { return Wheel(1)->HasCapture(); }));
    recorded.clear();
    // A move over the panning wheel while the rotation wheel is held.
    wxMouseEvent move(wxEVT_MOTION);
    // The event is handed straight to wheel 3 because wheel 1 holds the mouse and would receive a
    // real move. With the left button marked as down it looks like a drag, so what holds it back
    // is that this wheel was not pressed.
    move.SetEventObject(Wheel(3));
    move.m_x = 30;
    move.m_y = 8;
    move.m_leftDown = true;
    Wheel(3)->GetEventHandler()->ProcessEvent(move);
    EXPECT_TRUE(Of(17).empty()) << "the panning wheel was not pressed";
    EXPECT_EQ(Wheel(3)->FrameIndex(), 0);
    // The frame's own margin makes the held wheel forget its effect.
    wxMouseEvent margin(wxEVT_MOTION);
    margin.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(margin);
    EXPECT_EQ(frame->GetActiveWheelCode(), -1);
    sim.MouseMove(Wheel(1)->ClientToScreen({40, 8}));
    // The held wheel still puts the pointer back after the margin. Waiting for that proves the
    // move was handled, so the empty list below does not merely mean that it has yet to arrive.
    ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::PointerIn(Wheel(1)) == wxPoint(25, 8); }));
    EXPECT_TRUE(Of(15).empty()) << "moves after the margin do nothing";
    sim.MouseUp();
    ASSERT_TRUE(kxtest::WaitFor([&] { return !Wheel(1)->HasCapture(); }));
}

TEST_F(DrawFrame, ALostCaptureEndsADragAsTheButtonWould)
{
    frame->SetViewLayout(0);
    wxUIActionSimulator sim;
    // The thumbwheel: the cursor comes back and fast drawing ends.
    kxtest::MoveToAndWait(Wheel(1), {20, 8});
    sim.MouseDown();
    ASSERT_TRUE(kxtest::WaitFor([&] { return Wheel(1)->HasCapture(); }));
    ASSERT_TRUE(Wheel(1)->IsCursorHidden());
    ASSERT_TRUE(View(0)->IsFastDrawing());
    // Cleared after the press, so a draw found below comes from the lost capture.
    recorded.clear();
    kxtest::BreakMouseCapture();
    // Checked without a wait: the drag has to be over by the time the capture is broken, while the
    // button is still down.
    EXPECT_FALSE(Wheel(1)->IsCursorHidden());
    EXPECT_FALSE(View(0)->IsFastDrawing());
    EXPECT_EQ(frame->GetActiveWheelCode(), -1);
    EXPECT_FALSE(Of(23).empty()) << "the full picture";
    sim.MouseUp();
    // The button must be seen as up before the second half, or its press would not begin a new
    // drag.
    ASSERT_TRUE(kxtest::WaitFor([&] { return !wxGetMouseState().LeftIsDown(); }));

    // A rotation drag in a view.
    kxtest::MoveToAndWait(View(0), {50, 50});
    sim.MouseDown();
    ASSERT_TRUE(kxtest::WaitFor([&] { return View(0)->HasCapture(); }));
    recorded.clear();
    sim.MouseMove(View(0)->ClientToScreen({70, 60}));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !Of(26).empty(); }));
    // A view passes the start and end points of the move after its number, where a thumbwheel
    // passes the distance.
    EXPECT_EQ(Of(26)[0].args, (std::vector<double>{0, 50, 50, 70, 60}));
    ASSERT_TRUE(View(0)->IsFastDrawing());
    // Drops the quick pictures of the drag, so the last draw checked below was made after the
    // capture was lost.
    recorded.clear();
    kxtest::BreakMouseCapture();
    EXPECT_FALSE(View(0)->IsFastDrawing());
    ASSERT_FALSE(Of(23).empty());
    EXPECT_EQ(Of(23).back().args[3], 0) << "the full picture";
    sim.MouseUp();
}

} // namespace
