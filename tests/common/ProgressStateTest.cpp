/*
 * Checks what the progress window would show and answer after a sequence of calls, using the state
 * alone and no window. Most cases are rows of a table: each runs its steps on a fresh
 * ProgressState and then compares the texts, bar, buttons, owner and last answer with the row.
 * Begin, SetProgress and End serve the cases on one thread. The last test uses the separate calls
 * instead, with ReportProgress on a worker and ShowBegin, Pause, Cancel and ShowEnd on the test
 * thread.
 */
#include "common/ProgressState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/ProgressObserver.h"

namespace kx {
namespace {

// Ends with the opening quote; the tests add the name and the closing quote.
const std::string kRead = "Reading from geometry-file\n'";
// Replaces the message while a cancel is waiting, and stays once a report has taken it.
const std::string kWait = "Please wait for calculation to terminate. \n\nThis may take some time";

// Counts pieces, not bytes: 20 times a two-byte character gives 20 characters in 40 bytes.
std::string Repeat(const std::string& piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

TEST(ProgressState, TextsAreShortenedBetweenCharacters)
{
    const std::string digits = "0123456789";
    const std::string forty = Repeat(digits, 4);
    // One character over the limit: 40 pass unchanged, 41 become the first 20, three dots and the
    // last 20.
    const std::string fortyOne = forty + "X";
    // Counted in bytes, the first 20 would be just 10 of these characters, and an odd cut would
    // split one in two.
    const std::string umlauts = Repeat("\xC3\xA4", 41); // "ä" 41 times, 82 bytes
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {forty, forty},
        {fortyOne, Repeat(digits, 2) + "..." + "1234567890123456789X"},
        {Repeat("a", 100) + Repeat("b", 20), Repeat("a", 20) + "..." + Repeat("b", 20)},
        {umlauts, Repeat("\xC3\xA4", 20) + "..." + Repeat("\xC3\xA4", 20)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortenProgressText(c.text), c.shown) << c.text;
        ProgressState state;
        // The same shortening has to happen to a name on its way into a message.
        state.SetMessage(kMessageReadGeometry, c.text, "");
        EXPECT_EQ(state.Message(), kRead + c.shown + "'") << c.text;
    }
    // 20 + 3 + 20 = 43, so a text just over the limit comes out two characters longer than it went
    // in.
    EXPECT_EQ(ShortenProgressText(fortyOne).size(), 43u);
}

// What the window shows after a sequence of calls.
struct Shown {
    bool visible;
    std::string percent;
    // Kept apart from the percentage because the two can differ: a report of 150 shows "50%" on a
    // bar at 100.
    int bar;
    std::string message;
    std::string cancelText;
    bool pauseButtons;
    std::string pauseText;
    bool paused;
    bool ownerDisabled;
    // Cases whose steps end without a report return true by hand.
    bool lastAnswer; // of the last SetProgress
};

struct Case {
    const char* name;
    std::function<bool(ProgressState&)> steps; // returns the last SetProgress answer
    Shown shown;
};

// Tells Begin whether the owner window was enabled before the start, which decides whether it is
// enabled again at the end.
constexpr bool kOwnerEnabled = true;

// A worker-thread calculation on the shown window with message "m".
void StartWork(ProgressState& s, bool pause = false, bool worker = true, int kind = kProgressToolpath)
{
    s.Begin(kind, pause, worker, kOwnerEnabled);
    s.SetMessage(kMessageReadGeometry, "m", "");
}

TEST(ProgressState, ReportsClicksAndStartsTable)
{
    const std::string m = kRead + "m'";
    const Case cases[] = {
        {"lower after higher changes nothing",
         [](ProgressState& s) {
             // The lower report is ignored for the display but still answered with true, so the
             // work goes on at 60 %.
             StartWork(s);
             EXPECT_TRUE(s.SetProgress(60));
             return s.SetProgress(50);
         },
         {true, "60%", 60, m, "Cancel", false, "Pause", false, true, true}},
        {"100 shows 100 % and hides, owner given back",
         [](ProgressState& s) {
             // Reaching 100 is enough to hide the window and enable the owner; no End is needed.
             StartWork(s);
             s.SetProgress(30);
             return s.SetProgress(100);
         },
         {false, "100%", 100, m, "Cancel", false, "Pause", false, false, true}},
        {"an owner disabled before the start stays disabled",
         [](ProgressState& s) {
             // Hiding restores what the start found, and here that was a disabled owner.
             s.Begin(kProgressToolpath, false, true, !kOwnerEnabled);
             s.SetMessage(kMessageReadGeometry, "m", "");
             return s.SetProgress(100);
         },
         {false, "100%", 100, m, "Cancel", false, "Pause", false, true, true}},
        {"150 shows 50 % on a full bar",
         [](ProgressState& s) {
             // The text shows 150 - 100 = 50 while the bar stops at 100. Going past 100 does not
             // hide the window as reaching 100 does.
             StartWork(s);
             return s.SetProgress(150);
         },
         {true, "50%", 100, m, "Cancel", false, "Pause", false, true, true}},
        {"one cancel stops the next report and is taken",
         [](ProgressState& s) {
             // The report that meets the cancel is not applied: the text stays at 20 %, the window
             // hides and the owner is enabled. Off a worker thread the button keeps saying
             // "Cancel".
             StartWork(s, false, false);
             s.SetProgress(20);
             s.Cancel(false);
             EXPECT_TRUE(s.CancelPending());
             return s.SetProgress(30);
         },
         {false, "20%", 20, kWait, "Cancel", false, "Pause", false, false, false}},
        {"a second cancel before a report withdraws the first",
         [](ProgressState& s) {
             // Cancel toggles while no report has taken it, so the second call brings back the old
             // message and the report of 30 counts as usual.
             StartWork(s);
             s.SetProgress(20);
             s.Cancel(true);
             s.Cancel(true);
             return s.SetProgress(30);
         },
         {true, "30%", 30, m, "Cancel", false, "Pause", false, true, true}},
        {"cancel below 100 % on a worker says Resume",
         [](ProgressState& s) {
             StartWork(s);
             // The comma expression cancels after the report and keeps the answer true. No report
             // follows, so the cancel is still waiting and the window still visible.
             return s.SetProgress(40) && (s.Cancel(true), true);
         },
         {true, "40%", 40, kWait, "Resume", false, "Pause", false, true, true}},
        {"pause is offered only to work on a worker thread",
         [](ProgressState& s) {
             // Asks for pause but runs off a worker thread, so the buttons stay away.
             StartWork(s, true, false);
             return true;
         },
         {true, "0%", 0, m, "Cancel", false, "Pause", false, true, true}},
        {"pause on a worker thread shows both buttons; Pause says Resume",
         [](ProgressState& s) {
             StartWork(s, true, true, kProgressSimulation);
             s.Pause();
             // The state does not wait by itself: a report made during the pause is applied and
             // answered. Holding the work is up to the caller.
             return s.SetProgress(10);
         },
         {true, "10%", 10, m, "Cancel", true, "Resume", true, true, true}},
        {"Resume says Pause again",
         [](ProgressState& s) {
             StartWork(s, true, true, kProgressSimulation);
             s.Pause();
             s.Pause();
             return true;
         },
         {true, "0%", 0, m, "Cancel", true, "Pause", false, true, true}},
        {"cancel while paused resumes first",
         [](ProgressState& s) {
             StartWork(s, true, true, kProgressSimulation);
             s.Pause();
             // Clears the pause and leaves the cancel waiting, so the report of 5 is refused and
             // the text stays at 0 %.
             s.Cancel(true);
             EXPECT_TRUE(s.CancelPending());
             return s.SetProgress(5);
         },
         {false, "0%", 0, kWait, "Resume", true, "Pause", false, false, false}},
        {"two starts keep the percentage",
         [](ProgressState& s) {
             // With no End between them the second start joins the running work and keeps its 45
             // %.
             StartWork(s);
             s.SetProgress(45);
             StartWork(s);
             return true;
         },
         {true, "45%", 45, m, "Cancel", false, "Pause", false, true, true}},
        {"a start after the end begins at 0 %",
         [](ProgressState& s) {
             StartWork(s);
             s.SetProgress(45);
             s.End();
             StartWork(s);
             return true;
         },
         {true, "0%", 0, m, "Cancel", false, "Pause", false, true, true}},
        {"a cancel at 100 % hides and does not stop the next work",
         [](ProgressState& s) {
             StartWork(s);
             s.SetProgress(100);
             // A start that reaches the window late shows it again at 100 %.
             s.ShowBegin(kProgressToolpath, kOwnerEnabled);
             // At 100 % there is no work left to stop, so the cancel hides the window and leaves
             // nothing waiting. The next start also has to go back to 0, or the report of 1 would
             // be ignored as lower than 100.
             s.Cancel(true);
             EXPECT_FALSE(s.Visible());
             StartWork(s);
             return s.SetProgress(1);
         },
         {true, "1%", 1, m, "Cancel", false, "Pause", false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressState s;
        const bool answer = c.steps(s);
        EXPECT_EQ(s.Visible(), c.shown.visible);
        EXPECT_EQ(s.PercentText(), c.shown.percent);
        EXPECT_EQ(s.BarPosition(), c.shown.bar);
        EXPECT_EQ(s.Message(), c.shown.message);
        EXPECT_EQ(s.CancelText(), c.shown.cancelText);
        EXPECT_EQ(s.PauseButtonsShown(), c.shown.pauseButtons);
        EXPECT_EQ(s.PauseText(), c.shown.pauseText);
        EXPECT_EQ(s.IsPaused(), c.shown.paused);
        EXPECT_EQ(s.OwnerDisabled(), c.shown.ownerDisabled);
        EXPECT_EQ(answer, c.shown.lastAnswer);
    }
}

TEST(ProgressState, CaptionsFollowTheKind)
{
    const std::pair<int, const char*> cases[] = {
        {kProgressToolpath, "Calculating Toolpath..."}, {kProgressLoadGeometry, "Loading Geometry..."},
        {2, ""}, {-1, ""}, {21, ""}, {1000, ""},
    };
    for (const auto& [kind, caption] : cases) {
        ProgressState s;
        s.Begin(kind, false, false, kOwnerEnabled);
        // Uses the kind's number as a message number, although the two are counted separately.
        // Number 2 has no caption but does have a message, so the empty message is expected only
        // outside 0 to 20.
        s.SetMessage(kind, "a", "b");
        EXPECT_EQ(s.Caption(), caption) << kind;
        if (kind < 0 || kind > 20) {
            EXPECT_EQ(s.Message(), "") << kind;
        }
    }
    ProgressState s;
    // The names are stored first and ShowMessage builds the text from them, so this order matters.
    s.SetMessageTexts("op", "part");
    s.ShowMessage(kMessageZValues);
    EXPECT_EQ(s.Message(), "Processing operation 'op'\nof part 'part'\n...calculating z-values...");
}

// A worker reports 0 to 100 and waits while paused; the user-interface
// thread (this one) pauses, resumes and cancels. Run under ThreadSanitizer.
TEST(ProgressState, AWorkerIsPausedAndCancelledFromTheWindowThread)
{
    ProgressState s;
    std::atomic<int> reached{-1};
    std::atomic<bool> stopped{false};
    std::atomic<int> pausedWaits{0};
    // Pause has to be offered before the worker starts, because work without it cannot be held.
    s.BeginWork(true);
    s.ShowBegin(kProgressSimulation, kOwnerEnabled);
    std::thread worker([&] {
        for (int p = 0; p <= 100; ++p) {
            // The worker does its own waiting before each report, and the counter proves that it
            // stood here.
            while (s.IsPaused()) {
                ++pausedWaits;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const ProgressState::Report r = s.ReportProgress(p);
            if (r == ProgressState::Report::kCancelled) {
                stopped = true;
                return;
            }
            reached = p;
            // Stops at 50 until the pause arrives; otherwise the worker could reach 100 before the
            // other thread pauses it.
            if (p == 50)
                while (!s.IsPaused() && !stopped)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Tries up to 5000 times with 1 ms between, so roughly five seconds at least, then gives the
    // final answer.
    auto waitFor = [](auto done) {
        for (int i = 0; i < 5000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return reached.load() == 50; }));
    s.Pause();
    ASSERT_TRUE(waitFor([&] { return pausedWaits.load() > 3; }));
    EXPECT_EQ(reached.load(), 50);
    // The worker must not get a report through between the resume and the request to stop, or
    // reached would become 51.
    s.Cancel(true); // resumes, then asks to stop
    worker.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(reached.load(), 50); // the resumed work stopped at its next report
    EXPECT_FALSE(s.IsPaused());
    EXPECT_FALSE(s.CancelPending());
    // The worker touches only the pause and the reports; the window's part of the end is called on
    // this thread.
    s.ShowEnd();
    EXPECT_FALSE(s.Visible());
}

} // namespace
} // namespace kx
