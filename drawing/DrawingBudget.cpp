/*
 * Shares a drawing budget among the shown items and thins meshes and wire grids that reach beyond
 * their limit, but only in fast drawing. Limits pass through UsableLimit before anything is
 * divided by them.
 */
#include "drawing/DrawingBudget.h"

#include <algorithm>
#include <cmath>

namespace kx {

std::int64_t PerItemLimit(std::int64_t budget, int shownCount, const std::vector<BudgetItem>& items)
{
    const std::int64_t share = shownCount > 0 ? budget / shownCount : budget;
    std::int64_t rest = budget;
    std::int64_t large = 0;
    // With a budget of 100 and sizes 10, 60 and 80 the share is 33; the small item leaves 90, so
    // the limit is 45.
    for (const BudgetItem& item : items) {
        if (item.size != BudgetItem::kUnsized && item.size < share)
            rest -= item.size;
        else
            ++large;
    }
    return UsableLimit(large == 0 ? share : rest / large);
}

MeshDecimation MeshDecimation::For(std::int64_t facets, bool fast, std::int64_t limit)
{
    MeshDecimation d;
    limit = UsableLimit(limit);
    if (!fast || facets <= limit)
        return d;
    // 1200 facets with a limit of 1000 give 6, and dropping every 6th leaves 1000. For 3000 the
    // quotient is 1, so a stride of 3 is set.
    d.dropEvery = facets / (facets - limit);
    if (d.dropEvery < 2)
        d.stride = (facets + limit - 1) / limit;
    return d;
}

GridCut WireGridCut(std::int64_t rows, std::int64_t columns, bool fast, std::int64_t limit)
{
    GridCut cut{rows - 1, columns - 1};
    limit = UsableLimit(limit);
    const std::int64_t segments = cut.lastJ * (cut.lastI + 1) + cut.lastI * (cut.lastJ + 1);
    if (fast && segments >= limit) {
        cut.lastI = std::min(cut.lastI, static_cast<std::int64_t>(std::sqrt(static_cast<double>(limit))));
        cut.lastJ = std::min(cut.lastJ, limit / (cut.lastI + 1));
    }
    return cut;
}

int SectorArcSteps(double startDegrees, double endDegrees)
{
    // From 0 to 90 degrees gives 182 steps; equal angles still give 2.
    return static_cast<int>(std::fabs(endDegrees - startDegrees)) * 2 + 2;
}

} // namespace kx
