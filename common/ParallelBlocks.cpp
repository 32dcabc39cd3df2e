#include "common/ParallelBlocks.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace kx {

namespace {

// The threads that help a caller through its blocks, kept between calls.
// A calculation runs hundreds of short parallel steps; starting threads
// afresh for each, with their stacks mapped and unmapped and every core's
// address translations flushed each time, cost more than some of the
// steps. A helper is always there when asked for: where none is idle a new
// one starts, so blocks that wait on each other still run side by side,
// and calls from several threads or from within a block never wait for
// one another's helpers.
class Helpers {
public:
    // One call's helpers: thread numbers 1 .. wanted, each run once.
    struct Job {
        const std::function<void(int thread)>* body = nullptr;
        int wanted = 0;
        int claimed = 0;
        int running = 0;
        int nice = 0; // the caller's, which its helpers have
        std::condition_variable ended;
    };

    static Helpers& Instance()
    {
        // Never destroyed: helpers may still wait on it while the program
        // ends.
        static Helpers* const helpers = new Helpers;
        return *helpers;
    }

    // Offers job's places to the idle helpers of the caller's priority,
    // starting more where too few are idle. Where the system gives no more
    // threads, the places stay open until withdrawn, and those who came do
    // all the blocks.
    void Start(Job& job)
    {
        job.nice = CallerNice();
        std::lock_guard lock(mutex);
        Crew& crew = crews[job.nice];
        crew.queue.push_back(&job);
        crew.unclaimed += job.wanted;
        while (crew.idle < crew.unclaimed) {
            // A new thread takes on its starter's priority.
            try {
                std::thread([this, &crew] { Serve(crew); }).detach();
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
            ++crew.idle;
        }
        crew.work.notify_all();
    }

    // Called once the caller has run out of blocks: the helpers not yet
    // started are not needed any more.
    void Withdraw(Job& job)
    {
        std::lock_guard lock(mutex);
        Crew& crew = crews[job.nice];
        const auto queued = std::find(crew.queue.begin(), crew.queue.end(), &job);
        if (queued != crew.queue.end()) {
            crew.unclaimed -= job.wanted - job.claimed;
            job.wanted = job.claimed;
            crew.queue.erase(queued);
        }
    }

    // Whether every started helper of job has ended, waiting at most
    // interval (for ever where interval is zero).
    bool WaitForEnd(Job& job, std::chrono::milliseconds interval)
    {
        std::unique_lock lock(mutex);
        if (interval.count() <= 0) {
            job.ended.wait(lock, [&] { return job.running == 0; });
            return true;
        }
        return job.ended.wait_for(lock, interval, [&] { return job.running == 0; });
    }

private:
    // The helpers of one scheduling priority. A calculation asked to yield
    // to the user does so on every thread, and an unprivileged thread can
    // lower its priority but never raise it again, so the helpers of each
    // priority are kept apart.
    struct Crew {
        std::condition_variable work;
        std::deque<Job*> queue;
        int unclaimed = 0; // places of queued jobs not yet taken
        int idle = 0;      // helpers not running a body
    };

    static int CallerNice()
    {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        return errno == 0 ? nice : 0;
    }

    void Serve(Crew& crew)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            crew.work.wait(lock, [&] { return !crew.queue.empty(); });
            Job& job = *crew.queue.front();
            const int thread = ++job.claimed;
            if (job.claimed == job.wanted)
                crew.queue.pop_front();
            --crew.unclaimed;
            --crew.idle;
            ++job.running;
            lock.unlock();
            (*job.body)(thread);
            lock.lock();
            ++crew.idle;
            // Under the lock: the caller may return, and job go, as soon
            // as it sees the count at zero.
            if (--job.running == 0)
                job.ended.notify_all();
        }
    }

    std::mutex mutex;
    // std::map: a crew stays where it is while others are added.
    std::map<int, Crew> crews;
};

} // namespace

void ForEachBlock(int threads, std::int64_t count, std::int64_t block,
                  const std::function<void(std::int64_t, std::int64_t)>& work)
{
    ForEachBlockOnThreads(threads, count, block,
                          [&work](std::int64_t first, std::int64_t last, int) { work(first, last); });
}

void ForEachBlockOnThreads(int threads, std::int64_t count, std::int64_t block,
                           const std::function<void(std::int64_t, std::int64_t, int)>& work)
{
    ForEachBlockOnThreads(threads, count, block, work, nullptr, std::chrono::milliseconds(0));
}

void ForEachBlockOnThreads(int threads, std::int64_t count, std::int64_t block,
                           const std::function<void(std::int64_t, std::int64_t, int)>& work,
                           const std::function<void()>& waiting, std::chrono::milliseconds interval)
{
    if (count <= 0)
        return;
    block = std::max<std::int64_t>(block, 1);
    const std::int64_t blocks = (count + block - 1) / block;
    threads = static_cast<int>(std::clamp<std::int64_t>(threads, 1, blocks));
    std::atomic<std::int64_t> next{0};
    const std::function<void(int)> run = [&](int thread) {
        for (std::int64_t b = next.fetch_add(1, std::memory_order_relaxed); b < blocks;
             b = next.fetch_add(1, std::memory_order_relaxed))
            work(b * block, std::min(count, (b + 1) * block), thread);
    };
    if (threads == 1) {
        run(0);
        return;
    }
    Helpers& helpers = Helpers::Instance();
    Helpers::Job job;
    job.body = &run;
    job.wanted = threads - 1;
    helpers.Start(job);
    run(0);
    helpers.Withdraw(job);
    if (!waiting) {
        helpers.WaitForEnd(job, std::chrono::milliseconds(0));
        return;
    }
    while (!helpers.WaitForEnd(job, interval))
        waiting();
}

} // namespace kx
