#pragma once

// Work over an index range split into blocks that threads take in turn as
// each finishes its last one, so that a slow stretch of the range does not
// hold the others back. Whatever a block writes only to its own places is
// the same whichever thread ran it, so the results do not depend on the
// number of threads.

#include <chrono>
#include <cstdint>
#include <functional>

namespace kx {

// Calls work(first, last) for consecutive blocks of `block` indexes covering
// [0, count), on up to `threads` threads of which the calling thread is one;
// returns when every block is done. Where the system gives fewer threads the
// ones there do all the blocks. work must not throw.
void ForEachBlock(int threads, std::int64_t count, std::int64_t block,
                  const std::function<void(std::int64_t first, std::int64_t last)>& work);

// The same, work also told which of the threads (0 .. threads - 1) runs
// it, for scratch that blocks running at the same time must not share.
void ForEachBlockOnThreads(int threads, std::int64_t count, std::int64_t block,
                           const std::function<void(std::int64_t first, std::int64_t last, int thread)>& work);

// The same, the calling thread (thread 0) calling waiting() every interval
// once it finds no block left, until the other threads have ended theirs:
// the thread that talks to an observer goes on reporting while the others
// finish their long blocks.
void ForEachBlockOnThreads(int threads, std::int64_t count, std::int64_t block,
                           const std::function<void(std::int64_t first, std::int64_t last, int thread)>& work,
                           const std::function<void()>& waiting, std::chrono::milliseconds interval);

} // namespace kx
