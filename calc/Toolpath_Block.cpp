#include "calc/Toolpath_Block.h"

#include <algorithm>

#include "model/Operation.h"

namespace kx {

namespace {

// The index s cells from `from` toward `to`, never past `to`.
int Toward(int from, int to, int s)
{
    return to >= from ? std::min(from + s, to) : std::max(from - s, to);
}

struct Side {
    bool walk;
    int sRow, sColumn, eRow, eColumn, qRow, qColumn;
};

// One side of a ring: its condition, first cell S, last cell E and the cell
// Q after it. m is the ring's low index, f its high row, h its high column,
// e the index where an inside-out ring's fourth side ends.
Side OutsideInSide(bool yFirst, int position, int m, int f, int h, int s, int d)
{
    if (yFirst) {
        switch (position) {
        case 0: return {h >= m, m, m, m, Toward(h, m, s), m, h};
        case 1: return {f >= m, m, h, Toward(f, m, s), h, f, h};
        case 2: return {h >= m && m < f, f, h, f, Toward(m, h, s), f, m};
        default: return {m < f && m < h, f, m, m + d, m, m + d, m + d};
        }
    }
    switch (position) {
    case 0: return {f >= m, m, m, Toward(f, m, s), m, f, m};
    case 1: return {h >= m, f, m, f, Toward(h, m, s), f, h};
    case 2: return {f >= m && m < h, f, h, Toward(m, f, s), h, m, h};
    default: return {m < h && m < f, m, h, m, m + d, m + d, m + d};
    }
}

Side InsideOutSide(bool yFirst, int position, int m, int f, int h, int e, int s, int d)
{
    if (yFirst) {
        switch (position) {
        case 0: return {m < h && m < f, m, std::min(m + d, h), m, h, Toward(m, f, s), h};
        case 1: return {f >= m && m < h, Toward(m, f, s), h, f, h, f, Toward(h, m, s)};
        case 2: return {h >= m, f, Toward(h, m, s), f, m, Toward(f, m, s), m};
        default: return {f >= m, Toward(f, m, s), m, e, m, Toward(e, 0, s), m};
        }
    }
    switch (position) {
    case 0: return {m < f && m < h, std::min(m + d, f), m, f, m, f, Toward(m, h, s)};
    case 1: return {h >= m && m < f, f, Toward(m, h, s), f, h, Toward(f, m, s), h};
    case 2: return {f >= m, Toward(f, m, s), h, m, h, m, Toward(h, m, s)};
    default: return {h >= m, m, Toward(h, m, s), m, e, m, Toward(e, 0, s)};
    }
}

} // namespace

Toolpath_Block::Toolpath_Block(Operation* operation)
    : Toolpath_Parallel(operation)
{
}

Toolpath_Block::~Toolpath_Block() = default;

int Toolpath_Block::Calculate(double from, double to)
{
    return CalculateLayers([&] { CalculateRings(operation->GetStrategy() == Strategy_BlockX, from, to); });
}

void Toolpath_Block::CalculateRings(bool outsideIn, double from, double to)
{
    const int d = std::max(1, operation->GetDistanceFactor());
    const int s = std::max(1, operation->GetStepsizeFactor());
    const int mode = operation->GetDirection();
    // Outside in, climb turns the other way round; inside out, conventional.
    const bool yFirst = outsideIn ? mode == 2 : mode == 1;
    int sides = (2 * std::min(maxRow, maxColumn) + 2) / d;
    // Inside out the last ring is the outermost one: it must be whole and lie
    // on the grid border, as the first ring of the outside-in sweep does, or
    // the border lines are never walked.
    sides = outsideIn ? sides + sides % 4 : (sides + 3) / 4 * 4;
    auto onGrid = [this](int row, int column) {
        return Cell{std::clamp(row, 0, maxRow), std::clamp(column, 0, maxColumn)};
    };
    for (int layer = 0; layer < layerCount; ++layer) {
        CreateVisitedMap();
        BeginLayer(layer);
        int m = outsideIn ? 0 : (sides / 4 - 1) * d;
        int f = maxRow - m;
        int h = maxColumn - m;
        Cell previous = onGrid(m, m);
        for (int j = 0; j < sides; ++j) {
            const int position = j % 4;
            if (j > 0 && position == 0) {
                const int grow = outsideIn ? d : -d;
                m += grow;
                f -= grow;
                h -= grow;
            }
            const int e = m < d ? m : m - d;
            const Side side = outsideIn ? OutsideInSide(yFirst, position, m, f, h, s, d)
                                        : InsideOutSide(yFirst, position, m, f, h, e, s, d);
            if (side.walk) {
                const Cell start = onGrid(side.sRow, side.sColumn);
                Cell end = onGrid(side.eRow, side.eColumn);
                // A ring narrower than one step has its side end where it
                // starts rather than walk back over it.
                const int sense = position < 2 ? 1 : -1;
                const bool alongX = (position % 2 == 0) != yFirst;
                if ((alongX ? end.row - start.row : end.column - start.column) * sense < 0)
                    end = start;
                WalkPass(start, end, previous, onGrid(side.qRow, side.qColumn));
                previous = end;
            }
            // Counted in sides done, so the last side of the last layer
            // reaches the end of the range.
            ReportProgress(from, to, static_cast<double>(sides) * layer + j + 1,
                           static_cast<double>(sides) * layerCount);
        }
        // A grid narrower than the distance between rings has no side: its
        // progress is counted in layers.
        if (sides == 0)
            ReportProgress(from, to, layer + 1, layerCount);
        CloseLayer();
    }
}

} // namespace kx
