#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

// What the progress window shows and what the work asks of it, apart from
// any window so that it can be checked without a display.
//
// The work reports from the thread it runs on, the window lives on the
// user-interface thread. The work side (BeginWork, EndWork, Report,
// PollCancel, IsPaused) touches only atomics and may be called from any
// thread; the window side (Show..., Cancel, Pause, SetMessage and the
// getters of texts) belongs to the user-interface thread. Begin, End and
// SetProgress run both halves at once, for work on the user-interface
// thread.
namespace kx {

// A text of more than 40 characters as its first 20, "..." and its last 20;
// characters are UTF-8 sequences, never cut inside.
std::string ShortenProgressText(std::string_view text);

class ProgressState {
public:
    // What a report asks of the window.
    enum class Report { kSame, kRose, kFinished, kCancelled };

    // ---- work side, any thread
    // Starts a piece of work. A start after End (or the first) begins at 0 %
    // and drops a cancel request left from the work before.
    void BeginWork(bool pauseOffered);
    void EndWork();
    // Takes the user's cancel request: true once per click.
    bool PollCancel() { return cancel_.exchange(false); }
    // Work that did not offer Pause is never held, even when a start
    // without it came while the user held the work before.
    bool IsPaused() const { return pauseOffered_.load() && paused_.load(); }
    // Sleeps while the work is held paused: until Resume, Cancel or the
    // end of the work, or for at most limit.
    void WaitWhilePaused(std::chrono::milliseconds limit);
    // A percentage from the work: cancelled (the work is then ended),
    // finished at exactly 100, rose above the shown one, or the same.
    Report ReportProgress(int percent);

    // ---- window side, user-interface thread
    // Shows the window for work of this kind; ownerEnabled: whether the
    // owner window was enabled before this start disabled it.
    void ShowBegin(int kind, bool ownerEnabled);
    void ShowEnd();
    void SetMessage(int kind, std::string_view text1, std::string_view text2);
    void SetMessageTexts(std::string_view text1, std::string_view text2);
    void ShowMessage(int kind);
    // The Cancel button (or Escape): resumes paused work first; a second
    // click before the work took the first withdraws it. workerThread: the
    // work runs on a worker thread.
    void Cancel(bool workerThread);
    // The Pause / Resume button.
    void Pause();

    // ---- both halves on the user-interface thread
    // pauseOffered counts only for work on a worker thread.
    void Begin(int kind, bool pauseOffered, bool workerThread, bool ownerEnabled);
    void End();
    // False when the user cancelled: the work stops.
    bool SetProgress(int percent);

    // ---- what the window shows
    bool Visible() const { return visible_; }
    bool OwnerDisabled() const { return ownerDisabled_; }
    // The Cancel and Pause buttons (1687, 1688) instead of the single
    // Cancel button (2).
    bool PauseButtonsShown() const { return pauseShown_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Message() const { return message_; }
    std::string PercentText() const;
    int Percent() const { return percent_.load(); }
    int BarPosition() const { return bar_.load(); }
    const std::string& CancelText() const { return cancelText_; }
    const std::string& PauseText() const { return pauseText_; }
    bool CancelPending() const { return cancel_.load(); }

private:
    // Wakes the work sleeping in WaitWhilePaused.
    void WakePaused();

    std::atomic<bool> cancel_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> working_{false};
    std::atomic<bool> pauseOffered_{false};
    std::atomic<int> percent_{0};
    std::atomic<int> bar_{0};
    std::mutex pauseMutex_;
    std::condition_variable pauseEnded_;

    bool visible_ = false;
    bool ownerWasDisabled_ = false;
    bool ownerDisabled_ = false;
    bool pauseShown_ = false;
    std::string caption_;
    std::string message_;
    std::string savedMessage_;
    std::string text1_;
    std::string text2_;
    std::string cancelText_;
    std::string pauseText_;
};

} // namespace kx
