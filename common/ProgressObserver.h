#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// Progress and cancel of long work: calculations, geometry and bitmap loading,
// saving, NC output and the toolpath cache report to an IProgressObserver and
// ask it whether the user cancelled or paused.
//
// The reports (Begin .. SetProgress) come from the work's own thread. Work
// spread over several threads asks IsPaused, WaitWhilePaused and PollCancel
// from any of them, so an observer answers those three from any thread.
namespace kx {

class Operation_Base;

// What a piece of work is; the progress display shows the kind's caption.
enum ProgressKind : int {
    kProgressZGrid = 0,
    kProgressToolpath = 1,
    kProgressLoadGeometry = 5,
    kProgressSaveGeometry = 8,
    kProgressSaveNCProgram = 9,
    kProgressSendNCProgram = 11,
    kProgressSimulation = 13,
    kProgressLoadBitmap = 16,
    kProgressExportZGrid = 17,
    kProgressExportSimulation = 18,
    kProgressSaveToolpaths = 19,
    kProgressLoadToolpaths = 20,
};

// What the work is doing now; the display fills the kind's text with two
// texts (for an operation: its name and its part's name).
enum ProgressMessageKind : int {
    kMessageZValues = 0,
    kMessageCreateToolpath = 1,
    kMessageCutterCorrections = 2,
    kMessageCreateToolpath2 = 3,
    kMessageOptimizeToolpath = 4,
    kMessageReadGeometry = 5,
    kMessageVrmlTree = 6,
    kMessageVrmlGeometry = 7,
    kMessageWriteGeometry = 8,
    kMessageNCProgramFile = 9,
    kMessageNCProgram = 10,
    kMessageSendNCProgramFile = 11,
    kMessageSendNCProgram = 12,
    kMessageSimulation = 13,
    kMessageArcsToPolylines = 14,
    kMessageSortPolylines = 15,
    kMessageReadBitmap = 16,
    kMessageExportZGrid = 17,
    kMessageSimulationToGeometry = 18,
};

// String id of the kind's caption, 0 for a kind without one.
unsigned ProgressCaptionId(int kind);
// String id of the message kind's text, 0 for a kind without one.
unsigned ProgressMessageId(int kind);
// The caption text (empty for a kind without one).
std::string ProgressCaption(int kind);
// The message kind's text filled with the two texts (empty for a kind
// without one).
std::string ProgressMessageText(int kind, std::string_view text1, std::string_view text2);

class IProgressObserver {
public:
    virtual ~IProgressObserver() = default;

    // Starts one piece of work; pausable asks for a Pause button.
    virtual void Begin(int kind, bool pausable) = 0;
    virtual void End() = 0;
    // SetMessage with the operation's name and its part's name.
    virtual void SetOperationMessage(int kind, Operation_Base* operation) = 0;
    virtual void SetMessage(int kind, std::string_view text1, std::string_view text2) = 0;
    // Stores two texts for a later ShowMessage.
    virtual void SetMessageTexts(std::string_view text1, std::string_view text2) = 0;
    // SetMessage with the stored texts.
    virtual void ShowMessage(int kind) = 0;
    // Reports the percentage; false when the user cancelled: the caller stops
    // and ends with its cancelled result.
    virtual bool SetProgress(int percent) = 0;
    // True while the user holds the work paused; the caller sleeps and asks
    // again.
    virtual bool IsPaused() = 0;
    // 1 once for each cancel the user asked for since the last poll, else 0:
    // for work that must look for a cancel between reports.
    virtual int PollCancel() = 0;
    // Sleeps while the user holds the work paused, until Resume or Cancel,
    // or for at most limit. This one looks at IsPaused now and then; a
    // display that knows when the user clicks wakes the work at the click.
    virtual void WaitWhilePaused(std::chrono::milliseconds limit);
};

// The user's Pause and Cancel as every thread of one piece of work meets
// them. The threads ask between small pieces of their work: paused, they
// sleep here; once one of them has taken a cancel (or the work stops for a
// failure), all of them are told to stop.
class WorkGate {
public:
    explicit WorkGate(IProgressObserver* observer) : observer_(observer) {}
    WorkGate(const WorkGate&) = delete;
    WorkGate& operator=(const WorkGate&) = delete;

    // Any thread: holds it while the user holds the work paused; true once
    // the work is to stop.
    bool Stopped();
    // True once the work is to stop, without asking the observer.
    bool StopSeen() const { return stop_.load(std::memory_order_relaxed); }
    void Stop() { stop_.store(true); }
    // Any thread: reports the percentage unless another thread is reporting
    // (the observer hears one report at a time); a cancel taken there
    // stops the work.
    void Report(int percent);

private:
    IProgressObserver* observer_;
    std::atomic<bool> stop_{false};
    std::mutex reporting_;
};

// Shows nothing and never stops the work.
class Observer_NoProgress : public IProgressObserver {
public:
    void Begin(int, bool) override {}
    void End() override {}
    void SetOperationMessage(int, Operation_Base*) override {}
    void SetMessage(int, std::string_view, std::string_view) override {}
    void SetMessageTexts(std::string_view, std::string_view) override {}
    void ShowMessage(int) override {}
    bool SetProgress(int) override { return true; }
    bool IsPaused() override { return false; }
    int PollCancel() override { return 0; }
    void WaitWhilePaused(std::chrono::milliseconds) override {}
};

// Forwards to a visible observer (the progress dialog, made by the factory
// given at construction) or to a silent one, so that the display can be
// switched off without handing the model a new pointer.
class ProgressObserver : public IProgressObserver {
public:
    using Factory = std::function<std::unique_ptr<IProgressObserver>()>;

    // Starts visible, with an observer made by makeVisible.
    explicit ProgressObserver(Factory makeVisible);
    ~ProgressObserver() override;

    // Replaces the inner observer by a new visible or silent one; nothing
    // when the state is already the one asked for.
    void SetVisible(bool visible);
    bool IsVisible() const { return visible_; }
    // While set, every report answers as the user's Cancel would and nothing
    // is held paused: the work running, on any thread, stops at its next
    // report, also one where it stood paused.
    void SetCancelRequested(bool requested) { cancelRequested_.store(requested); }

    void Begin(int kind, bool pausable) override;
    void End() override;
    void SetOperationMessage(int kind, Operation_Base* operation) override;
    void SetMessage(int kind, std::string_view text1, std::string_view text2) override;
    void SetMessageTexts(std::string_view text1, std::string_view text2) override;
    void ShowMessage(int kind) override;
    // Holds the work here while the user holds it paused.
    bool SetProgress(int percent) override;
    bool IsPaused() override;
    int PollCancel() override;
    void WaitWhilePaused(std::chrono::milliseconds limit) override;

private:
    Factory makeVisible_;
    std::unique_ptr<IProgressObserver> inner_;
    bool visible_ = true;
    std::atomic<bool> cancelRequested_{false};
};

} // namespace kx
