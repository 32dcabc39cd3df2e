#include "common/ProgressObserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/ProgressState.h"

namespace kx {
namespace {

// Records every call, standing in for the progress dialog.
class RecordingObserver : public IProgressObserver {
public:
    // paused: what IsPaused answers, none for false.
    explicit RecordingObserver(std::vector<std::string>& log, const bool* paused = nullptr) : log_(log), paused_(paused)
    {
        // Construction and destruction go into the log too, so a test can see when the outer
        // observer makes or drops its inner one.
        log_.push_back("created");
    }
    ~RecordingObserver() override { log_.push_back("destroyed"); }
    void Begin(int kind, bool pausable) override
    {
        log_.push_back("begin " + std::to_string(kind) + (pausable ? " pausable" : ""));
    }
    void End() override { log_.push_back("end"); }
    void SetOperationMessage(int kind, Operation_Base*) override
    {
        log_.push_back("operation message " + std::to_string(kind));
    }
    void SetMessage(int kind, std::string_view a, std::string_view b) override
    {
        log_.push_back("message " + std::to_string(kind) + " " + std::string(a) + "|" + std::string(b));
    }
    void SetMessageTexts(std::string_view a, std::string_view b) override
    {
        log_.push_back("texts " + std::string(a) + "|" + std::string(b));
    }
    void ShowMessage(int kind) override { log_.push_back("show " + std::to_string(kind)); }
    bool SetProgress(int percent) override
    {
        log_.push_back("progress " + std::to_string(percent));
        // Gives both answers without any setup: 10 goes on, 60 stops.
        return percent < 50;
    }
    bool IsPaused() override
    {
        log_.push_back("paused?");
        // Read through the pointer at each call, so a test can change its bool after the observer
        // has been made.
        return paused_ && *paused_;
    }
    int PollCancel() override
    {
        log_.push_back("poll");
        // Differs from the 0 of the silent observer, so the answer shows which of the two was
        // asked.
        return 1;
    }

private:
    // Belongs to the test and must outlive the observer, whose destructor still writes to it; the
    // tests therefore declare the log first.
    std::vector<std::string>& log_;
    const bool* paused_;
};

// Stands in for the progress window with the state it would show.
class WindowState : public IProgressObserver {
public:
    explicit WindowState(ProgressState& state) : state_(state) {}
    void Begin(int, bool pausable) override { state_.BeginWork(pausable); }
    void End() override { state_.EndWork(); }
    // The text calls are empty because the pause and cancel tests look at no texts.
    void SetOperationMessage(int, Operation_Base*) override {}
    void SetMessage(int, std::string_view, std::string_view) override {}
    void SetMessageTexts(std::string_view, std::string_view) override {}
    void ShowMessage(int) override {}
    bool SetProgress(int percent) override
    {
        // Any report result other than kCancelled means that the work goes on.
        return state_.ReportProgress(percent) != ProgressState::Report::kCancelled;
    }
    bool IsPaused() override { return state_.IsPaused(); }
    int PollCancel() override { return state_.PollCancel() ? 1 : 0; }
    void WaitWhilePaused(std::chrono::milliseconds limit) override { state_.WaitWhilePaused(limit); }

private:
    // Shared with the test, which pauses and cancels on the same object that the worker reaches
    // through the observer.
    ProgressState& state_;
};

// Work on a worker thread that offered Pause holds at its report while the
// user holds it, and goes on at Resume or stops at a cancel: the user's, or
// the program's own, which waits for the work to end (closing the program
// while a calculation stood paused waited for ever). Work that did not
// offer Pause never holds.
TEST(ProgressObservers, PausedWorkHoldsAtItsReportUntilResumeOrACancel)
{
    enum class Then { kResume, kCancel, kProgramCancel, kNothing };
    const struct {
        const char* name;
        bool offered;
        Then then;
        // The answer that SetProgress(10) must give the worker.
        bool goesOn;
    } cases[] = {
        {"resumed", true, Then::kResume, true},
        {"cancelled by the user", true, Then::kCancel, false},
        {"cancelled by the program", true, Then::kProgramCancel, false},
        {"without Pause", false, Then::kNothing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressState state;
        ProgressObserver observer([&] { return std::make_unique<WindowState>(state); });
        observer.Begin(kProgressToolpath, c.offered);
        // Paused before the worker starts, so its first report already meets the pause. The case
        // without Pause makes this call too, and there it must have no effect.
        state.Pause();
        // Atomic because it is read while the worker runs; goesOn can be a plain bool because it
        // is read after the join.
        std::atomic<bool> reported{false};
        // Starts as the opposite of the expected answer, so the check fails unless the worker
        // stores the right one.
        bool goesOn = !c.goesOn;
        std::thread worker([&] {
            goesOn = observer.SetProgress(10);
            reported = true;
        });
        if (c.offered) {
            // A hold shows itself only by nothing happening, so the worker gets 100 ms in which a
            // report that did not hold would return.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(reported.load()) << "paused work went on";
        }
        // Pause toggles, so this second call resumes. The user's cancel goes to the state, the
        // program's goes through the observer, and both must wake the held report.
        if (c.then == Then::kResume)
            state.Pause();
        else if (c.then == Then::kCancel)
            state.Cancel(true);
        else if (c.then == Then::kProgramCancel)
            observer.SetCancelRequested(true);
        // Returns only once the report has come back, so a hold that nothing ends would block
        // here.
        worker.join();
        EXPECT_EQ(goesOn, c.goesOn);
    }
}

// The threads of one piece of work all sleep at the gate while the user
// holds the work paused, go on at Resume, and all stop at one Cancel,
// whichever of them takes it.
TEST(ProgressObservers, EveryThreadOfTheWorkHoldsAtTheGateAndStopsAtOneCancel)
{
    ProgressState state;
    ProgressObserver observer([&] { return std::make_unique<WindowState>(state); });
    observer.Begin(kProgressToolpath, true);
    state.Pause();
    // One gate serves all four threads. The state hands out a cancel once, so the gate has to pass
    // the stop on to the threads that did not take it.
    WorkGate gate(&observer);
    std::atomic<long> steps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // A step is counted only after the gate has let the thread through, so a count of 0
            // means that none passed during the pause.
            while (!gate.Stopped())
                ++steps;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(steps.load(), 0) << "a thread went on while paused";
    state.Pause();
    // Waits until the work is really running again, so that the cancel meets running threads and
    // not ones still asleep.
    while (steps.load() < 1000)
        std::this_thread::yield();
    state.Cancel(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(gate.StopSeen());
    EXPECT_FALSE(state.CancelPending()) << "the cancel was taken once";
}

TEST(ProgressObservers, TheSilentObserverNeverStopsWork)
{
    Observer_NoProgress silent;
    silent.Begin(kProgressToolpath, true);
    silent.SetMessage(kMessageZValues, "op", "part");
    // Neither the end at 100 nor a value beyond it may turn into a stop.
    for (int percent : {0, 50, 100, 150})
        EXPECT_TRUE(silent.SetProgress(percent));
    EXPECT_FALSE(silent.IsPaused());
    EXPECT_EQ(silent.PollCancel(), 0);
    silent.End();
}

TEST(ProgressObservers, TheForwardingObserverPassesEveryCallOn)
{
    std::vector<std::string> log;
    int made = 0;
    bool paused = false;
    ProgressObserver observer([&] {
        ++made;
        return std::make_unique<RecordingObserver>(log, &paused);
    });
    // The log shows kinds and messages by number, so this call appears as "begin 5".
    observer.Begin(kProgressLoadGeometry, false);
    observer.SetMessage(kMessageReadGeometry, "a.stl", "");
    observer.SetMessageTexts("op", "part");
    observer.ShowMessage(kMessageOptimizeToolpath);
    observer.SetOperationMessage(kMessageZValues, nullptr);
    EXPECT_TRUE(observer.SetProgress(10));
    EXPECT_FALSE(observer.SetProgress(60)); // the user's cancel comes back
    // Set after the two reports, because a report first asks whether the work is held, and this
    // single thread could not resume itself.
    paused = true;
    EXPECT_TRUE(observer.IsPaused());
    EXPECT_EQ(observer.PollCancel(), 1);
    // The expected log stops at "end" without "destroyed": the inner observer stays alive after
    // the work has ended.
    observer.End();
    // Each report asks first whether the user holds the work.
    EXPECT_EQ(log, (std::vector<std::string>{"created", "begin 5", "message 5 a.stl|", "texts op|part", "show 4",
                                             "operation message 0", "paused?", "progress 10", "paused?",
                                             "progress 60", "paused?", "poll", "end"}));
    EXPECT_EQ(made, 1);
}

TEST(ProgressObservers, SwitchingVisibilityReplacesTheInnerObserver)
{
    std::vector<std::string> log;
    int made = 0;
    ProgressObserver observer([&] {
        ++made;
        return std::make_unique<RecordingObserver>(log);
    });
    observer.SetVisible(true); // already visible: the same dialog stays
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(observer.IsVisible());

    observer.SetVisible(false);
    EXPECT_FALSE(observer.IsVisible());
    // Hiding drops the inner observer at once, not at the next call.
    EXPECT_EQ(log.back(), "destroyed");
    log.clear();
    // The recording observer would answer false to 90 and 1 to PollCancel, so these answers and
    // the empty log show that it is no longer asked.
    EXPECT_TRUE(observer.SetProgress(90)); // silent now
    EXPECT_FALSE(observer.IsPaused());
    EXPECT_EQ(observer.PollCancel(), 0);
    EXPECT_TRUE(log.empty());

    observer.SetVisible(true);
    EXPECT_EQ(made, 2); // a new one, not shown until the next Begin
    EXPECT_EQ(log, std::vector<std::string>{"created"});
}

TEST(ProgressObservers, KindsAndMessagesMapToTheirTexts)
{
    struct Caption {
        int kind;
        unsigned id;
        const char* text;
    };
    // The last three rows have no caption: 2 is a gap between used kinds, -1 and 21 lie outside
    // them. Each gives id 0 and an empty text.
    const Caption captions[] = {
        {0, 270, "Calculating Z-Grid..."},    {1, 271, "Calculating Toolpath..."},
        {5, 261, "Loading Geometry..."},      {8, 263, "Saving 3D Geometry..."},
        {9, 265, "Saving Toolpath In NC-Program..."}, {11, 269, "Sending NC-Program To Machine..."},
        {13, 781, "Calculating simulation..."}, {16, 494, "Loading Bitmap..."},
        {19, 302, "Saving toolpaths..."},     {20, 524, "Loading toolpaths..."},
        {2, 0, ""}, {-1, 0, ""}, {21, 0, ""},
    };
    for (const auto& c : captions) {
        EXPECT_EQ(ProgressCaptionId(c.kind), c.id) << c.kind;
        EXPECT_EQ(ProgressCaption(c.kind), c.text) << c.kind;
    }
    // Messages 1 and 3 share id 306, so an id does not lead back to one message. 19 and -1 lie
    // outside the range and give 0.
    const std::pair<int, unsigned> messages[] = {
        {0, 304}, {1, 306}, {2, 305}, {3, 306}, {4, 307}, {5, 300}, {6, 309}, {7, 310}, {8, 301}, {9, 303},
        {10, 487}, {11, 308}, {12, 488}, {13, 681}, {14, 727}, {15, 728}, {16, 495}, {17, 503}, {18, 504},
        {19, 0}, {-1, 0},
    };
    for (const auto& [kind, id] : messages)
        EXPECT_EQ(ProgressMessageId(kind), id) << kind;

    EXPECT_EQ(ProgressMessageText(kMessageZValues, "Finish", "Part 1"),
              "Processing operation 'Finish'\nof part 'Part 1'\n...calculating z-values...");
    EXPECT_EQ(ProgressMessageText(kMessageSendNCProgramFile, "a.nc", "COM1"), "Sending NC-program 'a.nc' to COM1");
    // This message has no place for the second name, which is left out; an unknown message gives
    // an empty text.
    EXPECT_EQ(ProgressMessageText(kMessageReadGeometry, "/m/a.stl", ""), "Reading from geometry-file\n'/m/a.stl'");
    EXPECT_EQ(ProgressMessageText(99, "a", "b"), "");
}

} // namespace
} // namespace kx
