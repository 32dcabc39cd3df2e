#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/Arrays.h"
#include "geometry/PositionLists.h"

namespace kx::test {

// A grid drawn as text: each character one cell, its value from the map.
inline std::unique_ptr<DoubleArray2D> DrawnGrid(const std::vector<std::string>& rows, double (*value)(char))
{
    auto grid = std::make_unique<DoubleArray2D>();
    grid->Create(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), 0.0, true);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            grid->Set(static_cast<int>(r), static_cast<int>(c), value(rows[r][c]));
    return grid;
}

inline std::vector<ArrayPosition> Cells(const ArrayPositionList& list)
{
    return list.positions;
}

} // namespace kx::test
