#include "common/ProgressObserver.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "common/Texts.h"

namespace kx {

unsigned ProgressCaptionId(int kind)
{
    switch (kind) {
    case kProgressZGrid: return 270;
    case kProgressToolpath: return 271;
    case kProgressLoadGeometry: return 261;
    case kProgressSaveGeometry: return 263;
    case kProgressSaveNCProgram: return 265;
    case kProgressSendNCProgram: return 269;
    case kProgressSimulation: return 781;
    case kProgressLoadBitmap: return 494;
    case kProgressSaveToolpaths: return 302;
    case kProgressLoadToolpaths: return 524;
    default: return 0;
    }
}

unsigned ProgressMessageId(int kind)
{
    static const unsigned kIds[] = {
        304, // kMessageZValues
        306, // kMessageCreateToolpath
        305, // kMessageCutterCorrections
        306, // kMessageCreateToolpath2
        307, // kMessageOptimizeToolpath
        300, // kMessageReadGeometry
        309, // kMessageVrmlTree
        310, // kMessageVrmlGeometry
        301, // kMessageWriteGeometry
        303, // kMessageNCProgramFile
        487, // kMessageNCProgram
        308, // kMessageSendNCProgramFile
        488, // kMessageSendNCProgram
        681, // kMessageSimulation
        727, // kMessageArcsToPolylines
        728, // kMessageSortPolylines
        495, // kMessageReadBitmap
        503, // kMessageExportZGrid
        504, // kMessageSimulationToGeometry
    };
    if (kind < 0 || static_cast<std::size_t>(kind) >= std::size(kIds))
        return 0;
    return kIds[kind];
}

std::string ProgressCaption(int kind)
{
    const unsigned id = ProgressCaptionId(kind);
    return id ? LoadStr(id) : std::string();
}

std::string ProgressMessageText(int kind, std::string_view text1, std::string_view text2)
{
    const unsigned id = ProgressMessageId(kind);
    return id ? FormatText(LoadStr(id), {text1, text2}) : std::string();
}

void IProgressObserver::WaitWhilePaused(std::chrono::milliseconds limit)
{
    constexpr auto kLook = std::chrono::milliseconds(50);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (IsPaused() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kLook);
}

bool WorkGate::Stopped()
{
    if (StopSeen())
        return true;
    if (observer_ == nullptr)
        return false;
    // Woken at once by Resume or Cancel; the limit only bounds how late a
    // stop of the work seen by another thread is noticed here.
    while (observer_->IsPaused() && !StopSeen())
        observer_->WaitWhilePaused(std::chrono::milliseconds(250));
    if (observer_->PollCancel() != 0)
        Stop();
    return StopSeen();
}

void WorkGate::Report(int percent)
{
    if (observer_ == nullptr || !reporting_.try_lock())
        return;
    std::lock_guard lock(reporting_, std::adopt_lock);
    if (!observer_->SetProgress(percent))
        Stop();
}

ProgressObserver::ProgressObserver(Factory makeVisible)
    : makeVisible_(std::move(makeVisible)), inner_(makeVisible_()), visible_(true)
{
}

ProgressObserver::~ProgressObserver() = default;

void ProgressObserver::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    inner_.reset();
    if (visible)
        inner_ = makeVisible_();
    else
        inner_ = std::make_unique<Observer_NoProgress>();
    visible_ = visible;
}

void ProgressObserver::Begin(int kind, bool pausable) { inner_->Begin(kind, pausable); }
void ProgressObserver::End() { inner_->End(); }
void ProgressObserver::SetOperationMessage(int kind, Operation_Base* operation)
{
    inner_->SetOperationMessage(kind, operation);
}
void ProgressObserver::SetMessage(int kind, std::string_view text1, std::string_view text2)
{
    inner_->SetMessage(kind, text1, text2);
}
void ProgressObserver::SetMessageTexts(std::string_view text1, std::string_view text2)
{
    inner_->SetMessageTexts(text1, text2);
}
void ProgressObserver::ShowMessage(int kind) { inner_->ShowMessage(kind); }
bool ProgressObserver::SetProgress(int percent)
{
    // Work the user paused holds at its report until Resume or Cancel. The
    // program's own cancel (closing, another project) lets it go as well:
    // the program waits for the work to end.
    while (IsPaused())
        WaitWhilePaused(std::chrono::milliseconds(250));
    return inner_->SetProgress(percent) && !cancelRequested_.load();
}
bool ProgressObserver::IsPaused() { return !cancelRequested_.load() && inner_->IsPaused(); }
// A cancel the program asked for stands until the work has ended, so the
// work sees it at every poll, as at every report.
int ProgressObserver::PollCancel() { return cancelRequested_.load() ? 1 : inner_->PollCancel(); }
// The program's own cancel does not wake the inner observer's sleepers: it
// is seen once the limit, kept short, has passed.
void ProgressObserver::WaitWhilePaused(std::chrono::milliseconds limit)
{
    if (IsPaused())
        inner_->WaitWhilePaused(std::min(limit, std::chrono::milliseconds(250)));
}

} // namespace kx
