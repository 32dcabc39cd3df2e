// The progress window on screen: work on a worker thread paused and
// cancelled by clicks, and work on the user-interface thread that takes its
// Cancel click between reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "calc/CalculationDriver.h"
#include "dialogs/project/DlgProgress.h"
#include "harness/GuiTest.h"

namespace {

using namespace kx;

// Holds the progress dialog and the frame it has to disable while work runs. Tests choose the kind
// of work through the global CalculationThreadMode: 1 for a worker thread, 0 for the window
// thread.
class ProgressDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/DlgProgress.xrc"));
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(500, 400));
        wxTheApp->SetTopWindow(owner);
        ASSERT_TRUE(kxtest::ShowAndWait(owner));
        dialog = std::make_unique<CDlgProgress>();
    }
    void TearDown() override
    {
        // The dialog goes before its owner frame. The thread mode is global, so it is set back to
        // 1 here for whatever test comes next.
        dialog.reset();
        CalculationThreadMode = 1;
        owner->Destroy();
        kxtest::WaitFor([] { return wxTheApp->GetTopWindow() == nullptr; }, 2000);
    }

    wxDialog* Window() { return dialog->Window(); }
    // Window() may be null, so this and the lookups below check it first and can be polled at any
    // time.
    bool Shown() { return Window() && Window()->IsShown(); }
    wxWindow* Control(const char* name) { return Window() ? Window()->FindWindow(XRCID(name)) : nullptr; }
    wxString Label(const char* name)
    {
        wxWindow* window = Control(name);
        // A visible placeholder makes a comparison fail with a readable text where a null pointer
        // would crash.
        return window ? window->GetLabel() : wxString("<missing>");
    }

    wxFrame* owner = nullptr;
    std::unique_ptr<CDlgProgress> dialog;
};

TEST_F(ProgressDialog, AWorkerIsPausedAndCancelledByClicks)
{
    CalculationThreadMode = 1;
    // The worker writes these while the test thread reads them, hence the atomics. The -1 means
    // that no step has been accepted yet.
    std::atomic<int> reached{-1};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        dialog->Begin(kProgressSimulation, true);
        dialog->SetMessage(kMessageSimulation, "Finish", "Part 1");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int p = 0; p <= 100; ++p) {
            // Cancel must also end the pause, as this loop has no other way out. In this test the
            // worker waits here at 11, and SetProgress(11) then returns false, so reached stays at
            // 10.
            while (dialog->IsPaused())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!dialog->SetProgress(p)) {
                cancelled = true;
                break;
            }
            reached = p;
            // Stays at 10 % until the user pauses it.
            while (p == 10 && !dialog->IsPaused() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        dialog->End();
        // Set after End, so the test thread sees it only when the worker has finished with the
        // dialog.
        done = true;
    });
    ASSERT_TRUE(kxtest::WaitFor([&] { return Shown() && Label("IDC_PROGRESS_PERCENT") == "10%"; }));
    EXPECT_EQ(Window()->GetTitle(), "Calculating simulation...");
    EXPECT_EQ(Label("IDC_PROGRESS_MESSAGE"),
              "Processing operation 'Finish'\nof part 'Part 1'\n...calculating simulation...");
    EXPECT_FALSE(owner->IsEnabled());
    EXPECT_FALSE(Window()->FindWindow(wxID_CANCEL)->IsShown());
    ASSERT_TRUE(Control("IDC_PROGRESS_PAUSE")->IsShown());
    ASSERT_TRUE(kxtest::WaitUntilDrawn(Window()));

    kxtest::Click(Control("IDC_PROGRESS_PAUSE"));
    ASSERT_TRUE(kxtest::WaitFor([&] { return dialog->State().IsPaused(); }));
    EXPECT_EQ(Label("IDC_PROGRESS_PAUSE"), "Resume");
    // Paused work does not go on.
    kxtest::WaitFor([] { return false; }, 300);
    EXPECT_EQ(reached.load(), 10);

    kxtest::Click(Control("IDC_PROGRESS_CANCEL"));
    // Waiting on the flag keeps events running while the worker finishes. Joining at once would
    // block the window thread that serves the dialog.
    ASSERT_TRUE(kxtest::WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(reached.load(), 10);
    // End was called on the worker, so the window may disappear a little later. The other test
    // calls End on the window thread and checks at once.
    ASSERT_TRUE(kxtest::WaitFor([&] { return !Shown(); }));
    EXPECT_TRUE(owner->IsEnabled());
}

TEST_F(ProgressDialog, WorkOnTheWindowThreadTakesItsCancelBetweenReports)
{
    CalculationThreadMode = 0;
    dialog->Begin(kProgressLoadGeometry, true);
    dialog->SetMessage(kMessageReadGeometry, "/data/a.stl", "");
    ASSERT_TRUE(kxtest::WaitUntilDrawn(Window()));
    EXPECT_EQ(Window()->GetTitle(), "Loading Geometry...");
    // Pause is for work on a worker thread only.
    EXPECT_TRUE(Window()->FindWindow(wxID_CANCEL)->IsShown());
    EXPECT_FALSE(Control("IDC_PROGRESS_PAUSE")->IsShown());
    EXPECT_FALSE(owner->IsEnabled());
    // The click is made before the work loop starts, and the loop has no WaitFor of its own. The
    // cancel therefore has to come out of SetProgress.
    kxtest::Click(Window()->FindWindow(wxID_CANCEL));
    int stoppedAt = -1;
    for (int p = 1; p <= 100 && stoppedAt < 0; ++p) {
        if (!dialog->SetProgress(p))
            stoppedAt = p;
        // Spreads the reports over up to 4 seconds, 100 steps of 40 ms, so the click has time to
        // arrive before the work would be over.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_GT(stoppedAt, 0);
    EXPECT_LT(stoppedAt, 100);
    dialog->End();
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(owner->IsEnabled());
    // The next work starts without the old request.
    dialog->Begin(kProgressLoadGeometry, false);
    // A cancel request left from the first run would make this return false. At 100 the work is
    // complete, and no window is expected.
    EXPECT_TRUE(dialog->SetProgress(100));
    EXPECT_FALSE(Shown());
}

} // namespace
