/*
 * Runs a calculation body on a detached worker thread, or inline when no thread can be started,
 * and keeps count of the workers alive. The count goes up before the thread is created and down as
 * the thread's last act, so a wait for zero covers a worker from its launch on.
 * StartCalculationWorker does not look at the mode switch itself; SynchronousCalculation first
 * waits for the workers to end and then holds the switch at 0.
 */
#include "calc/CalculationDriver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/UserInterface.h"

namespace kx {

std::atomic<std::uint8_t> CalculationThreadMode{1};
std::atomic<std::uint8_t> CalculationSuspended{0};

int GetCalculationThreadModeValue(int& value)
{
    value = CalculationThreadMode.load() != 0 ? 1 : 0;
    return 0;
}

int SetCalculationThreadModeValue(int value)
{
    if (value != 0 && value != 1)
        return kValueErrorOutOfRange;
    CalculationThreadMode.store(static_cast<std::uint8_t>(value));
    return 0;
}

namespace {

// The workers alive; a worker takes itself off as its last act.
struct Workers {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Workers& TheWorkers()
{
    static auto* workers = new Workers; // outlives detached workers at exit
    return *workers;
}

// The desktop's thread priority as a nice value for this thread. Raising
// the priority needs rights a user rarely has; then the thread keeps the
// normal one.
void ApplyPriority(int priority)
{
    // Lower priorities scale by 5 and higher ones by 2: -2 gives nice 10, 2 gives -4, and the ends
    // -15 and 15 give 19 and -10.
    int nice = 0;
    if (priority <= -15)
        nice = 19;
    else if (priority < 0)
        nice = -priority * 5;
    else if (priority >= 15)
        nice = -10;
    else
        nice = -priority * 2;
    if (nice != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

} // namespace

bool StartCalculationWorker(std::function<void()> body, int priority)
{
    Workers& workers = TheWorkers();
    // Tells the starter, if it still waits, that this body has ended.
    struct Start {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    // Shared with the worker, which goes on using it after this call has stopped waiting.
    auto start = std::make_shared<Start>();
    // Held by pointer so that the body is still here to run inline when creating the thread
    // throws.
    auto task = std::make_shared<std::function<void()>>(std::move(body));
    {
        std::lock_guard lock(workers.mutex);
        ++workers.running;
    }
    try {
        std::thread([task, start, priority, &workers] {
            ApplyPriority(priority);
            (*task)();
            {
                std::lock_guard lock(start->mutex);
                start->done = true;
            }
            start->ended.notify_all();
            // The starter is told before the count drops, so a caller that got true may still find
            // CalculationWorkerRunning true for a moment.
            std::lock_guard lock(workers.mutex);
            --workers.running;
            workers.ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(workers.mutex);
            --workers.running;
        }
        workers.ended.notify_all();
        (*task)();
        return false;
    }
    std::unique_lock lock(start->mutex);
    return start->ended.wait_for(lock, std::chrono::milliseconds(kCalculationStartWaitMs),
                                 [&] { return start->done; });
}

bool CalculationWorkerRunning()
{
    Workers& workers = TheWorkers();
    std::lock_guard lock(workers.mutex);
    return workers.running > 0;
}

void WaitForCalculationWorkers()
{
    Workers& workers = TheWorkers();
    for (;;) {
        CurrentUserInterface().ProcessPendingRequests();
        std::unique_lock lock(workers.mutex);
        // The wait is cut into 10 ms pieces to get back to the requests, which run without the
        // lock.
        if (workers.ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return workers.running == 0; }))
            return;
    }
}

SynchronousCalculation::SynchronousCalculation()
{
    WaitForCalculationWorkers();
    // Instances can nest: the inner one finds 0 and puts 0 back.
    previous = CalculationThreadMode.exchange(0);
}

SynchronousCalculation::~SynchronousCalculation()
{
    CalculationThreadMode.store(previous);
}

} // namespace kx
