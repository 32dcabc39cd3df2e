#pragma once

// When a calculation announces each of its stages, for benchmarks that give
// the time of every stage.

#include <chrono>
#include <ctime>

#include "common/ProgressObserver.h"

namespace kx::bench {

// The first time each stage is announced, and the CPU time the process had
// used by then: on a loaded machine the CPU time of a stage run on one
// thread says more than its wall time.
class StageClock : public kx::Observer_NoProgress {
public:
    using Clock = std::chrono::steady_clock;

    // Seconds of CPU time the process's threads have used.
    static double CpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }

    void SetOperationMessage(int kind, kx::Operation_Base*) override
    {
        if (kind >= 0 && kind < kKinds && !seen[kind]) {
            seen[kind] = true;
            at[kind] = Clock::now();
            cpuAt[kind] = CpuNow();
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
    // CPU seconds from the announcement of `from` to that of `to`, or to
    // `endCpu` (a CpuNow).
    double CpuBetween(int from, int to, double endCpu) const
    {
        if (!seen[from])
            return 0.0;
        return (to >= 0 && seen[to] ? cpuAt[to] : endCpu) - cpuAt[from];
    }

private:
    static constexpr int kKinds = 32;
    bool seen[kKinds] = {};
    Clock::time_point at[kKinds];
    double cpuAt[kKinds] = {};
};

} // namespace kx::bench
