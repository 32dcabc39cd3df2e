#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kx {

// One grid cell of a traced contour.
struct ArrayPosition {
    std::int32_t row = 0;
    std::int32_t column = 0;

    bool operator==(const ArrayPosition&) const = default;
};

class PositionAllocRegistry;

// One contour: its cells in tracing order, held by value so that a contour of
// many cells is one block. Closed when the last cell repeats the first.
class ArrayPositionList {
public:
    std::int64_t GetCount() const { return static_cast<std::int64_t>(positions.size()); }
    bool IsEmpty() const { return positions.empty(); }
    const ArrayPosition& operator[](std::int64_t i) const { return positions[static_cast<std::size_t>(i)]; }
    ArrayPosition& operator[](std::int64_t i) { return positions[static_cast<std::size_t>(i)]; }
    // Throws std::out_of_range for an index outside the list.
    const ArrayPosition& At(std::int64_t i) const;
    void Add(ArrayPosition position) { positions.push_back(position); }
    void Add(int row, int column) { positions.push_back({row, column}); }
    void RemoveAll() { positions.clear(); }
    bool IsClosed() const { return positions.size() > 1 && positions.front() == positions.back(); }
    // Even-odd test with the positions as the polygon's vertices (row, column);
    // a cell on an edge does not toggle the result.
    bool Contains(ArrayPosition cell) const;

    std::vector<ArrayPosition> positions;
};

// A set of contours; the lists belong to the registry that made them.
class ContourPositionList {
public:
    std::int64_t GetCount() const { return static_cast<std::int64_t>(lists.size()); }
    ArrayPositionList* operator[](std::int64_t i) const { return lists[static_cast<std::size_t>(i)]; }
    // Throws std::out_of_range for an index outside the list.
    ArrayPositionList* At(std::int64_t i) const;
    void Add(ArrayPositionList* list) { lists.push_back(list); }
    // A contour whose first cell lies inside an earlier one moves before it.
    void SortInnerFirst();

    std::vector<ArrayPositionList*> lists;
};

// One contour set per height level.
using LayerPositionList = std::vector<ContourPositionList>;

// Owns every position list one calculation makes. Each strategy run holds its
// own, so that tracings running at the same time never free each other's
// lists; a list is freed once, whether through Free or FreeAll.
class PositionAllocRegistry {
public:
    PositionAllocRegistry() = default;
    PositionAllocRegistry(const PositionAllocRegistry&) = delete;
    PositionAllocRegistry& operator=(const PositionAllocRegistry&) = delete;
    ~PositionAllocRegistry();

    // A new empty list, registered; freed lists are reused.
    ArrayPositionList* NewList();
    // False, changing nothing, when the list is not registered (null, freed
    // already or made by another registry).
    bool Free(ArrayPositionList* list);
    void FreeAll();
    std::int64_t GetRegisteredCount() const { return static_cast<std::int64_t>(live.size()); }

private:
    std::vector<std::unique_ptr<ArrayPositionList>> blocks;
    std::vector<ArrayPositionList*> spare;
    // Looked up by address only, so a list freed by FreeAll is never read.
    std::unordered_set<const ArrayPositionList*> live;
};

} // namespace kx
