#include "common/ProgressState.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/ProgressObserver.h"
#include "common/Texts.h"

namespace kx {

namespace {

constexpr std::size_t kShortLength = 40;

// Byte offsets where the characters of text start.
std::vector<std::size_t> CharacterStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

} // namespace

std::string ShortenProgressText(std::string_view text)
{
    const std::vector<std::size_t> starts = CharacterStarts(text);
    if (starts.size() <= kShortLength)
        return std::string(text);
    const std::size_t half = kShortLength / 2;
    return std::string(text.substr(0, starts[half])) + "..." + std::string(text.substr(starts[starts.size() - half]));
}

void ProgressState::BeginWork(bool pauseOffered)
{
    pauseOffered_ = pauseOffered;
    if (working_.exchange(true))
        return;
    // A click meant for the work before (a Cancel at 100 % hides the window
    // without any report taking it) must not stop this one.
    cancel_ = false;
    percent_ = 0;
    bar_ = 0;
}

void ProgressState::EndWork()
{
    working_ = false;
    paused_ = false;
    WakePaused();
}

void ProgressState::WaitWhilePaused(std::chrono::milliseconds limit)
{
    std::unique_lock lock(pauseMutex_);
    pauseEnded_.wait_for(lock, limit, [this] { return !IsPaused() || cancel_.load(); });
}

void ProgressState::WakePaused()
{
    // Taken once, so that a sleeper that has just found the work paused is
    // already waiting when the news comes.
    { std::lock_guard lock(pauseMutex_); }
    pauseEnded_.notify_all();
}

ProgressState::Report ProgressState::ReportProgress(int percent)
{
    if (PollCancel()) {
        EndWork();
        return Report::kCancelled;
    }
    if (percent <= percent_.load())
        return Report::kSame;
    percent_ = percent > 100 ? percent % 100 : percent;
    bar_ = std::clamp(percent, 0, 100);
    if (percent != 100)
        return Report::kRose;
    EndWork();
    return Report::kFinished;
}

void ProgressState::ShowBegin(int kind, bool ownerEnabled)
{
    if (!visible_) {
        visible_ = true;
        ownerWasDisabled_ = !ownerEnabled;
        ownerDisabled_ = true;
    }
    cancelText_ = LoadStr(785);
    pauseShown_ = pauseOffered_.load();
    pauseText_ = LoadStr(IsPaused() ? 706 : 707);
    caption_ = ProgressCaption(kind);
}

void ProgressState::ShowEnd()
{
    if (!visible_)
        return;
    visible_ = false;
    ownerDisabled_ = ownerWasDisabled_;
}

void ProgressState::SetMessage(int kind, std::string_view text1, std::string_view text2)
{
    message_ = ProgressMessageText(kind, ShortenProgressText(text1), ShortenProgressText(text2));
}

void ProgressState::SetMessageTexts(std::string_view text1, std::string_view text2)
{
    text1_ = text1;
    text2_ = text2;
}

void ProgressState::ShowMessage(int kind)
{
    SetMessage(kind, text1_, text2_);
}

void ProgressState::Cancel(bool workerThread)
{
    // Paused work is resumed only once the request is in place, so that it
    // stops at its next report.
    const bool resume = IsPaused();
    // The work only ever takes a request away, so a request seen absent
    // stays absent until it is set here.
    bool pending = true;
    if (cancel_.compare_exchange_strong(pending, false)) {
        message_ = savedMessage_;
        cancelText_ = LoadStr(785);
    } else {
        savedMessage_ = message_;
        const bool finished = percent_.load() >= 100;
        if (!finished) {
            message_ = LoadStr(782);
            if (workerThread)
                cancelText_ = LoadStr(786);
        }
        cancel_ = true;
        if (finished)
            End();
    }
    if (resume && IsPaused())
        Pause();
    WakePaused();
}

void ProgressState::Pause()
{
    const bool wasPaused = paused_.load();
    pauseText_ = LoadStr(wasPaused ? 707 : 706);
    paused_ = !wasPaused;
    WakePaused();
}

void ProgressState::Begin(int kind, bool pauseOffered, bool workerThread, bool ownerEnabled)
{
    BeginWork(pauseOffered && workerThread);
    ShowBegin(kind, ownerEnabled);
}

void ProgressState::End()
{
    EndWork();
    ShowEnd();
}

bool ProgressState::SetProgress(int percent)
{
    const Report report = ReportProgress(percent);
    if (report == Report::kCancelled || report == Report::kFinished)
        ShowEnd();
    return report != Report::kCancelled;
}

std::string ProgressState::PercentText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent_.load());
    return text;
}

} // namespace kx
