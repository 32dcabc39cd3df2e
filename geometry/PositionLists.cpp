/*
 * Tests cells against contours, orders contours by nesting and manages the storage of their lists.
 * The registry hands out position lists and stays their owner, while a contour set holds bare
 * pointers, so a set is usable only as long as its registry keeps those lists alive. Ordering a
 * set rests on the even-odd test.
 */
#include "geometry/PositionLists.h"

#include <stdexcept>

namespace kx {

const ArrayPosition& ArrayPositionList::At(std::int64_t i) const
{
    if (i < 0 || i >= GetCount())
        throw std::out_of_range("position index outside the contour");
    return positions[static_cast<std::size_t>(i)];
}

bool ArrayPositionList::Contains(ArrayPosition cell) const
{
    bool inside = false;
    const std::size_t n = positions.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ArrayPosition& a = positions[i];
        const ArrayPosition& b = positions[(i + 1) % n];
        const ArrayPosition* low = nullptr;
        const ArrayPosition* high = nullptr;
        // The half-open column range lets only one of two edges that run on across a shared vertex
        // count. It also skips edges with equal end columns, such as the zero-length closing edge
        // of a closed contour.
        if (a.column <= cell.column && b.column > cell.column) {
            low = &a;
            high = &b;
        } else if (b.column <= cell.column && a.column > cell.column) {
            low = &b;
            high = &a;
        } else {
            continue;
        }
        // Positive when the edge passes at a smaller row than the cell: low (5, 0), high (5, 10)
        // and cell (8, 5) give -5 * -3 - 5 * -3 = 30.
        const std::int64_t cross =
            static_cast<std::int64_t>(low->column - cell.column) * (high->row - cell.row) -
            static_cast<std::int64_t>(high->column - cell.column) * (low->row - cell.row);
        if (cross > 0)
            inside = !inside;
    }
    return inside;
}

ArrayPositionList* ContourPositionList::At(std::int64_t i) const
{
    if (i < 0 || i >= GetCount())
        throw std::out_of_range("contour index outside the list");
    return lists[static_cast<std::size_t>(i)];
}

void ContourPositionList::SortInnerFirst()
{
    if (lists.size() < 2)
        return;
    std::vector<ArrayPositionList*> order(lists.begin(), lists.begin() + 1);
    order.reserve(lists.size());
    for (std::size_t i = 1; i < lists.size(); ++i) {
        ArrayPositionList* list = lists[i];
        auto place = order.end();
        // A null or empty list has no first cell to test and goes to the end.
        if (list && !list->IsEmpty()) {
            for (auto it = order.begin(); it != order.end(); ++it) {
                if (*it && (*it)->Contains((*list)[0])) {
                    place = it;
                    break;
                }
            }
        }
        order.insert(place, list);
    }
    lists = std::move(order);
}

PositionAllocRegistry::~PositionAllocRegistry() = default;

ArrayPositionList* PositionAllocRegistry::NewList()
{
    ArrayPositionList* list = nullptr;
    if (!spare.empty()) {
        list = spare.back();
        spare.pop_back();
    } else {
        blocks.push_back(std::make_unique<ArrayPositionList>());
        list = blocks.back().get();
    }
    live.insert(list);
    return list;
}

bool PositionAllocRegistry::Free(ArrayPositionList* list)
{
    if (live.erase(list) == 0)
        return false;
    list->positions.clear();
    spare.push_back(list);
    return true;
}

void PositionAllocRegistry::FreeAll()
{
    // The spare pointers lead into blocks, so both are emptied together; otherwise NewList could
    // hand out a destroyed list.
    live.clear();
    spare.clear();
    blocks.clear();
}

} // namespace kx
