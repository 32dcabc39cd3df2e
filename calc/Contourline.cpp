/*
 * Traces the outlines of the grid areas whose cells equal a level, then cleans up the resulting
 * cell paths. Trace resets the state, walks the grid's border for outlines that enter there, then
 * scans the rows for the rest; TraceContour follows each one from an inside cell and the outside
 * cell beside it. During tracing, contours and neighbours run in parallel up to currentIndex, and
 * an index by cell tells which pairs are already traced. Afterwards the neighbours are freed, and
 * the paths are split at skipped cells and simplified, so the cell index no longer matches the
 * contours.
 */
#include "calc/Contourline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "calc/Skipper.h"
#include "calc/Toolpath3D_Base.h"
#include "common/Tolerance.h"

namespace kx {

Contourline::Contourline(PositionAllocRegistry& registry_, TracingSettings settings_)
    : registry(registry_), settings(std::move(settings_))
{
}

Contourline::~Contourline()
{
    Clear();
}

// An index past the last contour gives -1 instead of reaching the list.
std::int64_t Contourline::GetPositionCount(std::int64_t i) const
{
    if (i > currentIndex)
        return -1;
    return contours.At(i)->GetCount();
}

void Contourline::GetPosition(std::int64_t i, std::int64_t j, int& row, int& column) const
{
    const ArrayPosition& p = contours.At(i)->At(j);
    row = p.row;
    column = p.column;
}

// The lists go back to the registry before their pointers are dropped. The cell index is left as
// it is; BeginTrace empties it.
void Contourline::Clear()
{
    for (ArrayPositionList* list : contours.lists)
        registry.Free(list);
    FreeNeighbours();
    contours.lists.clear();
    currentIndex = -1;
}

void Contourline::FreeNeighbours()
{
    for (ArrayPositionList* list : neighbours.lists)
        registry.Free(list);
    neighbours.lists.clear();
}

// A closed list repeats its first position at the end, so one turn is count - 1 steps. With A B C
// D A, index -1 gives D and index 5 gives B. Only one turn is corrected, enough for the two
// positions looked at on either side.
ArrayPosition Contourline::GetPositionWrapped(const ArrayPositionList& list, std::int64_t i)
{
    const std::int64_t count = list.GetCount();
    if (i < 0)
        i += count - 1;
    else if (i > count - 1)
        i -= count - 1;
    return list.At(i);
}

void Contourline::BeginTrace(const DoubleArray2D& grid_, double traceLevel, int firstRow, int firstColumn)
{
    Clear();
    // Kept by pointer: the grid has to outlive the clean-up as well, since ChordClear reads it.
    grid = &grid_;
    level = traceLevel;
    lastRow = grid_.GetRowCount() - 1;
    lastColumn = grid_.GetColumnCount() - 1;
    // The cells' keys cover the grid and one line around it, where the
    // neighbours of a tracing with a virtual border lie.
    indexFirstRow = firstRow;
    indexFirstColumn = firstColumn;
    // With a first column of -1 and a last column of 9 this is 12, for columns -1 to 10, so a
    // neighbour one column off the grid never shares a key with a cell of another row.
    indexColumns = lastColumn + 2 - firstColumn;
    positionHeads.Clear();
    neighbourHeads.Clear();
    links.clear();
}

// The slots keep their number, so the next trace need not grow the table again. A key of -1 marks
// a free slot, which is why cell keys must not be negative.
void Contourline::CellHeads::Clear()
{
    std::fill(slots.begin(), slots.end(), std::pair<std::int32_t, std::int32_t>{-1, -1});
    used = 0;
}

// The mask needs a power of two as the number of slots; Grow starts at 1024 and doubles.
std::size_t Contourline::CellHeads::Slot(std::int32_t key) const
{
    // Neighbouring keys spread over the table.
    return (static_cast<std::size_t>(static_cast<std::uint32_t>(key)) * 2654435761u) & (slots.size() - 1);
}

std::int32_t Contourline::CellHeads::Get(std::int32_t key) const
{
    // Without slots the mask would wrap round to all ones and the search would read outside the
    // table.
    if (slots.empty())
        return -1;
    for (std::size_t k = Slot(key);; k = (k + 1) & (slots.size() - 1)) {
        if (slots[k].first == key)
            return slots[k].second;
        if (slots[k].first < 0)
            return -1;
    }
}

// Finds the key or enters it with an empty chain (-1). The reference holds only until the next
// call, which may grow the table and move the slots.
std::int32_t& Contourline::CellHeads::At(std::int32_t key)
{
    // At most half full, so that a search ends soon.
    if (2 * (used + 1) > slots.size())
        Grow();
    std::size_t k = Slot(key);
    for (; slots[k].first >= 0; k = (k + 1) & (slots.size() - 1))
        if (slots[k].first == key)
            return slots[k].second;
    slots[k] = {key, -1};
    ++used;
    return slots[k].second;
}

void Contourline::CellHeads::Grow()
{
    std::vector<std::pair<std::int32_t, std::int32_t>> old(std::max<std::size_t>(1024, 2 * slots.size()),
                                                           std::pair<std::int32_t, std::int32_t>{-1, -1});
    old.swap(slots);
    // A key's slot depends on the table's size, so each one is placed anew. The number of keys,
    // and with it used, stays the same.
    for (const auto& [key, head] : old)
        if (key >= 0) {
            std::size_t k = Slot(key);
            while (slots[k].first >= 0)
                k = (k + 1) & (slots.size() - 1);
            slots[k] = {key, head};
        }
}

std::int32_t Contourline::CellKey(int row, int column) const
{
    return (row - indexFirstRow) * indexColumns + (column - indexFirstColumn);
}

// Puts the current contour at the head of the cell's chain in links. A cell can lie on several
// contours, or several times on one, and each visit gets its own link. Pushing to links leaves the
// head reference valid, because that points into the slots.
void Contourline::IndexCell(CellHeads& heads, int row, int column)
{
    std::int32_t& head = heads.At(CellKey(row, column));
    links.push_back({static_cast<std::int32_t>(currentIndex), head});
    head = static_cast<std::int32_t>(links.size()) - 1;
}

// Inside means equal to the level within DoubleEqual's tolerance; a value beyond the level on
// either side is outside, and so is a cell off the grid.
bool Contourline::IsInside(int row, int column) const
{
    if (row < 0 || row > lastRow || column < 0 || column > lastColumn)
        return false;
    return DoubleEqual(grid->Get(row, column), level);
}

// Finds the first outside cell beside an inside one, in the order up, down, left, right.
// Neighbours off the grid are passed over, so a cell whose only open side is the grid's edge gives
// false; the border walks pick up outlines that enter there.
bool Contourline::Step(int row, int column, int& outRow, int& outColumn)
{
    if (!IsInside(row, column))
        return false;
    static constexpr int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& d : kOffsets) {
        const int r = row + d[0];
        const int c = column + d[1];
        if (r < 0 || r > lastRow || c < 0 || c > lastColumn || IsInside(r, c))
            continue;
        outRow = r;
        outColumn = c;
        return true;
    }
    return false;
}

// Tells whether the cell can start a new contour. It cannot when one contour already holds both
// the cell as a position and Step's outside cell as a neighbour. The cell alone proves nothing,
// since a thin area can have different outlines on its two sides.
bool Contourline::NextCell(int row, int column, int& outRow, int& outColumn)
{
    if (!Step(row, column, outRow, outColumn))
        return false;
    for (std::int32_t a = positionHeads.Get(CellKey(row, column)); a >= 0;
         a = links[static_cast<std::size_t>(a)].next) {
        const std::int32_t contour = links[static_cast<std::size_t>(a)].contour;
        for (std::int32_t b = neighbourHeads.Get(CellKey(outRow, outColumn)); b >= 0;
             b = links[static_cast<std::size_t>(b)].next) {
            if (links[static_cast<std::size_t>(b)].contour == contour)
                return false;
        }
    }
    return true;
}

// After a move of the inside cell the outside cell may lie diagonally to it, so each case takes a
// side and the corner after it: up or upper right leads to the right, right or lower right leads
// down, and so on. With inside (5,5) and outside (4,5) the candidate is (5,6).
ArrayPosition Contourline::NextCandidate(ArrayPosition outside, ArrayPosition inside)
{
    const int dr = outside.row - inside.row;
    const int dc = outside.column - inside.column;
    // The 4-neighbour of the inside cell that follows the outside cell
    // clockwise (rows downward, columns rightward).
    if (dr == -1 && dc >= 0)
        return {inside.row, inside.column + 1};
    if (dc == 1)
        return {inside.row + 1, inside.column};
    if (dr == 1)
        return {inside.row, inside.column - 1};
    return {inside.row - 1, inside.column};
}

// Both lists and currentIndex must be in place before the first cells are added, because adding
// and indexing go by currentIndex.
void Contourline::OpenContour(ArrayPosition position, ArrayPosition neighbour)
{
    contours.Add(registry.NewList());
    neighbours.Add(registry.NewList());
    ++currentIndex;
    AddPosition(position.row, position.column);
    AddNeighbourPosition(neighbour.row, neighbour.column);
}

void Contourline::AddPosition(int row, int column)
{
    contours[currentIndex]->Add(row, column);
    IndexCell(positionHeads, row, column);
}

void Contourline::AddNeighbourPosition(int row, int column)
{
    neighbours[currentIndex]->Add(row, column);
    IndexCell(neighbourHeads, row, column);
}

std::int64_t Contourline::GetLastPositionIndex() const
{
    return currentIndex < 0 ? -1 : contours[currentIndex]->GetCount() - 1;
}

std::int64_t Contourline::GetLastNeighbourIndex() const
{
    return currentIndex < 0 ? -1 : neighbours[currentIndex]->GetCount() - 1;
}

// Walks one side of the grid and opens a contour at the first step from an outside cell to an
// inside one. The end cell is tested only as an inside cell; the walk along the next side begins
// with it as the outside one. Equal ends take no step and give false.
bool Contourline::StartAtBorder(int fromRow, int fromColumn, int toRow, int toColumn)
{
    const bool alongRow = fromRow == toRow;
    const int from = alongRow ? fromColumn : fromRow;
    const int to = alongRow ? toColumn : toRow;
    const int step = to >= from ? 1 : -1;
    for (int a = from; a != to; a += step) {
        const int b = a + step;
        const ArrayPosition outside = alongRow ? ArrayPosition{fromRow, a} : ArrayPosition{a, fromColumn};
        const ArrayPosition inside = alongRow ? ArrayPosition{fromRow, b} : ArrayPosition{b, fromColumn};
        if (OpensAtBorder(outside, inside)) {
            OpenContour(inside, outside);
            return true;
        }
    }
    return false;
}

bool Contourline::OpensAtBorder(ArrayPosition outside, ArrayPosition inside) const
{
    return !IsInside(outside.row, outside.column) && IsInside(inside.row, inside.column);
}

// Scans row by row from the given cell on. A column past the end moves on to the next row, so a
// caller may simply pass the last start's column plus one.
bool Contourline::StartInside(int row, int column)
{
    if (column > lastColumn) {
        ++row;
        column = 0;
    }
    for (; row <= lastRow; ++row, column = 0) {
        for (column = NextStartColumn(row, column); column <= lastColumn;
             column = NextStartColumn(row, column + 1)) {
            int nr = 0;
            int nc = 0;
            if (NextCell(row, column, nr, nc)) {
                OpenContour({row, column}, {nr, nc});
                return true;
            }
        }
    }
    return false;
}

// Circles the inside cell clockwise: an inside candidate becomes the next position, an outside one
// the next neighbour. The walk ends when it leaves the grid, which leaves an open contour, or when
// it is back at its start, which then stands at both ends of the list.
void Contourline::TraceContour()
{
    const ArrayPositionList& positions = *contours[currentIndex];
    const ArrayPositionList& outsides = *neighbours[currentIndex];
    const ArrayPosition s = positions[0];
    const ArrayPosition t = outsides[0];
    ArrayPosition inside = positions[positions.GetCount() - 1];
    ArrayPosition outside = outsides[outsides.GetCount() - 1];
    bool moved = false;
    bool outsideAdded = false;
    for (;;) {
        const ArrayPosition c = NextCandidate(outside, inside);
        if (c.row < 0)
            return;
        const bool onGrid = c.row <= lastRow && c.column >= 0 && c.column <= lastColumn;
        const bool candidateInside = onGrid && IsInside(c.row, c.column);
        // Back at the start, the walk may still turn over outside cells but must not step on to an
        // inside one, or it would go round again.
        if (candidateInside && !(moved && inside == s)) {
            AddPosition(c.row, c.column);
            inside = c;
            moved = true;
            continue;
        }
        // A lone cell never moves, so it ends on the outside pair instead: from the cell above it,
        // the neighbours run up, right, down, left, up, and the next turn stops here.
        if (!onGrid || candidateInside || (outsideAdded && inside == s && outside == t))
            return;
        AddNeighbourPosition(c.row, c.column);
        outside = c;
        outsideAdded = true;
    }
}

std::int64_t Contourline::Trace(const DoubleArray2D& grid_, double traceLevel, const Skipper* skipper)
{
    BeginTrace(grid_, traceLevel, -1, -1);
    TraceAll(true, skipper, settings.thinningFactor);
    return 0;
}

// The border walks must come first: an outline that enters at the border has to be followed from
// its entry, while the scan of the rows could meet it halfway and trace only the rest of it. The
// scan then passes over the starts that NextCell finds traced.
void Contourline::TraceAll(bool borderWalks, const Skipper* skipper, int thinningFactor)
{
    if (lastRow < 0 || lastColumn < 0)
        return;
    auto first = [this]() { return (*contours[currentIndex])[0]; };
    if (borderWalks) {
        // The four walks go round the grid down the left side, along the bottom, up the right side
        // and back along the top, so each corner is the end of one walk and the start of the next.
        for (int r = 0; r <= lastRow && StartAtBorder(r, 0, lastRow, 0);) {
            TraceContour();
            if (first().column != 0)
                break;
            // The walk goes on behind the entry just used. After a step from outside row 3 to
            // inside row 4 it resumes at row 5.
            r = first().row + 1;
        }
        for (int c = 0; c <= lastColumn && StartAtBorder(lastRow, c, lastRow, lastColumn);) {
            TraceContour();
            if (first().row != lastRow)
                break;
            c = first().column + 1;
        }
        for (int r = lastRow; r >= 0 && StartAtBorder(r, lastColumn, 0, lastColumn);) {
            TraceContour();
            if (first().column != lastColumn)
                break;
            r = first().row - 1;
        }
        for (int c = lastColumn; c >= 0 && StartAtBorder(0, c, 0, 0);) {
            TraceContour();
            if (first().row != 0)
                break;
            c = first().column - 1;
        }
    }
    // Each search resumes one cell behind the last contour's start, as the cells before it have
    // been judged already. A cancel throws from here and leaves the lists in place until the next
    // Clear.
    for (bool found = StartInside(0, 0); found; found = StartInside(first().row, first().column + 1)) {
        CheckCancel();
        TraceContour();
    }
    // The split has to come before the simplification, which drops and moves positions, so that
    // the skipper is asked about the cells as traced.
    FreeNeighbours();
    SplitAtSkippedCells(skipper);
    Simplify(thinningFactor);
}

void Contourline::CheckCancel() const
{
    if (settings.cancelRequested && settings.cancelRequested())
        throw TracingCancelled();
}

// Removes each run of skipped cells, working from the end of a list to its front. A closed contour
// cut this way becomes open pieces, and pieces that meet at its old start are not joined.
void Contourline::SplitAtSkippedCells(const Skipper* skipper)
{
    if (!skipper || !skipper->InUse())
        return;
    auto skipped = [skipper](const ArrayPosition& p) { return skipper->IsSkipped(p.row, p.column); };
    // Going from last to first keeps the indices still to come valid when a list is erased or
    // inserted.
    for (std::int64_t i = contours.GetCount() - 1; i >= 0; --i) {
        ArrayPositionList* list = contours[i];
        std::int64_t j = list->GetCount() - 1;
        while (j >= 0) {
            if (!skipped((*list)[j])) {
                --j;
                continue;
            }
            const std::int64_t runEnd = j;
            while (j >= 0 && skipped((*list)[j]))
                --j;
            const std::int64_t runStart = j + 1;
            auto& cells = list->positions;
            const std::int64_t count = list->GetCount();
            // The list may by now be only the front part of a contour whose tail was split off; if
            // nothing of it is left, it goes back to the registry.
            if (runStart == 0 && runEnd == count - 1) {
                registry.Free(list);
                contours.lists.erase(contours.lists.begin() + i);
                --currentIndex;
                break;
            }
            // A run in the middle makes two contours. Of cells 0 to 9 with 4 to 6 skipped, 7 to 9
            // move to a new list behind this one, and the erase below leaves 0 to 3.
            if (runStart > 0 && runEnd < count - 1) {
                ArrayPositionList* tail = registry.NewList();
                tail->positions.assign(cells.begin() + runEnd + 1, cells.end());
                contours.lists.insert(contours.lists.begin() + i + 1, tail);
                ++currentIndex;
            }
            cells.erase(cells.begin() + runStart, runStart > 0 && runEnd < count - 1 ? cells.end()
                                                                                    : cells.begin() + runEnd + 1);
        }
    }
}

void Contourline::Simplify(int thinningFactor)
{
    // A factor below 1 would drop every smooth position; it keeps them all.
    thinningFactor = std::max(thinningFactor, 1);
    // Each pass works on the result of the one before: the corner and staircase shapes are
    // recognised by neighbouring positions that end whole straight legs, so straight runs must be
    // reduced first.
    RunPass(Pass::Straight, thinningFactor);
    RunPass(Pass::Corner, thinningFactor);
    RunPass(Pass::Staircase, thinningFactor);
    // With a factor of 1 the thinning would keep each position it judges, so it is left out.
    if (thinningFactor != 1)
        RunPass(Pass::Thinning, thinningFactor);
}

void Contourline::RunPass(Pass pass, int thinningFactor)
{
    for (std::int64_t i = contours.GetCount() - 1; i >= 0; --i)
        RebuildContour(i, pass, thinningFactor);
}

namespace {

int Div(int a, int b)
{
    return a / b; // truncates toward zero
}

// Whether the corner at o is one of the four one-cell corners to cut; the
// checks on e and k are left out at the first and last judged position of an
// open contour.
bool DropsCorner(ArrayPosition e, ArrayPosition f, ArrayPosition o, ArrayPosition g, ArrayPosition k,
                 bool firstStep, bool lastStep, bool three)
{
    // The positions follow each other as e, f, o, g, k. The tests A to D stand for down then
    // right, right then up, up then left, and left then down. These all turn left, toward the side
    // where the tracing has its outside cells; right turns stay.
    auto R = [](ArrayPosition p) { return p.row; };
    auto C = [](ArrayPosition p) { return p.column; };
    const bool verticalIn = R(o) == R(g) && C(o) == C(f);
    const bool horizontalIn = R(o) == R(f) && C(o) == C(g);
    if (verticalIn) {
        // Test A
        if ((lastStep || (R(g) < R(k) && C(k) == C(g)) || (R(k) == R(g) && C(k) < C(g))) &&
            (firstStep || (R(e) == R(f) && C(e) < C(f)) || (R(f) < R(e) && C(e) == C(f)))) {
            // One of the two legs must be a single cell long. With e (2,1), f (2,3), o (3,3), g
            // (3,5) and k (4,5) the step down is one row, so o goes and the path runs from (2,3)
            // straight to (3,5).
            if ((R(f) < R(o) && C(o) + 1 == C(g)) || (R(o) == R(f) + 1 && C(o) < C(g)))
                return true;
            // A contour of just three positions has no outer legs to judge by, so one leg of a
            // single cell is enough, whichever way the other one runs.
            if (firstStep && three && (R(o) == R(f) + 1 || C(o) + 1 == C(g)))
                return true;
        }
        // Test C
        if ((lastStep || (R(k) < R(g) && C(k) == C(g)) || (R(k) == R(g) && C(g) < C(k))) &&
            (firstStep || (R(e) == R(f) && C(f) < C(e)) || (R(e) < R(f) && C(e) == C(f)))) {
            if ((R(o) < R(f) && C(o) == C(g) + 1) || (R(o) + 1 == R(f) && C(g) < C(o)))
                return true;
            if (firstStep && three && (R(o) + 1 == R(f) || C(o) == C(g) + 1))
                return true;
        }
    }
    if (horizontalIn) {
        // Test B
        if ((lastStep || (R(k) == R(g) && C(g) < C(k)) || (R(g) < R(k) && C(k) == C(g))) &&
            (firstStep || (R(f) < R(e) && C(e) == C(f)) || (R(e) == R(f) && C(f) < C(e)))) {
            if ((R(g) < R(o) && C(o) == C(f) + 1) || (R(o) == R(g) + 1 && C(f) < C(o)))
                return true;
            if (firstStep && three && (R(o) == R(g) + 1 || C(o) == C(f) + 1))
                return true;
        }
        // Test D
        if ((lastStep || (R(k) == R(g) && C(k) < C(g)) || (R(k) < R(g) && C(k) == C(g))) &&
            (firstStep || (R(e) < R(f) && C(e) == C(f)) || (R(e) == R(f) && C(e) < C(f)))) {
            if ((R(o) < R(g) && C(o) + 1 == C(f)) || (R(o) + 1 == R(g) && C(o) < C(f)))
                return true;
            if (firstStep && three && (R(o) + 1 == R(g) || C(o) + 1 == C(f)))
                return true;
        }
    }
    return false;
}

// o slid along its long leg by the slope of the diagonal leg beyond the
// unit step, when h, m, o, t, u form one of the eight staircase shapes.
ArrayPosition SlideOnStaircase(ArrayPosition h, ArrayPosition m, ArrayPosition o, ArrayPosition t,
                               ArrayPosition u)
{
    // The first four shapes slide o along its column, the last four along its row. The strict
    // comparisons in each shape keep its divisor from being zero, and min or max stops the slide
    // at the far end of the long leg.
    auto R = [](ArrayPosition p) { return p.row; };
    auto C = [](ArrayPosition p) { return p.column; };
    // With h (2,8), m (5,7), o (5,6), t (9,6) and u (10,7) the diagonal falls three rows per
    // column, so o moves to (8,6) and the move from m continues that slope. A slope below one
    // truncates to 0 and leaves o in place.
    if (R(o) == R(m) && C(m) == C(o) + 1 && R(o) < R(t) && C(o) == C(t) && C(t) < C(u) && R(h) < R(m) &&
        C(m) < C(h))
        return {std::min(R(t), R(o) - Div(R(m) - R(h), C(m) - C(h))), C(o)};
    if (R(o) == R(t) && C(t) == C(o) + 1 && R(m) < R(o) && C(o) == C(m) && C(m) < C(h) && R(t) < R(u) &&
        C(t) < C(u))
        return {std::max(R(m), R(o) - Div(R(t) - R(u), C(t) - C(u))), C(o)};
    if (R(o) == R(m) && C(o) == C(m) + 1 && R(t) < R(o) && C(o) == C(t) && C(u) < C(t) && R(m) < R(h) &&
        C(h) < C(m))
        return {std::max(R(t), R(o) + Div(R(m) - R(h), C(m) - C(h))), C(o)};
    if (R(o) == R(t) && C(o) == C(t) + 1 && R(o) < R(m) && C(o) == C(m) && C(h) < C(m) && R(u) < R(t) &&
        C(u) < C(t))
        return {std::min(R(m), R(o) + Div(R(t) - R(u), C(t) - C(u))), C(o)};
    if (R(o) == R(m) + 1 && C(o) == C(m) && R(o) == R(t) && C(o) < C(t) && R(u) < R(t) && R(h) < R(m) &&
        C(h) < C(m))
        return {R(o), std::min(C(t), C(o) + Div(C(m) - C(h), R(m) - R(h)))};
    if (R(o) == R(t) + 1 && C(o) == C(t) && R(o) == R(m) && C(m) < C(o) && R(h) < R(m) && R(u) < R(t) &&
        C(t) < C(u))
        return {R(o), std::max(C(m), C(o) + Div(C(t) - C(u), R(t) - R(u)))};
    if (R(m) == R(o) + 1 && C(o) == C(m) && R(o) == R(t) && C(t) < C(o) && R(t) < R(u) && R(m) < R(h) &&
        C(m) < C(h))
        return {R(o), std::max(C(t), C(o) - Div(C(m) - C(h), R(m) - R(h)))};
    if (R(t) == R(o) + 1 && C(o) == C(t) && R(o) == R(m) && C(o) < C(m) && R(m) < R(h) && R(t) < R(u) &&
        C(u) < C(t))
        return {R(o), std::min(C(m), C(o) - Div(C(t) - C(u), R(t) - R(u)))};
    return o;
}

double CellDistance(ArrayPosition a, ArrayPosition b)
{
    return std::hypot(static_cast<double>(a.row - b.row), static_cast<double>(a.column - b.column));
}

} // namespace

bool Contourline::ChordClear(ArrayPosition a, ArrayPosition b) const
{
    // First the squares whose inside the move crosses, each by its own
    // value: row by row, the columns the move spans strictly inside that
    // row's band. A cell's value holds at its centre only, but a point of
    // a move along a row or column lies no nearer any cell's square than
    // one of the two centres on either side of it does, so those two
    // bound it. A point of any other move, a shared corner of two cells
    // first of all, may lie nearer the part than every centre around it
    // (beside a convex corner of the part a sharp tip asks more there):
    // the chord check, where given, has the last word.
    constexpr double kEdge = 1e-9;
    // A cell off the grid counts as clear. On the grid, the traced values and, where given, those
    // of chordGrid must both stay at or below the level plus the tolerance.
    auto clear = [this](int row, int column) {
        return row < 0 || row > lastRow || column < 0 || column > lastColumn ||
               (grid->Get(row, column) <= level + kWallTolerance &&
                (chordGrid == nullptr || chordGrid->Get(row, column) <= level + kWallTolerance));
    };
    const double dr = b.row - a.row, dc = b.column - a.column;
    for (int row = std::min(a.row, b.row); row <= std::max(a.row, b.row); ++row) {
        double t0 = 0.0, t1 = 1.0;
        if (dr != 0.0) {
            // The parts of the move, from 0 at a to 1 at b, where it enters and leaves the band
            // half a cell above and below the row. From (0,0) to (1,2), row 0 holds the part 0 to
            // 0.5 and with it columns 0 to 1.
            const double u = (row - 0.5 - a.row) / dr, v = (row + 0.5 - a.row) / dr;
            t0 = std::max(0.0, std::min(u, v));
            t1 = std::min(1.0, std::max(u, v));
        }
        const double c0 = a.column + t0 * dc, c1 = a.column + t1 * dc;
        // A square that is only touched at its edge is not counted, and kEdge keeps rounding from
        // bringing it in. In the same example row 0 tests columns 0 and 1, row 1 columns 1 and 2.
        const int first = static_cast<int>(std::floor(std::min(c0, c1) - 0.5 + kEdge)) + 1;
        const int last = static_cast<int>(std::ceil(std::max(c0, c1) + 0.5 - kEdge)) - 1;
        for (int column = first; column <= last; ++column)
            if (!clear(row, column))
                return false;
    }
    return chordCheck == nullptr || a.row == b.row || a.column == b.column || chordCheck->Clear(a, b, level);
}

bool Contourline::StraightClear(ArrayPosition from, ArrayPosition to, ArrayPosition& clearFrom,
                                ArrayPosition& clearTo) const
{
    // A move along a row or column passes over the cells between its ends
    // and no others: one that goes on from a clear run along its line
    // needs only the cells past the run's end. A long straight stretch
    // thus reads each of its cells once, not once per position dropped.
    ArrayPosition start = from;
    const bool sameRow = from.row == to.row && clearFrom.row == from.row && clearTo.row == from.row;
    const bool sameColumn =
        from.column == to.column && clearFrom.column == from.column && clearTo.column == from.column;
    // The remembered run helps only if it starts at the same position and lies on the same line as
    // the new move.
    if (clearFrom == from && (sameRow || sameColumn)) {
        const int a = sameRow ? from.column : from.row;
        const int b = sameRow ? clearTo.column : clearTo.row;
        const int c = sameRow ? to.column : to.row;
        // The new end must lie at or past the run's end in the same direction. With (5,0) to (5,3)
        // known clear, a move to (5,4) tests only columns 3 and 4.
        if ((a <= b && b <= c) || (c <= b && b <= a))
            start = clearTo;
    }
    if (!ChordClear(start, to))
        return false;
    clearFrom = from;
    clearTo = to;
    return true;
}

// Builds a new list from the old one and puts it in its place. Shapes are judged by the neighbours
// in the old list, which stays unchanged meanwhile, but clearance is tested from the last position
// kept, so that a chord is checked over all the positions dropped since then.
void Contourline::RebuildContour(std::int64_t index, Pass pass, int thinningFactor)
{
    const ArrayPositionList& old = *contours[index];
    const std::int64_t count = old.GetCount();
    const std::int64_t last = count - 1;
    const bool closed = old.IsClosed();
    switch (pass) {
    case Pass::Straight:
    case Pass::Thinning:
        if ((closed && count < 4) || (!closed && count < 3))
            return;
        break;
    case Pass::Corner:
    case Pass::Staircase:
        if (count < 2)
            return;
        break;
    }
    ArrayPositionList* rebuilt = registry.NewList();
    auto at = [&old](std::int64_t i) { return GetPositionWrapped(old, i); };
    // A closed contour is judged up to the position before its repeated start, which is added
    // again at the end. An open one keeps both ends.
    std::int64_t judgeFirst = closed ? 0 : 1;
    std::int64_t judgeLast = last - 1;
    if (!closed) {
        rebuilt->Add(old[0]);
        if (pass == Pass::Staircase) {
            // The staircase test needs two real positions on either side, so an open contour's
            // second and second-last positions are copied unjudged. With only two positions the
            // second is the end, which is added after the loop.
            if (last > 1)
                rebuilt->Add(old[1]);
            judgeFirst = 2;
            judgeLast = last - 2;
        }
    }
    // A position is dropped or moved only where the straight move that
    // replaces it stays over cells the cutter clears at the level: the
    // clean-up never cuts a corner of the material. A closed contour keeps
    // its start, where it closes.
    int counter = 0;
    // The straight run the last chord of the straight pass found clear.
    ArrayPosition straightFrom{-1, -1};
    ArrayPosition straightTo{-1, -1};
    for (std::int64_t j = judgeFirst; j <= judgeLast; ++j) {
        const ArrayPosition o = at(j);
        auto previous = [&]() { return rebuilt->IsEmpty() ? at(j - 1) : (*rebuilt)[rebuilt->GetCount() - 1]; };
        if (closed && j == 0) {
            rebuilt->Add(o);
            continue;
        }
        switch (pass) {
        case Pass::Straight: {
            const ArrayPosition m = at(j - 1);
            const ArrayPosition t = at(j + 1);
            // o must lie between its neighbours. At a tip where the path turns back, as with
            // columns 3, 7, 3, it is outside their range and stays.
            const bool inRow = m.row == o.row && o.row == t.row && std::min(m.column, t.column) <= o.column &&
                               o.column <= std::max(m.column, t.column);
            const bool inColumn = m.column == o.column && o.column == t.column &&
                                  std::min(m.row, t.row) <= o.row && o.row <= std::max(m.row, t.row);
            if ((!inRow && !inColumn) || !StraightClear(previous(), t, straightFrom, straightTo))
                rebuilt->Add(o);
            break;
        }
        case Pass::Corner: {
            // Beside an open contour's ends the wrapped index yields some unrelated position for e
            // or k; these flags keep it from being judged.
            const bool firstStep = !closed && j == 1;
            const bool lastStep = !closed && j == last - 1;
            if (!DropsCorner(at(j - 2), at(j - 1), o, at(j + 1), at(j + 2), firstStep, lastStep, count == 3) ||
                !ChordClear(previous(), at(j + 1)))
                rebuilt->Add(o);
            break;
        }
        case Pass::Staircase: {
            // Both new moves must be clear. Should the next position slide too, its own test
            // starts from the place this one was moved to.
            const ArrayPosition slid = SlideOnStaircase(at(j - 2), at(j - 1), o, at(j + 1), at(j + 2));
            // A position that does not slide keeps the moves it has.
            const bool clear = slid != o && ChordClear(previous(), slid) && ChordClear(slid, at(j + 1));
            rebuilt->Add(clear ? slid : o);
            break;
        }
        case Pass::Thinning: {
            const ArrayPosition m = at(j - 1);
            const ArrayPosition t = at(j + 1);
            const double a = CellDistance(o, m);
            const double b = CellDistance(o, t);
            const double c = CellDistance(m, t);
            double angle = 0.0;
            // The angle between the two legs by the law of cosines, 180 degrees meaning straight
            // on: (0,0), (0,4), (1,8) gives about 166. If a neighbour coincides with o the angle
            // stays 0, which keeps o. The clamp holds rounding errors within the range of acos.
            if (!DoubleEqual(a, 0.0) && !DoubleEqual(b, 0.0)) {
                const double cosine = std::clamp((a * a + b * b - c * c) / (2.0 * a * b), -1.0, 1.0);
                angle = std::acos(cosine) * 180.0 / std::numbers::pi;
            }
            // Long legs, sharp bends and blocked chords keep the position by filling the counter
            // at once. Of smooth positions in a row only every thinningFactor-th stays: with 3,
            // two are dropped and the third is kept.
            if (a > 7.0 || b > 7.0 || angle < 135.0 || !ChordClear(previous(), t))
                counter = thinningFactor;
            else
                ++counter;
            if (counter == thinningFactor) {
                rebuilt->Add(o);
                counter = 0;
            }
            break;
        }
        }
    }
    if (closed) {
        // The start was kept unchanged, so repeating it closes the contour again.
        if (!rebuilt->IsEmpty())
            rebuilt->Add((*rebuilt)[0]);
    } else {
        // With three positions the second-last is the second one, already copied before the loop;
        // adding it here would double it.
        if (pass == Pass::Staircase && last > 2)
            rebuilt->Add(old[last - 1]);
        rebuilt->Add(old[last]);
    }
    // The old list is freed only now because the neighbours were read from it up to this point.
    registry.Free(contours[index]);
    contours.lists[static_cast<std::size_t>(index)] = rebuilt;
}

} // namespace kx
