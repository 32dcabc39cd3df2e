#pragma once

// The calculation's working memory: flat arrays, the grid of doubles behind
// every Z-grid and the 4x4 matrix, a byte grid and packed bit arrays.
//
// Every grid keeps its cells in one contiguous block with an array of row
// pointers into it, so that a cell is rows[row][column] without a call and a
// whole grid fills or copies as one block. Sizes are set once per calculation
// and Create keeps the storage of a grid whose size does not change.
//
// Cell accessors check no index in release builds (they sit in the innermost
// loops); in debug builds an index outside the grid stops the program with an
// assertion naming the check instead of corrupting memory.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/HugePages.h"

namespace kx {

// A flat array of numbers; DoubleArray and IntArray are its two kinds.
template <typename T>
class NumberArray {
public:
    NumberArray() = default;
    NumberArray(const NumberArray&) = delete;
    NumberArray& operator=(const NumberArray&) = delete;

    // Keeps the elements when n equals the count and force is not set
    // (filling them when a value is given); otherwise reallocates. False,
    // with the array left empty, when memory cannot be had.
    bool Create(int n, std::optional<T> fill = std::nullopt, bool force = false);
    void Free();
    void Fill(T value);
    // Every element exactly equal to key becomes value.
    void Replace(T key, T value);

    T Get(int i) const
    {
        assert(i >= 0 && i < count && "array index out of range");
        return data[i];
    }
    void Set(int i, T value)
    {
        assert(i >= 0 && i < count && "array index out of range");
        data[i] = value;
    }
    int GetCount() const { return count; }
    T* Data() { return data; }
    const T* Data() const { return data; }

private:
    std::unique_ptr<T[]> storage;
    T* data = nullptr;
    int count = 0;
};

class DoubleArray : public NumberArray<double> {};
class IntArray : public NumberArray<int> {};

// The storage both grids share: the row-pointer block, its sizing rule and
// the checked accessors.
template <typename T>
class Array2D {
public:
    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;

    void Free();
    void Fill(T value);

    T Get(int row, int column) const
    {
        assert(row >= 0 && row < rowCount && column >= 0 && column < columnCount && "grid cell out of range");
        return rows[row][column];
    }
    void Set(int row, int column, T value)
    {
        assert(row >= 0 && row < rowCount && column >= 0 && column < columnCount && "grid cell out of range");
        rows[row][column] = value;
    }
    T* Row(int row)
    {
        assert(row >= 0 && row < rowCount && "grid row out of range");
        return rows[row];
    }
    const T* Row(int row) const
    {
        assert(row >= 0 && row < rowCount && "grid row out of range");
        return rows[row];
    }
    int GetRowCount() const { return rowCount; }
    int GetColumnCount() const { return columnCount; }

protected:
    Array2D() = default;
    ~Array2D() = default;

    // Frees when the size differs or force is set and allocates when there
    // are no cells, so a grid of unchanged size keeps its cells. New cells
    // are zero unless zero is false (the caller fills them). False, with
    // the grid left empty, when memory cannot be had or a count is negative.
    bool Allocate(int newRowCount, int newColumnCount, bool force, bool zero = true);
    void SwapStorage(Array2D& other);
    T* Cells() { return cells.get(); }
    const T* Cells() const { return cells.get(); }
    std::int64_t CellCount() const { return static_cast<std::int64_t>(rowCount) * columnCount; }

    // Read and written directly by the derived grids and the matrix.
    T** rows = nullptr;
    int rowCount = 0;
    int columnCount = 0;

private:
    // A grid's cells are read a row apart by the sweeps and the clean-up's
    // checks: in 2 MB pages their page look-ups stay cached.
    struct CellsRelease {
        std::size_t bytes = 0;
        void operator()(T* p) const noexcept { hugepages::Release(p, bytes); }
    };
    static std::unique_ptr<T[], CellsRelease> AllocateGridCells(std::int64_t n, bool zero);
    std::unique_ptr<T[], CellsRelease> cells;
    std::unique_ptr<T*[]> rowPointers;
};

class DoubleArray2D : public Array2D<double> {
public:
    DoubleArray2D() = default;
    virtual ~DoubleArray2D();

    // Sizes the grid as Allocate does, then fills when a value is given.
    bool Create(int rowCount, int columnCount, std::optional<double> fill = std::nullopt, bool force = false);
    // Sizes the grid as Create does but leaves new cells unwritten, for
    // threads that fill bands of rows: the first write to a fresh page costs
    // a page fault, and so those faults are taken on every thread at once.
    bool CreateUnfilled(int rowCount, int columnCount, bool force = false);
    // Exchanges cells and sizes with another grid.
    void Swap(DoubleArray2D& other);

    // False, leaving this grid as it was, when the sizes differ.
    bool CopyFrom(const DoubleArray2D& other);
    // Adds another grid of the same size cell by cell.
    void Add(const DoubleArray2D& other);
    void Replace(double key, double value);
    // Every cell below limit becomes value.
    void ClampBelow(double limit, double value);
    // True when every cell is greater than x (also for a grid without cells).
    bool AllAbove(double x) const;
    // The smallest cell; the largest double for a grid without cells.
    double GetMinimum() const;

    // Whether a left or right neighbour equals x, or a cell of the row above
    // (same column or beside it) equals above, or one of the row below equals
    // below; with perRow false, above and below are x.
    bool HasNeighbourAt(int row, int column, double x, bool perRow, double above, double below) const;
    // The largest cell on the Bresenham line between the two cells. Without
    // inclusive, the cells at the major coordinate of either end are left out
    // and a line without inner cells gives minus the largest double; the same
    // cell twice always gives that cell.
    double MaxAlongLine(int row0, int column0, int row1, int column1, bool inclusive) const;
    // Whether every cell on the Bresenham line, both ends included, lies in
    // [low, high].
    bool AllInRangeAlongLine(int row0, int column0, int row1, int column1, double low, double high) const;

    // Class bits of MarkBoundaryCells.
    static constexpr int kBelowLevel = 1;
    static constexpr int kAtLevel = 2;
    static constexpr int kAboveLevel = 4;
    // Sets to value every cell of the selected classes that IsBoundaryCell
    // reports; all cells are tested before any is changed.
    void MarkBoundaryCells(double level, double value, int mode, int classes, bool borderResult);
    // A cell on the grid's border answers borderResult. Modes 0 and 1: a
    // direct neighbour lies below the level; 4: above it; 2: at it.
    bool IsBoundaryCell(int row, int column, double level, int mode, bool borderResult) const;

};

class ByteArray2D : public Array2D<std::uint8_t> {
public:
    ByteArray2D() = default;

    // Sizes the grid as Allocate does, then fills every byte in every case.
    bool Create(int rowCount, int columnCount, std::uint8_t fill, bool force = false);

    // Tells the grids' owner in the calculation that what they hold no longer
    // matches the operation's values.
    void SetChanged(bool value) { changed = value; }
    bool IsChanged() const { return changed; }

private:
    bool changed = false;
};

// Result of the range-state queries of the bit arrays.
enum BitRangeState { kBitsClear = 0, kBitsSet = 1, kBitsMixed = 2 };

// Bit i lives in byte i / 8 under the mask 1 << (i % 8).
class BitArray {
public:
    BitArray() = default;
    BitArray(const BitArray&) = delete;
    BitArray& operator=(const BitArray&) = delete;

    // Reallocates when the byte count changes or force is set; the bit count
    // is taken in every case; fills when a flag is given.
    bool Create(std::int64_t bitCount, std::optional<bool> fill = std::nullopt, bool force = false);
    void Free();
    void Fill(bool value);

    bool Get(std::int64_t i) const
    {
        assert(i >= 0 && i < bitCount && "bit index out of range");
        return (bytes[i >> 3] >> (i & 7)) & 1u;
    }
    void Set(std::int64_t i, bool value)
    {
        assert(i >= 0 && i < bitCount && "bit index out of range");
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << (i & 7));
        if (value)
            bytes[i >> 3] |= mask;
        else
            bytes[i >> 3] &= static_cast<std::uint8_t>(~mask);
    }
    // Sets or clears count bits from first, clipped to the array.
    void SetRange(std::int64_t first, bool value, std::int64_t count);
    // State of the bits first..last clipped to the array; kBitsClear for an
    // empty range.
    int GetRangeState(std::int64_t first, std::int64_t last) const;

    std::int64_t GetBitCount() const { return bitCount; }
    std::int64_t GetByteCount() const { return byteCount; }
    std::uint8_t* Bytes() { return bytes; }

private:
    std::unique_ptr<std::uint8_t[]> storage;
    std::uint8_t* bytes = nullptr;
    std::int64_t byteCount = 0;
    std::int64_t bitCount = 0;
};

// Rows of columnCount bits, each row starting on a byte boundary, all rows in
// one block.
class BitArray2D {
public:
    BitArray2D() = default;
    BitArray2D(const BitArray2D&) = delete;
    BitArray2D& operator=(const BitArray2D&) = delete;

    // Reallocates when the row count or the bytes per row change or force is
    // set; the column count is taken in every case; fills when a flag is given.
    bool Create(int rowCount, int columnCount, std::optional<bool> fill = std::nullopt, bool force = false);
    void Free();
    void Fill(bool value);

    bool Get(int row, int column) const
    {
        assert(IsInside(row, column) && "bit cell out of range");
        return (RowBytes(row)[column >> 3] >> (column & 7)) & 1u;
    }
    void Set(int row, int column, bool value)
    {
        assert(IsInside(row, column) && "bit cell out of range");
        std::uint8_t& byte = RowBytes(row)[column >> 3];
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << (column & 7));
        if (value)
            byte |= mask;
        else
            byte &= static_cast<std::uint8_t>(~mask);
    }
    bool IsInside(int row, int column) const
    {
        return row >= 0 && row < rowCount && column >= 0 && column < columnCount;
    }
    int ClampRow(int row) const;
    int ClampColumn(int column) const;
    int GetRowCount() const { return rowCount; }
    int GetColumnCount() const { return columnCount; }
    int GetBytesPerRow() const { return bytesPerRow; }

    // Rows are clipped to the grid; on each, count columns from firstColumn
    // (clipped to the row) are set or cleared.
    void SetRect(int firstRow, int firstColumn, bool value, int rows, int columns);
    int GetRowRangeState(int row, int firstColumn, int lastColumn) const;
    int GetRectState(int firstRow, int firstColumn, int lastRow, int lastColumn) const;
    // The cell of the wanted value nearest to (row, column) within distance,
    // smallest row offset first, then smallest column offset; on ties the
    // lower indices when lowFirst. Offsets past the border are clamped to it.
    // False, with both outputs -1, when there is none.
    bool FindNearest(int row, int column, int distance, bool value, int& outRow, int& outColumn,
                     bool lowFirst) const;

private:
    std::uint8_t* RowBytes(int row) { return storage.get() + static_cast<std::int64_t>(row) * bytesPerRow; }
    const std::uint8_t* RowBytes(int row) const
    {
        return storage.get() + static_cast<std::int64_t>(row) * bytesPerRow;
    }

    std::unique_ptr<std::uint8_t[]> storage;
    int rowCount = 0;
    int columnCount = 0;
    int bytesPerRow = 0;
};

} // namespace kx
