#pragma once

// The checksum of a movement list that the relief benchmarks report: a
// change of speed must not change it, nor the number of threads.

#include <cstdint>
#include <cstring>

#include "calc/Toolpath23D_Base.h"

namespace kx::bench {

// FNV-1a over the bits of every movement's X, Y and Z, modulo 1,000,000,007
// so that it is exact in a counter.
inline double MovementChecksum(const kx::Toolpath23D_Base& path)
{
    std::uint64_t sum = 1469598103934665603ull;
    for (std::int64_t i = 0; i < path.GetMovementCount(); ++i) {
        const kx::CUTTERMOVEMENT& m = path.GetMovement(i);
        for (double v : {m.x, m.y, m.z}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            sum = (sum ^ bits) * 1099511628211ull;
        }
    }
    return static_cast<double>(sum % 1000000007ull);
}

} // namespace kx::bench
