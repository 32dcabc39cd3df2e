// While a simulation stands paused its views show how far it has got, and
// the end of the desktop session, which nobody can refuse, ends a running
// or paused calculation and closes the program without a question.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"
#include "ScreenInput.h"
#include "SimulationProgress.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/DrawFrame.h"

using kxtest::ClickToLabel;
using kxtest::PercentShown;
using kxtest::StartSimulation;
using kxtest::WaitForProgress;

namespace {

using kxtest::ProgramWithKernel;

// The pixels of two pictures of one view that differ, outside away (screen
// coordinates) where the progress window, its frame and its changing
// texts stand; corner: the view's top-left corner on screen.
int DifferingPixels(const wxImage& a, const wxImage& b, const wxPoint& corner, const wxRect& away)
{
    int differing = 0;
    for (int y = 0; y < std::min(a.GetHeight(), b.GetHeight()); ++y)
        for (int x = 0; x < std::min(a.GetWidth(), b.GetWidth()); ++x)
            if (!away.Contains(corner + wxPoint(x, y)) &&
                (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                 a.GetBlue(x, y) != b.GetBlue(x, y)))
                ++differing;
    return differing;
}

// The view's picture once it has been painted since paints stood at
// `since` and holds still (since below paints: once it holds still).
wxImage SettledPicture(wxWindow* view, const int& paints, int since)
{
    wxImage last;
    const bool settled = kxtest::WaitFor([&] {
        if (paints <= since)
            return false;
        wxImage now = kxtest::ScreenImage(view);
        const bool same = last.IsOk() && now.IsOk() && now.GetSize() == last.GetSize() &&
                          std::equal(now.GetData(), now.GetData() + 3 * now.GetWidth() * now.GetHeight(),
                                     last.GetData());
        last = now;
        if (!same)
            wxMilliSleep(200);
        return same;
    }, kxtest::kDrawWaitMs);
    EXPECT_TRUE(settled) << "the view was not painted, or its picture kept changing";
    return last;
}

// A paused simulation shows the stock as far as it has been stamped: a
// block barely cut at a pause just after the start, cut about halfway at a
// pause in the middle, and the finished result at the end, three different
// pictures; in between the run goes on, and it finishes.
TEST_F(ProgramWithKernel, APausedSimulationShowsTheStockAsFarAsItIsStamped)
{
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_NO_FATAL_FAILURE(StartSimulation(*app, ui, 0.12, progress));
    wxWindow* view = main->DrawFrame()->GetActiveDrawView();
    ASSERT_NE(view, nullptr);
    int paints = 0;
    view->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    wxWindow* pause = progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
    ASSERT_TRUE(pause && pause->IsShown());
    const wxRect away = progress->GetScreenRect().Inflate(40);
    const wxPoint corner = view->GetScreenPosition();
    const wxImage before = kxtest::ScreenImage(view);

    // Held as it stands once it takes the pause, which it does at once.
    int since = paints;
    ASSERT_TRUE(ClickToLabel(pause, "Resume"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsEnabled(); }));
    const int early = PercentShown(progress);
    const wxImage barelyCut = SettledPicture(view, paints, since);
    ASSERT_TRUE(ClickToLabel(pause, "Pause"));

    // Halfway, a good stretch after the first pause and before the end.
    ASSERT_LT(early, 60) << "the first pause came late";
    const int middle = std::max(45, early + 25);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !progress || PercentShown(progress) >= middle; }, 120000));
    ASSERT_TRUE(progress && progress->IsShown()) << "the simulation ended before it could be paused halfway";
    since = paints;
    ASSERT_TRUE(ClickToLabel(pause, "Resume"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsEnabled(); }));
    const int halfway = PercentShown(progress);
    const wxImage halfCut = SettledPicture(view, paints, since);
    ASSERT_TRUE(ClickToLabel(pause, "Pause"));

    // The views draw the result once the work has ended.
    ASSERT_TRUE(kxtest::WaitFor(
        [&] { return !app->project.IsCalculating() && !main->DrawFrame()->IsRedrawPending(); }, 120000));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !progress || !progress->IsShown(); }));
    EXPECT_EQ(PercentShown(progress), 100) << "the simulation did not finish";
    const wxImage finished = SettledPicture(view, paints, paints - 1);

    // The figures of the view's picture, away from the progress window.
    const int pixels = view->GetClientSize().x * view->GetClientSize().y;
    const int shown = DifferingPixels(before, barelyCut, corner, away);
    const int cutOnwards = DifferingPixels(barelyCut, halfCut, corner, away);
    const int cutToTheEnd = DifferingPixels(halfCut, finished, corner, away);
    SCOPED_TRACE(testing::Message() << "paused at " << early << " % and " << halfway << " %, " << pixels
                                    << " pixels");
    EXPECT_GT(shown, pixels / 50) << "the paused simulation is not drawn";
    EXPECT_GT(cutOnwards, pixels / 50) << "halfway looks like the start";
    EXPECT_GT(cutToTheEnd, pixels / 50) << "halfway looks like the end";
    EXPECT_LT(halfway, 95);
}

} // namespace

namespace {

using kxtest::ProgramWithKernel;

// How the session's end reaches the program.
enum class Ending {
    kForcedClose, // the main window's close that cannot be refused
    kEndSession,  // the application hears that the session ends
    kQuery,       // the application is asked whether the session may end
};

struct SessionEndCase {
    const char* name;
    bool pausedSimulation; // else a toolpath calculation running
    Ending ending;
};

class SessionEnd : public ProgramWithKernel, public testing::WithParamInterface<SessionEndCase> {};

// The work ends cancelled at once, nothing is asked, and the program
// closes; asked beforehand, the session is not refused and the program
// stays open without the work.
TEST_P(SessionEnd, EndsTheWorkAndClosesWithoutAQuestion)
{
    const SessionEndCase& c = GetParam();
    wxWeakRef<wxTopLevelWindow> progress;
    if (c.pausedSimulation) {
        ASSERT_NO_FATAL_FAILURE(StartSimulation(*app, ui, 0.12, progress));
        ASSERT_TRUE(ClickToLabel(progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE")), "Resume"));
        ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsEnabled(); })) << "the simulation did not pause";
    } else {
        app->project.OperationSetPrecision(0.02, 0.02);
        main->RunCommand(32821);
        ASSERT_TRUE(WaitForProgress("Calculating Toolpath...", progress));
    }
    ASSERT_TRUE(app->project.IsCalculating());
    const size_t asked = ui.shown().size();
    wxWeakRef<wxFrame> frame(main);
    bool refused = false;
    switch (c.ending) {
    case Ending::kForcedClose:
        main->Close(true);
        break;
    case Ending::kEndSession:
    case Ending::kQuery: {
        wxCloseEvent event(c.ending == Ending::kQuery ? wxEVT_QUERY_END_SESSION : wxEVT_END_SESSION);
        event.SetCanVeto(c.ending == Ending::kQuery);
        wxTheApp->ProcessEvent(event);
        refused = event.GetVeto();
        break;
    }
    }
    // Waited for before the window goes.
    EXPECT_FALSE(app->project.IsCalculating()) << "the work outlasted the close";
    EXPECT_FALSE(refused);
    EXPECT_EQ(ui.shown().size(), asked) << ui.shown().back().text;
    EXPECT_TRUE(boxes.notices.empty()) << boxes.notices.front().text;
    EXPECT_TRUE(kxtest::WaitFor([&] { return !progress || !progress->IsShown(); })) << "the progress window stays";
    if (!c.pausedSimulation) {
        std::int32_t calculated = -1;
        EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
        EXPECT_EQ(calculated, 0) << "the cancelled calculation left a toolpath";
    }
    if (c.ending == Ending::kQuery) {
        ASSERT_TRUE(frame) << "asked, the program closed";
        EXPECT_TRUE(kxtest::WaitFor([&] { return main->IsEnabled(); })) << "the main window stays disabled";
        return;
    }
    ASSERT_TRUE(kxtest::WaitFor([&] { return !frame; })) << "the main window stays";
    main = nullptr;
    // The program's own end finds nothing left to wait for.
    kxtest::StopOnKernel(app);
}

// A dialog open over the paused simulation (its callers on the stack) ends
// first; the window then ends the work and closes.
TEST_F(ProgramWithKernel, TheSessionsEndOverADialogOfAPausedSimulationEndsTheDialogFirst)
{
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_NO_FATAL_FAILURE(StartSimulation(*app, ui, 0.12, progress));
    ASSERT_TRUE(ClickToLabel(progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE")), "Resume"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return main->IsEnabled(); })) << "the simulation did not pause";
    const size_t asked = ui.shown().size();
    wxWeakRef<wxFrame> frame(main);
    bool dialogShown = false;
    // View Subjects, which the pause lets open.
    kxtest::RunModal([&] { return main->RunCommand(32778) ? 0 : 1; }, [&](wxDialog&) {
        dialogShown = true;
        main->Close(true);
    });
    EXPECT_TRUE(dialogShown);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !frame; })) << "the main window stays";
    main = nullptr;
    EXPECT_FALSE(app->project.IsCalculating()) << "the work outlasted the close";
    EXPECT_EQ(ui.shown().size(), asked) << ui.shown().back().text;
    kxtest::StopOnKernel(app);
}

INSTANTIATE_TEST_SUITE_P(
    DesktopSession, SessionEnd,
    testing::Values(SessionEndCase{"PausedSimulationForcedClose", true, Ending::kForcedClose},
                    SessionEndCase{"PausedSimulationSessionEnds", true, Ending::kEndSession},
                    SessionEndCase{"RunningCalculationSessionEnds", false, Ending::kEndSession},
                    SessionEndCase{"PausedSimulationSessionAsks", true, Ending::kQuery},
                    SessionEndCase{"RunningCalculationSessionAsks", false, Ending::kQuery}),
    [](const testing::TestParamInfo<SessionEndCase>& info) { return info.param.name; });

} // namespace
