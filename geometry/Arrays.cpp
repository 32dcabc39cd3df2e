/*
 * Allocates, fills, combines and searches the number arrays, grids and packed bit arrays. Each
 * Create frees storage whose size no longer fits, allocates if none is left and then fills on
 * request; a failed allocation comes back as false with the object empty, not as an exception.
 * Whole-grid operations run straight through the contiguous cell block, while neighbour and line
 * queries go through the row pointers into that same block, so the two must always change
 * together. Both bit arrays hand their range work to one pair of helpers, which clip to the valid
 * bits before touching a byte.
 */
#include "geometry/Arrays.h"

#include "common/Tolerance.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Whether n elements of T can be asked for at all: not negative, their
// bytes a size_t.
template <typename T>
bool CountFits(std::int64_t n)
{
    // The sign is tested first because a negative n would turn into a huge unsigned number.
    // Dividing SIZE_MAX avoids the overflow that multiplying n by the element size could cause.
    return n >= 0 && static_cast<std::uint64_t>(n) <= SIZE_MAX / sizeof(T);
}

// Allocates n elements, zeroed unless the caller fills them anyway, or null
// when memory cannot be had or the count cannot be represented.
template <typename T>
std::unique_ptr<T[]> AllocateCells(std::int64_t n, bool zero = true)
{
    if (!CountFits<T>(n))
        return nullptr;
    // Without the trailing parentheses the numbers stay indeterminate, so the caller has to write
    // them before reading; the form below with parentheses zeroes them.
    if (!zero)
        return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(n)]);
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(n)]());
}

} // namespace

// A grid's cells, in large pages where they fill one, zeroed unless the
// caller fills them anyway; null as AllocateCells.
template <typename T>
auto Array2D<T>::AllocateGridCells(std::int64_t n, bool zero) -> std::unique_ptr<T[], CellsRelease>
{
    // The cells are raw bytes cast to T, with no constructor or destructor run on them, which is
    // only valid for trivial types.
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (!CountFits<T>(n))
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
    void* p = nullptr;
    // Turns the exception into null, so that Allocate has a single failure path for both of its
    // blocks.
    try {
        p = hugepages::Allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Fresh large pages come zeroed from the system.
    if (zero && !hugepages::FreshlyMapped(bytes))
        std::memset(p, 0, bytes);
    // The byte count travels in the deleter because hugepages::Release takes the size as well as
    // the pointer.
    return std::unique_ptr<T[], CellsRelease>(static_cast<T*>(p), CellsRelease{bytes});
}

// ---- NumberArray ----

template <typename T>
bool NumberArray<T>::Create(int n, std::optional<T> fill, bool force)
{
    // The old block goes before the new one is requested, so a failed resize loses the old
    // elements too. With count 5, Create(5, 0.0) keeps the block and overwrites it, Create(5)
    // leaves the values alone, and Create(6) starts again with zeros.
    if (n != count || force)
        Free();
    else if (fill)
        Fill(*fill);
    if (data)
        return true;
    storage = AllocateCells<T>(n);
    if (!storage)
        return false;
    // Pointer and count are set only once the allocation has succeeded, so a failure leaves the
    // null and zero state that Free produced.
    data = storage.get();
    count = n;
    if (fill)
        Fill(*fill);
    return true;
}

template <typename T>
void NumberArray<T>::Free()
{
    storage.reset();
    data = nullptr;
    count = 0;
}

template <typename T>
void NumberArray<T>::Fill(T value)
{
    std::fill_n(data, count, value);
}

template <typename T>
void NumberArray<T>::Replace(T key, T value)
{
    // The comparison is exact, without a tolerance: a NaN key matches nothing, and a key of 0.0
    // also matches -0.0.
    std::replace(data, data + count, key, value);
}

// The member bodies exist only in this source file, so another element type needs its own
// instantiation here before other files can link against it.
template class NumberArray<double>;
template class NumberArray<int>;

// ---- Array2D ----

template <typename T>
bool Array2D<T>::Allocate(int newRowCount, int newColumnCount, bool force, bool zero)
{
    // Both counts must match, not just their product: 2 x 6 and 3 x 4 hold 12 cells each, but
    // their row pointers differ. A negative count never matches, so the grid is already freed when
    // it is refused below.
    if (newRowCount != rowCount || newColumnCount != columnCount || force)
        Free();
    if (rows)
        return true;
    if (newRowCount < 0 || newColumnCount < 0)
        return false;
    rowPointers = AllocateCells<T*>(newRowCount);
    // The product is formed in 64 bits, since 50000 x 50000 cells would already overflow an int.
    cells = AllocateGridCells(static_cast<std::int64_t>(newRowCount) * newColumnCount, zero);
    // Either block may be the one that failed; Free drops the other, so no half-built grid
    // remains.
    if (!rowPointers || !cells) {
        Free();
        return false;
    }
    // Row r starts r * columnCount cells into the block: with 4 columns, rows 0, 1 and 2 start at
    // cells 0, 4 and 8.
    for (int r = 0; r < newRowCount; ++r)
        rowPointers[r] = cells.get() + static_cast<std::int64_t>(r) * newColumnCount;
    // A non-null rows is what marks the grid as allocated at the next call, so it is set only
    // after both blocks exist and the pointers are filled in.
    rows = rowPointers.get();
    rowCount = newRowCount;
    columnCount = newColumnCount;
    return true;
}

template <typename T>
void Array2D<T>::Free()
{
    rows = nullptr;
    rowPointers.reset();
    cells.reset();
    rowCount = 0;
    columnCount = 0;
}

template <typename T>
void Array2D<T>::SwapStorage(Array2D& other)
{
    // The row pointers address the cells of their own block, so cells, rowPointers and rows have
    // to move as one. No cell is copied, and pointers into either block stay valid but now belong
    // to the other grid.
    std::swap(rows, other.rows);
    std::swap(rowCount, other.rowCount);
    std::swap(columnCount, other.columnCount);
    std::swap(cells, other.cells);
    std::swap(rowPointers, other.rowPointers);
}

template <typename T>
void Array2D<T>::Fill(T value)
{
    std::fill_n(cells.get(), CellCount(), value);
}

template class Array2D<double>;
template class Array2D<std::uint8_t>;

// ---- DoubleArray2D ----

DoubleArray2D::~DoubleArray2D() = default;

bool DoubleArray2D::Create(int newRowCount, int newColumnCount, std::optional<double> fill, bool force)
{
    // Zeroing is requested only when no fill follows, so new cells are not written twice. Without
    // a fill, a grid of unchanged size keeps its old values and does not become zero.
    if (!Allocate(newRowCount, newColumnCount, force, !fill))
        return false;
    if (fill)
        Fill(*fill);
    return true;
}

bool DoubleArray2D::CreateUnfilled(int newRowCount, int newColumnCount, bool force)
{
    // New cells may hold anything until written, and kept cells still hold their old values, so
    // the caller must write each cell before reading it.
    return Allocate(newRowCount, newColumnCount, force, false);
}

void DoubleArray2D::Swap(DoubleArray2D& other)
{
    SwapStorage(other);
}

bool DoubleArray2D::CopyFrom(const DoubleArray2D& other)
{
    if (other.rowCount != rowCount || other.columnCount != columnCount)
        return false;
    // A grid without storage has null cells, which memcpy must not be given even for zero bytes.
    if (Cells())
        std::memcpy(Cells(), other.Cells(),
                    sizeof(double) * static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(columnCount));
    return true;
}

void DoubleArray2D::Add(const DoubleArray2D& other)
{
    // The loop takes its length from this grid alone, so equal sizes are a precondition the caller
    // has to meet, unlike CopyFrom, which reports a mismatch.
    assert(other.rowCount == rowCount && other.columnCount == columnCount && "grids of different size");
    const std::int64_t n = static_cast<std::int64_t>(rowCount) * columnCount;
    double* target = Cells();
    const double* source = other.Cells();
    for (std::int64_t i = 0; i < n; ++i)
        target[i] += source[i];
}

void DoubleArray2D::Replace(double key, double value)
{
    double* c = Cells();
    std::replace(c, c + static_cast<std::int64_t>(rowCount) * columnCount, key, value);
}

void DoubleArray2D::ClampBelow(double limit, double value)
{
    const std::int64_t n = static_cast<std::int64_t>(rowCount) * columnCount;
    double* c = Cells();
    for (std::int64_t i = 0; i < n; ++i) {
        // The replacement need not be the limit itself: with limit 2 and value 0, a cell of 1.5
        // becomes 0 while a cell of exactly 2 stays.
        if (c[i] < limit)
            c[i] = value;
    }
}

bool DoubleArray2D::AllAbove(double x) const
{
    const std::int64_t n = static_cast<std::int64_t>(rowCount) * columnCount;
    const double* c = Cells();
    for (std::int64_t i = 0; i < n; ++i) {
        // Written as a negated comparison so that a NaN cell also makes the answer false.
        if (!(c[i] > x))
            return false;
    }
    return true;
}

double DoubleArray2D::GetMinimum() const
{
    const std::int64_t n = static_cast<std::int64_t>(rowCount) * columnCount;
    const double* c = Cells();
    // The start value survives when no cell is smaller. A NaN cell compares false and is passed
    // over.
    double minimum = DBL_MAX;
    for (std::int64_t i = 0; i < n; ++i)
        minimum = std::min(minimum, c[i]);
    return minimum;
}

bool DoubleArray2D::HasNeighbourAt(int row, int column, double x, bool perRow, double above, double below) const
{
    assert(row >= 0 && row < rowCount && column >= 0 && column < columnCount && "grid cell out of range");
    // The cells left and right in the same row are compared with x in either case; perRow only
    // decides what the rows above and below are compared with.
    if (!perRow)
        above = below = x;
    const double* own = rows[row];
    if (column >= 1 && DoubleEqual(own[column - 1], x))
        return true;
    if (column < columnCount - 1 && DoubleEqual(own[column + 1], x))
        return true;
    // Tests three cells of an adjacent row, skipping those beyond the first or last column.
    // Together with the two tests above this covers up to eight neighbours; the cell itself is not
    // looked at.
    auto rowHas = [this, column](const double* r, double v) {
        if (DoubleEqual(r[column], v))
            return true;
        if (column >= 1 && DoubleEqual(r[column - 1], v))
            return true;
        return column < columnCount - 1 && DoubleEqual(r[column + 1], v);
    };
    if (row >= 1 && rowHas(rows[row - 1], above))
        return true;
    return row < rowCount - 1 && rowHas(rows[row + 1], below);
}

namespace {

// Walks the Bresenham line from (row0, column0) to (row1, column1), calling
// visit(row, column, onEndMajor) for every cell, both ends included; the walk
// stops when visit returns false. The row is the major axis unless the column
// extent is larger, so a diagonal walks along the rows. onEndMajor tells
// whether the cell's major coordinate is that of the start or of the end.
template <typename Visit>
void WalkLine(int row0, int column0, int row1, int column1, Visit visit)
{
    // Steps one cell along the longer axis each time and lets error, counted in units of 1 / (2 *
    // major) cell, decide when to step along the shorter one. From (0, 0) to (2, 5), major is 5
    // and minor 2, and the walk visits (0,0), (0,1), (1,2), (1,3), (2,4), (2,5).
    const int dr = std::abs(row1 - row0);
    const int dc = std::abs(column1 - column0);
    const int stepRow = row1 >= row0 ? 1 : -1;
    const int stepColumn = column1 >= column0 ? 1 : -1;
    const bool columnMajor = dr < dc;
    const int major = columnMajor ? dc : dr;
    const int minor = columnMajor ? dr : dc;
    int r = row0;
    int c = column0;
    int error = 0;
    // Runs major + 1 times to include both ends; a line from a cell to itself has major 0 and gets
    // one visit, flagged as an end.
    for (int i = 0; i <= major; ++i) {
        if (!visit(r, c, i == 0 || i == major))
            return;
        if (columnMajor)
            c += stepColumn;
        else
            r += stepRow;
        error += 2 * minor;
        // An exact half does not step yet, so the cells can depend on the direction: (0,0) to
        // (1,2) passes through (0,1), but (1,2) to (0,0) passes through (1,1).
        if (error > major) {
            if (columnMajor)
                r += stepRow;
            else
                c += stepColumn;
            error -= 2 * major;
        }
    }
}

} // namespace

double DoubleArray2D::MaxAlongLine(int row0, int column0, int row1, int column1, bool inclusive) const
{
    assert(row0 >= 0 && row0 < rowCount && column0 >= 0 && column0 < columnCount && "line start out of range");
    assert(row1 >= 0 && row1 < rowCount && column1 >= 0 && column1 < columnCount && "line end out of range");
    // Without this shortcut a single cell would count as a line end and be left out when inclusive
    // is false.
    if (row0 == row1 && column0 == column1)
        return rows[row0][column0];
    double maximum = inclusive ? rows[row0][column0] : -DBL_MAX;
    WalkLine(row0, column0, row1, column1, [&](int r, int c, bool onEndMajor) {
        // Whole major coordinates are skipped: from (0, 0) to (2, 5) the columns are the major
        // axis, so only columns 1 to 4 are read.
        if (inclusive || !onEndMajor)
            maximum = std::max(maximum, rows[r][c]);
        return true;
    });
    return maximum;
}

bool DoubleArray2D::AllInRangeAlongLine(int row0, int column0, int row1, int column1, double low, double high) const
{
    assert(row0 >= 0 && row0 < rowCount && column0 >= 0 && column0 < columnCount && "line start out of range");
    assert(row1 >= 0 && row1 < rowCount && column1 >= 0 && column1 < columnCount && "line end out of range");
    bool inRange = true;
    WalkLine(row0, column0, row1, column1, [&](int r, int c, bool) {
        const double v = rows[r][c];
        // The result is also the visitor's answer, so the walk ends at the first cell outside the
        // range and inRange keeps that false. A NaN cell counts as outside.
        inRange = low <= v && v <= high;
        return inRange;
    });
    return inRange;
}

void DoubleArray2D::MarkBoundaryCells(double level, double value, int mode, int classes, bool borderResult)
{
    // Collect first and change afterwards, so that a changed cell never makes
    // another cell a boundary cell.
    std::vector<std::int64_t> marked;
    for (int r = 0; r < rowCount; ++r) {
        const double* row = rows[r];
        for (int c = 0; c < columnCount; ++c) {
            const double cell = row[c];
            // Unless cells above count, a cell well above the level is in
            // no class: most cells of a grown region are.
            if (!(classes & kAboveLevel) && !(cell - level < kFineTolerance))
                continue;
            // The classes are bits and can be combined: 3 selects cells below the level and cells
            // at it.
            const bool inClass = ((classes & kBelowLevel) && level > cell) ||
                                 ((classes & kAtLevel) && DoubleEqual(cell, level)) ||
                                 ((classes & kAboveLevel) && level < cell);
            // The class is tested first so that neighbours are read only for cells that could be
            // marked. The position is stored as a flat index: row 2, column 3 of a 10-column grid
            // is 23.
            if (inClass && IsBoundaryCell(r, c, level, mode, borderResult))
                marked.push_back(static_cast<std::int64_t>(r) * columnCount + c);
        }
    }
    double* c = Cells();
    for (std::int64_t index : marked)
        c[index] = value;
}

bool DoubleArray2D::IsBoundaryCell(int row, int column, double level, int mode, bool borderResult) const
{
    assert(row >= 0 && row < rowCount && column >= 0 && column < columnCount && "grid cell out of range");
    // Has to come before the neighbour reads, which need a row and a column on each side. A grid
    // with fewer than three rows or columns consists of border cells only.
    if (row == 0 || row == rowCount - 1 || column == 0 || column == columnCount - 1)
        return borderResult;
    // Only the four direct neighbours count; diagonal ones do not.
    const double neighbours[4] = {rows[row][column + 1], rows[row][column - 1], rows[row + 1][column],
                                  rows[row - 1][column]};
    switch (mode) {
    case 0:
    case 1:
        return std::any_of(std::begin(neighbours), std::end(neighbours), [level](double v) { return v < level; });
    case 4:
        return std::any_of(std::begin(neighbours), std::end(neighbours), [level](double v) { return v > level; });
    case 2:
        return std::any_of(std::begin(neighbours), std::end(neighbours),
                           [level](double v) { return DoubleEqual(v, level); });
    // Any other mode, such as 3, finds no inner boundary cells; border cells have already been
    // answered above.
    default:
        return false;
    }
}

// ---- ByteArray2D ----

bool ByteArray2D::Create(int newRowCount, int newColumnCount, std::uint8_t fill, bool force)
{
    // Fill writes every cell next, so zeroing is skipped. The changed flag is not touched by
    // resizing.
    if (!Allocate(newRowCount, newColumnCount, force, false))
        return false;
    Fill(fill);
    return true;
}

// ---- bit ranges, shared by both bit arrays ----

namespace {

// Rounds up to whole bytes: 0 bits take 0 bytes, 1 to 8 take one, 9 take two.
std::int64_t BytesForBits(std::int64_t bits) { return (bits + 7) / 8; }

// Writes the partial first and last bytes through masks and the whole bytes between with memset.
// For first 5 and count 14 the last bit is 18: byte 0 gets mask 0xE0, byte 1 is set whole and byte
// 2 gets mask 0x07.
void SetBitRange(std::uint8_t* bytes, std::int64_t bitCount, std::int64_t first, bool value, std::int64_t count)
{
    // The end is worked out before first is clipped, so a range of 5 bits from -3 covers bits 0
    // and 1 and is not shifted to 0 to 4.
    std::int64_t last = first + count - 1;
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, bitCount - 1);
    // Also catches a zero count, a range wholly outside and an array without bits, before bytes is
    // used.
    if (first > last)
        return;
    const std::int64_t firstByte = first >> 3;
    const std::int64_t lastByte = last >> 3;
    auto apply = [&](std::int64_t index, unsigned mask) {
        if (value)
            bytes[index] |= static_cast<std::uint8_t>(mask);
        else
            bytes[index] &= static_cast<std::uint8_t>(~mask);
    };
    const unsigned headMask = (0xFFu << (first & 7)) & 0xFFu;
    const unsigned tailMask = 0xFFu >> (7 - (last & 7));
    if (firstByte == lastByte) {
        // Both ends share a byte, so the masks are intersected: bits 2 to 4 give 0xFC & 0x1F =
        // 0x1C.
        apply(firstByte, headMask & tailMask);
        return;
    }
    apply(firstByte, headMask);
    if (lastByte - firstByte > 1)
        std::memset(bytes + firstByte + 1, value ? 0xFF : 0x00, static_cast<std::size_t>(lastByte - firstByte - 1));
    apply(lastByte, tailMask);
}

// Looks at one bit at a time and stops as soon as both values have been seen. In a byte 0x0F, bits
// 2 to 3 are set, and bits 2 to 5 turn out mixed at bit 4.
int ReadBitRangeState(const std::uint8_t* bytes, std::int64_t bitCount, std::int64_t first, std::int64_t last)
{
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, bitCount - 1);
    bool seenSet = false;
    bool seenClear = false;
    for (std::int64_t i = first; i <= last; ++i) {
        if ((bytes[i >> 3] >> (i & 7)) & 1u)
            seenSet = true;
        else
            seenClear = true;
        if (seenSet && seenClear)
            return kBitsMixed;
    }
    return seenSet ? kBitsSet : kBitsClear;
}

} // namespace

// ---- BitArray ----

bool BitArray::Create(std::int64_t newBitCount, std::optional<bool> fill, bool force)
{
    if (newBitCount < 0) {
        Free();
        return false;
    }
    // Bytes are compared, not bits: going from 9 to 16 bits keeps the two-byte block. Without a
    // fill, the bits that come into range show what the padding held, for example ones after
    // Fill(true).
    if (BytesForBits(newBitCount) != byteCount || force)
        Free();
    if (!bytes) {
        storage = AllocateCells<std::uint8_t>(BytesForBits(newBitCount));
        if (!storage)
            return false;
        bytes = storage.get();
        byteCount = BytesForBits(newBitCount);
    }
    bitCount = newBitCount;
    if (fill)
        Fill(*fill);
    return true;
}

void BitArray::Free()
{
    storage.reset();
    bytes = nullptr;
    byteCount = 0;
    bitCount = 0;
}

void BitArray::Fill(bool value)
{
    // Covers whole bytes, including padding bits past bitCount, which the range functions clip
    // away.
    if (bytes)
        std::memset(bytes, value ? 0xFF : 0x00, static_cast<std::size_t>(byteCount));
}

void BitArray::SetRange(std::int64_t first, bool value, std::int64_t count)
{
    SetBitRange(bytes, bitCount, first, value, count);
}

int BitArray::GetRangeState(std::int64_t first, std::int64_t last) const
{
    return ReadBitRangeState(bytes, bitCount, first, last);
}

// ---- BitArray2D ----

bool BitArray2D::Create(int newRowCount, int newColumnCount, std::optional<bool> fill, bool force)
{
    if (newRowCount < 0 || newColumnCount < 0) {
        Free();
        return false;
    }
    const int newBytesPerRow = static_cast<int>(BytesForBits(newColumnCount));
    // Going from 10 to 16 columns keeps two bytes per row, so the block and its bits stay, just as
    // in BitArray::Create.
    if (newRowCount != rowCount || newBytesPerRow != bytesPerRow || force)
        Free();
    if (!storage) {
        storage = AllocateCells<std::uint8_t>(static_cast<std::int64_t>(newRowCount) * newBytesPerRow);
        if (!storage)
            return false;
        rowCount = newRowCount;
        bytesPerRow = newBytesPerRow;
    }
    // Every row takes the new column count, also when its bytes were kept.
    columnCount = newColumnCount;
    if (fill)
        Fill(*fill);
    return true;
}

void BitArray2D::Free()
{
    storage.reset();
    rowCount = 0;
    columnCount = 0;
    bytesPerRow = 0;
}

void BitArray2D::Fill(bool value)
{
    if (storage)
        std::memset(storage.get(), value ? 0xFF : 0x00,
                    static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(bytesPerRow));
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
// For an empty grid the result is 0, which is not a valid row, so callers must check for emptiness
// first.
int BitArray2D::ClampRow(int row) const { return std::clamp(row, 0, std::max(rowCount - 1, 0)); }

int BitArray2D::ClampColumn(int column) const { return std::clamp(column, 0, std::max(columnCount - 1, 0)); }

void BitArray2D::SetRect(int firstRow, int firstColumn, bool value, int rows, int columns)
{
    // The last row comes from the unclipped first row, so 5 rows from -2 touch rows 0 to 2.
    // Columns are clipped in SetBitRange.
    const int lastRow = std::min(firstRow + rows - 1, rowCount - 1);
    for (int r = std::max(firstRow, 0); r <= lastRow; ++r)
        SetBitRange(RowBytes(r), columnCount, firstColumn, value, columns);
}

int BitArray2D::GetRowRangeState(int row, int firstColumn, int lastColumn) const
{
    // The row must be valid here, while the columns are clipped; GetRectState clips its rows
    // before calling.
    assert(row >= 0 && row < rowCount && "bit row out of range");
    return ReadBitRangeState(RowBytes(row), columnCount, firstColumn, lastColumn);
}

int BitArray2D::GetRectState(int firstRow, int firstColumn, int lastRow, int lastColumn) const
{
    // Combines the row states: one mixed row settles the answer, and so does a set row together
    // with a clear one.
    bool seenSet = false;
    bool seenClear = false;
    const int last = std::min(lastRow, rowCount - 1);
    for (int r = std::max(firstRow, 0); r <= last; ++r) {
        const int state = GetRowRangeState(r, firstColumn, lastColumn);
        if (state == kBitsMixed)
            return kBitsMixed;
        if (state == kBitsSet)
            seenSet = true;
        else
            seenClear = true;
        if (seenSet && seenClear)
            return kBitsMixed;
    }
    return seenSet ? kBitsSet : kBitsClear;
}

bool BitArray2D::FindNearest(int row, int column, int distance, bool value, int& outRow, int& outColumn,
                             bool lowFirst) const
{
    outRow = -1;
    outColumn = -1;
    // Clamping would yield index 0 in an empty grid, where no such cell exists.
    if (rowCount == 0 || columnCount == 0)
        return false;
    // The start may lie outside the grid, so IsInside has to come before Get.
    if (IsInside(row, column) && Get(row, column) == value) {
        outRow = row;
        outColumn = column;
        return true;
    }
    const int firstStep = lowFirst ? -1 : 1;
    const int secondStep = -firstStep;
    // Scans one row outwards from the start column, trying both directions at each offset. An
    // offset past the border reads the border cell again.
    auto searchRow = [&](int r) {
        for (int j = 0; j <= distance; ++j) {
            for (int step : {firstStep, secondStep}) {
                const int c = ClampColumn(column + j * step);
                if (Get(r, c) == value) {
                    outRow = r;
                    outColumn = c;
                    return true;
                }
            }
        }
        return false;
    };
    // Each row is scanned across all column offsets before the next is tried, so a hit 5 columns
    // away in the start row wins over one directly above or below it. With lowFirst, row - i is
    // scanned completely before row + i.
    for (int i = 0; i <= distance; ++i) {
        if (searchRow(ClampRow(row + i * firstStep)) || searchRow(ClampRow(row + i * secondStep)))
            return true;
    }
    return false;
}

} // namespace kx
