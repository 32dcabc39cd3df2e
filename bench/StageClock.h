#pragma once

// When a calculation announces each of its stages, for benchmarks that give
// the time of every stage.

#include <chrono>

#include "common/ProgressObserver.h"

namespace kx::bench {

// The first time each stage is announced.
class StageClock : public kx::Observer_NoProgress {
public:
    using Clock = std::chrono::steady_clock;

    void SetOperationMessage(int kind, kx::Operation_Base*) override
    {
        if (kind >= 0 && kind < kKinds && !seen[kind]) {
            seen[kind] = true;
            at[kind] = Clock::now();
        }
    }
    void Reset()
    {
        for (bool& s : seen)
            s = false;
    }
    // Seconds from the announcement of `from` to that of `to`, or to `end`.
    double Between(int from, int to, Clock::time_point end) const
    {
        if (!seen[from])
            return 0.0;
        const Clock::time_point stop = to >= 0 && seen[to] ? at[to] : end;
        return std::chrono::duration<double>(stop - at[from]).count();
    }

private:
    static constexpr int kKinds = 32;
    bool seen[kKinds] = {};
    Clock::time_point at[kKinds];
};

} // namespace kx::bench
