#pragma once

#include <cstdint>
#include <vector>

namespace kx {

// One shown item of a fast draw: its primitive count, or kUnsized for an
// item that always takes a share of what the small items leave.
struct BudgetItem {
    static constexpr std::int64_t kUnsized = -1;
    std::int64_t size = kUnsized;
};

// The primitive budget of one item in fast drawing. budget: the whole
// budget; shownCount: the number of shown items that share it; items: the
// shown items in draw order. Items smaller than their share give the rest to
// the larger ones. Never below 1, so that every item draws something and no
// caller divides by zero.
std::int64_t PerItemLimit(std::int64_t budget, int shownCount, const std::vector<BudgetItem>& items);

// A limit as the drawings use it: at least 1.
inline std::int64_t UsableLimit(std::int64_t limit) { return limit < 1 ? 1 : limit; }

// Which facets of n a shaded mesh draws. Not thinned: every index. With
// dropEvery >= 2: every index that is not a multiple of it. Else every
// stride-th index from 0.
struct MeshDecimation {
    std::int64_t dropEvery = 0;
    std::int64_t stride = 1;

    static MeshDecimation For(std::int64_t facets, bool fast, std::int64_t limit);
    template <typename Visit> void ForEach(std::int64_t facets, Visit&& visit) const
    {
        if (dropEvery >= 2) {
            for (std::int64_t i = 0; i < facets; ++i)
                if (i % dropEvery != 0)
                    visit(i);
        } else {
            for (std::int64_t i = 0; i < facets; i += stride)
                visit(i);
        }
    }
};

// The highest node indices a wire grid of rows x columns nodes draws; a fast
// draw over the limit cuts the grid to its first nodes.
struct GridCut {
    std::int64_t lastI;
    std::int64_t lastJ;
};
GridCut WireGridCut(std::int64_t rows, std::int64_t columns, bool fast, std::int64_t limit);

// The number of straight steps an arc of a segment sector is drawn with.
int SectorArcSteps(double startDegrees, double endDegrees);

} // namespace kx
