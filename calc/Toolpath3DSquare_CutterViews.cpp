// The cutter seen from points a quarter cell apart, which the wall
// corners' checks read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "calc/CutterZGrid.h"
#include "calc/Toolpath3DSquare_WallChecks.h"
#include "common/ParallelBlocks.h"

namespace kx::walls {

// Keeps one table of the cutter per shift and spread, filled when Get is first asked for it or
// ahead of time by BuildAll on several threads. Get takes no lock, so two threads must not be the
// first to ask for the same view.
CutterViews::CutterViews(const CutterZGrid& cutter, bool tangents)
    : cutter(cutter), withTangents(tangents), views(kSpreads * kSpan * kSpan)
{
}

const CutterView* CutterViews::Get(int qx, int qy, Spread spread)
{
    // Adding kLattice starts the signed shifts at zero; a qy below -kLattice would land in another
    // shift's view.
    CutterView& t = views[static_cast<std::size_t>((spread * kSpan + qx + kLattice) * kSpan + qy + kLattice)];
    if (!t.built) {
        if (!cutter.SampleShifted(static_cast<double>(qx) / kLattice, static_cast<double>(qy) / kLattice,
                                  static_cast<int>(spread) * 0.5 / kLattice, t.table,
                                  withTangents ? &t.tangents : nullptr)) {
            // The view stays unbuilt, so a later call tries again, but the flag stays set.
            outOfMemory = true;
            return nullptr;
        }
        t.rowMax.assign(static_cast<std::size_t>(t.table.GetRowCount()), kLowest);
        for (int i = 0; i < t.table.GetRowCount(); ++i)
            for (int j = 0; j < t.table.GetColumnCount(); ++j)
                t.rowMax[static_cast<std::size_t>(i)] = std::max(t.rowMax[static_cast<std::size_t>(i)], t.table.Get(i, j));
        t.built = true;
    }
    return &t;
}

bool CutterViews::BuildAll(int threads, bool between)
{
    // Without planes the few views from within a quarter that the step
    // lists read are built when first asked.
    ForEachBlock(threads, (withTangents ? kSpreads : kWide) * kSpan * kSpan, 1,
                 [&](std::int64_t first, std::int64_t last) {
                     // Undoes Get's index: n = 0 is spread 0 at (-kLattice, -kLattice). Each n is
                     // a different view, so the threads share none.
                     for (std::int64_t n = first; n < last; ++n)
                         if (n / (kSpan * kSpan) != kBetween || between)
                             Get(static_cast<int>(n / kSpan % kSpan) - kLattice, static_cast<int>(n % kSpan) - kLattice,
                                 static_cast<Spread>(n / (kSpan * kSpan)));
                 });
    // The loop drops Get's null results; the flag carries a failure out of the threads.
    return !outOfMemory.load();
}

} // namespace kx::walls
