#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// How calculations run: the two process-wide switches, the worker threads
// that carry calculation bodies, and the results every calculation entry
// returns.
namespace kx {

class Operation;

// The outcome of a calculation, kept as an operation's last result.
enum CalculationResult : int {
    kCalculationDone = 0, // also: nothing was outdated
    kCalculationCancelled = 1,
    kCalculationFailed = 2, // out of memory, memory question refused, grid set-up failed
    kCalculationNoValidToolpath = 4,
    kCalculationRefused = 8, // refused before it began, the reason told to the user
};

// 1: calculations run on a worker thread; 0: inline in the calling thread.
// Read by every start, written by commands on the user-interface thread.
extern std::atomic<std::uint8_t> CalculationThreadMode;
// 1: no calculation may start; the drawings of results draw nothing.
extern std::atomic<std::uint8_t> CalculationSuspended;

// The value id through which the project's value methods read and write
// CalculationThreadMode.
inline constexpr int kValueIdCalculationThreadMode = 3020;
// Error code of the value methods for a value out of range.
inline constexpr int kValueErrorOutOfRange = 7;
// 0, with 1 when calculations run on a worker thread, else 0.
int GetCalculationThreadModeValue(int& value);
// 0 after switching to 1 or 0; any other value: 7, and nothing changes.
int SetCalculationThreadModeValue(int value);

// What a calculation body is handed: the operation and whether only its
// Z-grid is asked for. Each start passes its own copy to its body.
struct CalculationArguments {
    Operation* operation = nullptr;
    std::uint8_t gridOnly = 0;
};

// The calculation body: runs the operation's path, stores its result and
// clears its calculating flag; a worker thread's procedure or a plain call.
int CalculateToolpathsThread(const CalculationArguments& arguments);

// How long a start waits for its worker before it returns.
inline constexpr int kCalculationStartWaitMs = 500;

// Runs body on a new worker thread at the preferences' thread priority (the
// desktop's scale: -15 idle, -2 lowest .. 2 highest, 15 time-critical) and
// waits at most kCalculationStartWaitMs for it to end. True when it ended
// within the wait; false when it goes on in the background, or when no
// thread could be started (body has then run inline).
bool StartCalculationWorker(std::function<void()> body, int priority);

// True while a worker thread started here has not ended.
bool CalculationWorkerRunning();

// Blocks until every worker has ended. Meanwhile it carries out what the
// workers ask of the user-interface thread (questions, progress), so a
// worker waiting for an answer is never left waiting for this thread.
void WaitForCalculationWorkers();

// A synchronous command (NC writing, calculate all, the machining-time
// estimate, ...): waits for a running calculation to end, then keeps
// calculations inline for its lifetime and restores the previous mode.
class SynchronousCalculation {
public:
    SynchronousCalculation();
    ~SynchronousCalculation();
    SynchronousCalculation(const SynchronousCalculation&) = delete;
    SynchronousCalculation& operator=(const SynchronousCalculation&) = delete;

private:
    std::uint8_t previous;
};

} // namespace kx
