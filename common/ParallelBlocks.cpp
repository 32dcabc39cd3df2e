#include "common/ParallelBlocks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kx {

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
    std::mutex mutex;
    std::condition_variable ended;
    int others = 0;
    auto run = [&](int thread) {
        for (std::int64_t b = next.fetch_add(1, std::memory_order_relaxed); b < blocks;
             b = next.fetch_add(1, std::memory_order_relaxed))
            work(b * block, std::min(count, (b + 1) * block), thread);
        if (thread != 0) {
            std::lock_guard lock(mutex);
            --others;
            ended.notify_all();
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(static_cast<std::size_t>(threads - 1));
        for (int t = 1; t < threads; ++t) {
            {
                std::lock_guard lock(mutex);
                ++others;
            }
            try {
                pool.emplace_back(run, t);
            } catch (...) {
                std::lock_guard lock(mutex);
                --others;
                throw;
            }
        }
    } catch (const std::system_error&) {
        // Fewer threads: those started and this one take every block.
    } catch (const std::bad_alloc&) {
    }
    run(0);
    if (waiting) {
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, interval, [&] { return others == 0; })) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace kx
