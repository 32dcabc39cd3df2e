#include "geometry/Plot_Data.h"

#include "common/HugePages.h"
#include "common/ProgressObserver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace kx {
namespace {

double Distance(const Point3D& a, const Point3D& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Lets a report through only when the clock has entered a new 40 ms slot
// since the last one, so that a drawing of many shapes pumps the progress
// display a bounded number of times.
class ProgressGate {
public:
    bool Due()
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto slot = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 40;
        if (slot == lastSlot)
            return false;
        lastSlot = slot;
        return true;
    }

private:
    long long lastSlot = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count() /
                         40;
};

// A shape's first and last point as they stood before chaining, beside
// those of the other shapes: the index is built from this one array instead
// of every shape's own point list.
struct ShapeEnds {
    Point3D first;
    Point3D last;
};
// A shape's state during chaining, one byte per shape beside the others:
// the searches test many.
constexpr unsigned char kUnchained = 0;
constexpr unsigned char kChained = 1;
constexpr unsigned char kNoPoints = 2;

// A shape end as one number: twice the shape's index, plus one for its last
// point. Codes order the ends as the chaining rules prefer them: the lower
// shape first, and a shape's first point before its last.
using EndCode = std::uint32_t;
constexpr EndCode kNoEnd = 0xFFFFFFFFu;

int ShapeOf(EndCode code) { return static_cast<int>(code >> 1); }

// A shape end as the searches read it: the point itself, its code, the cell
// of the join index it lies in, the place of the shape's other end and the
// leaf of the nearest-end tree that holds it (-1 for none), so that a
// candidate is measured, its neighbourhood found and its shape chained
// without a look elsewhere.
struct EndItem {
    Point3D p;
    EndCode code;
    std::uint32_t cell;
    std::uint32_t partner;
    int leaf;
};

// A cell's place in the join index's order: its column and row, as offsets
// from the lowest ones, with their bits interleaved. Cells near each other
// mostly lie near each other in this order, so that a chain, which moves
// from an end to the next nearby, reads the index's memory a little further
// on instead of anywhere.
struct CellKey {
    std::uint64_t high;
    std::uint64_t low;
    bool operator<(const CellKey& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
    bool operator==(const CellKey& other) const { return high == other.high && low == other.low; }
};

std::uint64_t SpreadBits(std::uint32_t v)
{
    std::uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x << 2) & 0x3333333333333333ull;
    x = (x | x << 1) & 0x5555555555555555ull;
    return x;
}

CellKey Interleave(std::uint64_t column, std::uint64_t row)
{
    return {SpreadBits(static_cast<std::uint32_t>(column >> 32)) |
                SpreadBits(static_cast<std::uint32_t>(row >> 32)) << 1,
            SpreadBits(static_cast<std::uint32_t>(column)) | SpreadBits(static_cast<std::uint32_t>(row)) << 1};
}

// The shape ends in cells of four join tolerances, so that the shapes that
// can continue a chain are found among the ends near its end instead of by a
// scan over every shape. Every candidate is still measured exactly. A search
// looks at the cells that meet a square of one and a half tolerances about
// its point: two cells wide at most, and wide enough that no rounding of the
// square's sides loses an end the measure would accept.
// The ends lie in one array grouped by cell, the cells in the order of their
// keys; a search starts at the cell of the end it is made from and finds
// the neighbouring cells by a galloping search from there. The entries of
// chained shapes are moved out of a cell's range when it is next visited,
// so that many shapes meeting in one point cost each visit only once.
class EndIndex {
public:
    EndIndex(double tolerance, const HugePageVector<ShapeEnds>& shapeEnds, const HugePageVector<unsigned char>& state)
        : cell(4.0 * tolerance), margin(1.5 * tolerance)
    {
        const auto forEachEnd = [&](auto take) {
            for (int i = 0; i < static_cast<int>(shapeEnds.size()); ++i) {
                if (state[static_cast<size_t>(i)] != kUnchained)
                    continue;
                const ShapeEnds& e = shapeEnds[static_cast<size_t>(i)];
                const EndCode code = 2 * static_cast<EndCode>(i);
                take(e.first, code);
                take(e.last, code + 1);
            }
        };
        std::size_t ends = 0;
        forEachEnd([&](const Point3D& p, EndCode) {
            const std::int64_t x = CellOf(p.x);
            const std::int64_t y = CellOf(p.y);
            if (ends++ == 0) {
                lowX = highX = x;
                lowY = highY = y;
            }
            lowX = std::min(lowX, x);
            highX = std::max(highX, x);
            lowY = std::min(lowY, y);
            highY = std::max(highY, y);
        });
        HugePageVector<Record> records;
        records.reserve(ends);
        forEachEnd([&](const Point3D& p, EndCode code) { records.push_back({*KeyOf(CellOf(p.x), CellOf(p.y)), code}); });
        SortByKey(records);

        items.resize(ends);
        positions.assign(2 * shapeEnds.size(), kNoEnd);
        for (std::size_t k = 0; k < records.size(); ++k) {
            const Record& r = records[k];
            if (k == 0 || !(r.key == records[k - 1].key))
                cells.push_back({r.key, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k)});
            ++cells.back().end;
            const ShapeEnds& e = shapeEnds[static_cast<size_t>(ShapeOf(r.code))];
            items[k] = {r.code & 1 ? e.last : e.first, r.code, static_cast<std::uint32_t>(cells.size() - 1), 0, -1};
            positions[r.code] = static_cast<std::uint32_t>(k);
        }
        for (EndItem& item : items)
            item.partner = positions[item.code ^ 1];
    }

    // The ends in cell order, before any search has moved one.
    HugePageVector<EndItem>& Items() { return items; }

    const EndItem& ItemOf(EndCode code) const { return items[positions[code]]; }
    const EndItem& PartnerOf(const EndItem& item) const { return items[item.partner]; }

    // Calls visit(end) for every end of an unchained shape in the cells near
    // the end at: all that can lie within the tolerance of it. The entries
    // of chained shapes are moved out of those cells before the first
    // visit, so that the ends visited stay where they are, with their
    // partners, until the next search.
    template <typename Chained, typename Visit>
    void ForEachNear(const EndItem& at, Chained chained, Visit visit)
    {
        const Point3D& p = at.p;
        const std::int64_t ownX = CellOf(p.x);
        const std::int64_t ownY = CellOf(p.y);
        const std::int64_t x1 = CellOf(p.x + margin);
        const std::int64_t y0 = CellOf(p.y - margin);
        const std::int64_t y1 = CellOf(p.y + margin);
        // The square is three quarters of a cell wide; rounding can stretch
        // it over three cells per axis, never more.
        std::uint32_t near[9];
        int count = 0;
        for (std::int64_t x = CellOf(p.x - margin); x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y) {
                std::uint32_t c = at.cell;
                if (x != ownX || y != ownY) {
                    const std::optional<CellKey> key = KeyOf(x, y);
                    if (!key || (c = Find(*key, at.cell)) == kNoCell)
                        continue;
                }
                near[count++] = c;
                Cell& found = cells[c];
                for (std::uint32_t k = found.begin; k < found.end;) {
                    if (chained(ShapeOf(items[k].code)))
                        Swap(k, --found.end);
                    else
                        ++k;
                }
            }
        for (int n = 0; n < count; ++n) {
            const Cell& found = cells[near[n]];
            for (std::uint32_t k = found.begin; k < found.end; ++k)
                visit(items[k]);
        }
    }

private:
    static constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;
    struct Cell {
        CellKey key;
        std::uint32_t begin;
        std::uint32_t end; // live entries of the cell are items[begin, end)
    };
    struct Record {
        CellKey key;
        EndCode code;
    };

    // Far-out or undefined coordinates share the outermost cells; that only
    // adds candidates, never loses one.
    std::int64_t CellOf(double v) const
    {
        constexpr double kLimit = 1e15;
        const double c = std::floor(v / cell);
        if (!(c > -kLimit))
            return static_cast<std::int64_t>(-kLimit);
        if (c > kLimit)
            return static_cast<std::int64_t>(kLimit);
        return static_cast<std::int64_t>(c);
    }
    // No key for a cell outside the columns and rows that hold ends.
    std::optional<CellKey> KeyOf(std::int64_t x, std::int64_t y) const
    {
        if (x < lowX || x > highX || y < lowY || y > highY)
            return std::nullopt;
        return Interleave(static_cast<std::uint64_t>(x - lowX), static_cast<std::uint64_t>(y - lowY));
    }

    // The cell of the key, searched outwards from the cell at hint in
    // steps that double, then by halving; kNoCell when there is none.
    std::uint32_t Find(const CellKey& key, std::uint32_t hint) const
    {
        const auto before = [](const Cell& c, const CellKey& k) { return c.key < k; };
        const std::size_t n = cells.size();
        std::size_t from;
        std::size_t to;
        if (cells[hint].key < key) {
            std::size_t below = hint; // cells[below] lies before the key
            std::size_t step = 1;
            std::size_t probe = hint + 1;
            while (probe < n && cells[probe].key < key) {
                below = probe;
                step *= 2;
                probe = hint + step;
            }
            from = below + 1;
            to = std::min(probe + 1, n);
        } else {
            std::size_t above = hint; // cells[above] does not lie before the key
            std::size_t step = 1;
            std::ptrdiff_t probe = static_cast<std::ptrdiff_t>(hint) - 1;
            while (probe >= 0 && key < cells[static_cast<size_t>(probe)].key) {
                above = static_cast<size_t>(probe);
                step *= 2;
                probe = static_cast<std::ptrdiff_t>(hint) - static_cast<std::ptrdiff_t>(step);
            }
            from = static_cast<size_t>(std::max<std::ptrdiff_t>(probe, 0));
            to = above + 1;
        }
        const auto found = std::lower_bound(cells.begin() + static_cast<std::ptrdiff_t>(from),
                                            cells.begin() + static_cast<std::ptrdiff_t>(to), key, before);
        if (found == cells.end() || !(found->key == key))
            return kNoCell;
        return static_cast<std::uint32_t>(found - cells.begin());
    }

    // Moves an entry out of the live range; the places that lead to the two
    // entries follow them.
    void Swap(std::uint32_t a, std::uint32_t b)
    {
        std::swap(items[a], items[b]);
        positions[items[a].code] = a;
        positions[items[b].code] = b;
        const auto moved = [a, b](std::uint32_t q) { return q == a ? b : q == b ? a : q; };
        const std::uint32_t partnerOfA = moved(items[a].partner);
        const std::uint32_t partnerOfB = moved(items[b].partner);
        items[a].partner = partnerOfA;
        items[partnerOfA].partner = a;
        items[b].partner = partnerOfB;
        items[partnerOfB].partner = b;
    }

    // A stable least-significant-digit radix sort by key, a byte at a time,
    // leaving out the bytes in which all keys agree (most of the high ones
    // for any drawing).
    static void SortByKey(HugePageVector<Record>& records)
    {
        constexpr int kBytes = 16;
        const auto byteOf = [](const CellKey& key, int b) {
            return static_cast<unsigned>((b < 8 ? key.low >> (8 * b) : key.high >> (8 * (b - 8))) & 0xFFu);
        };
        std::vector<std::array<std::uint32_t, 256>> counts(kBytes); // zeroed
        for (const Record& r : records)
            for (int b = 0; b < kBytes; ++b)
                ++counts[static_cast<size_t>(b)][byteOf(r.key, b)];
        HugePageVector<Record> other(records.size());
        for (int b = 0; b < kBytes; ++b) {
            auto& count = counts[static_cast<size_t>(b)];
            if (std::find(count.begin(), count.end(), records.size()) != count.end())
                continue;
            std::uint32_t next = 0;
            for (std::uint32_t& c : count) {
                const std::uint32_t here = c;
                c = next;
                next += here;
            }
            for (const Record& r : records)
                other[count[byteOf(r.key, b)]++] = r;
            records.swap(other);
        }
    }

    double cell;
    double margin;
    std::int64_t lowX = 0, highX = 0, lowY = 0, highY = 0;
    HugePageVector<EndItem> items;
    HugePageVector<std::uint32_t> positions; // per end code its place in items
    HugePageVector<Cell> cells;
};

// The ends of the unchained shapes in a 3-d tree, for the shape end nearest
// to a point. The answer is the one a scan over all shapes in index order
// would give: the smallest distance, then the lower shape index, then the
// shape's first point before its last. Distances are measured exactly as
// the scan measures them; a box is passed over only when even its nearest
// corner lies farther than the best end found, and a rounded box distance
// never exceeds the rounded distance of a point inside the box.
// The leaves take the ends in the join index's order, a run of neighbours
// each, so the tree is built without sorting; each box is made from its
// ends, so its shape never changes an answer.
class NearestEndTree {
public:
    // Tells each end its leaf.
    NearestEndTree(HugePageVector<EndItem>& items, const HugePageVector<unsigned char>& state)
        : state(state)
    {
        entries.reserve(items.size());
        // An end that is no finite point is never nearer than the largest
        // double, so the scan could never choose it.
        const auto finite = [](const Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
        for (const EndItem& item : items)
            if (finite(item.p))
                entries.push_back({item.p, item.code});
        leaves.resize((entries.size() + kLeafSize - 1) / kLeafSize);
        nodes.reserve(2 * leaves.size() + 1);
        if (!entries.empty())
            Build(0, static_cast<int>(entries.size()), -1);
        std::size_t entry = 0;
        for (EndItem& item : items)
            if (finite(item.p))
                item.leaf = leaves[entry++ / kLeafSize];
    }

    // The nearest end of an unchained shape closer than the largest double;
    // kNoEnd when there is none.
    EndCode Nearest(const Point3D& p) const
    {
        Search search{p, std::numeric_limits<double>::max(), kNoEnd};
        if (!nodes.empty())
            Visit(0, search);
        return search.best;
    }

    // Called once for a shape, as it is chained, with its two ends: they no
    // longer count.
    void Remove(const EndItem& end, const EndItem& otherEnd)
    {
        for (const int leaf : {end.leaf, otherEnd.leaf})
            for (int node = leaf; node >= 0; node = nodes[static_cast<size_t>(node)].parent)
                --nodes[static_cast<size_t>(node)].alive;
    }

private:
    struct Entry {
        Point3D p;
        EndCode code;
    };
    struct Node {
        double low[3];
        double high[3];
        int begin, end;    // entries of the node
        int left = -1;     // children; -1 for a leaf
        int right = -1;
        int parent;
        int alive;         // live entries below
    };
    struct Search {
        Point3D p;
        double distance;
        EndCode best;
    };
    // Large leaves: a search reads a leaf in one sweep, and the tree has
    // fewer levels.
    static constexpr int kLeafSize = 64;

    static double Coordinate(const Point3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

    // The node of entries [begin, end); its box, which the searches rely
    // on, is made from its entries or its children's boxes.
    int Build(int begin, int end, int parent)
    {
        const int index = static_cast<int>(nodes.size());
        nodes.push_back({});
        Node node;
        node.begin = begin;
        node.end = end;
        node.parent = parent;
        node.alive = end - begin;
        if (end - begin <= kLeafSize) {
            leaves[static_cast<size_t>(begin / kLeafSize)] = index;
            for (int axis = 0; axis < 3; ++axis) {
                node.low[axis] = std::numeric_limits<double>::max();
                node.high[axis] = std::numeric_limits<double>::lowest();
            }
            for (int k = begin; k < end; ++k) {
                const Entry& e = entries[static_cast<size_t>(k)];
                for (int axis = 0; axis < 3; ++axis) {
                    const double v = Coordinate(e.p, axis);
                    node.low[axis] = std::min(node.low[axis], v);
                    node.high[axis] = std::max(node.high[axis], v);
                }
            }
        } else {
            // Whole leaves to the left, so that no leaf is left small.
            const int leaves = (end - begin + kLeafSize - 1) / kLeafSize;
            const int middle = begin + leaves / 2 * kLeafSize;
            node.left = Build(begin, middle, index);
            node.right = Build(middle, end, index);
            const Node& l = nodes[static_cast<size_t>(node.left)];
            const Node& r = nodes[static_cast<size_t>(node.right)];
            for (int a = 0; a < 3; ++a) {
                node.low[a] = std::min(l.low[a], r.low[a]);
                node.high[a] = std::max(l.high[a], r.high[a]);
            }
        }
        nodes[static_cast<size_t>(index)] = node;
        return index;
    }

    static double BoxDistance(const Node& node, const Point3D& p)
    {
        double d[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double v = Coordinate(p, axis);
            d[axis] = v < node.low[axis] ? node.low[axis] - v : v > node.high[axis] ? v - node.high[axis] : 0.0;
        }
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }

    void Visit(int index, Search& search) const
    {
        const Node& node = nodes[static_cast<size_t>(index)];
        if (node.alive == 0 || BoxDistance(node, search.p) > search.distance)
            return;
        if (node.left < 0) {
            for (int k = node.begin; k < node.end; ++k) {
                const Entry& e = entries[static_cast<size_t>(k)];
                if (state[static_cast<size_t>(ShapeOf(e.code))] != kUnchained)
                    continue;
                const double d = Distance(search.p, e.p);
                if (d < search.distance || (d == search.distance && search.best != kNoEnd && e.code < search.best)) {
                    search.distance = d;
                    search.best = e.code;
                }
            }
            return;
        }
        const double toLeft = BoxDistance(nodes[static_cast<size_t>(node.left)], search.p);
        const double toRight = BoxDistance(nodes[static_cast<size_t>(node.right)], search.p);
        if (toLeft <= toRight) {
            Visit(node.left, search);
            Visit(node.right, search);
        } else {
            Visit(node.right, search);
            Visit(node.left, search);
        }
    }

    const HugePageVector<unsigned char>& state;
    HugePageVector<Entry> entries;
    HugePageVector<Node> nodes;
    HugePageVector<int> leaves; // the node of each run of kLeafSize entries
};

// Chaining's share of the progress, from the points chained so far of the
// total.
int ChainingPercent(long long chained, long long total)
{
    const double n = static_cast<double>(chained);
    const double t = static_cast<double>(total);
    double percent;
    if (n < t / 3.0)
        percent = 50.0 + 75.0 * n / t;
    else if (n < 2.0 * t / 3.0)
        percent = 75.0 + 45.0 * (n - t / 3.0) / t;
    else
        percent = 90.0 + 30.0 * (n - 2.0 * t / 3.0) / t;
    return static_cast<int>(percent);
}

} // namespace

Plot_Data::~Plot_Data() = default;

void Plot_Data::AddShape(std::unique_ptr<Shape> shape) { shapes.push_back(std::move(shape)); }

void Plot_Data::RemoveShapesFrom(int first)
{
    if (first >= 0 && first < GetShapeCount())
        shapes.erase(shapes.begin() + first, shapes.end());
}

std::int64_t Plot_Data::CountFlattenedPoints(std::int64_t limit) const
{
    std::int64_t total = 0;
    for (const auto& shape : shapes) {
        total += shape->CountFlattenedPoints(limit - total);
        if (total > limit)
            break;
    }
    return total;
}

bool Plot_Data::BuildChains(IProgressObserver* observer)
{
    Observer_NoProgress silent;
    IProgressObserver& progress = observer ? *observer : silent;
    ProgressGate gate;
    progress.SetProgress(30);
    progress.ShowMessage(kMessageArcsToPolylines);

    chains.clear();
    shapeLists.clear();
    // One pass over the shapes: each is read once, however many there are.
    const int count = GetShapeCount();
    long long total = 0;
    long long left = 0; // shapes with points not chained yet
    HugePageVector<ShapeEnds> shapeEnds(static_cast<size_t>(count));
    HugePageVector<unsigned char> state(static_cast<size_t>(count), kUnchained);
    HugePageVector<std::size_t> pointCounts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Shape& shape = *shapes[static_cast<size_t>(i)];
        shape.SetChained(false);
        if (shape.GetCount() == 0)
            shape.Flatten();
        const std::vector<Point3D>& points = shape.GetPoints();
        total += static_cast<long long>(points.size());
        pointCounts[static_cast<size_t>(i)] = points.size();
        if (points.empty()) {
            state[static_cast<size_t>(i)] = kNoPoints;
        } else {
            ++left;
            shapeEnds[static_cast<size_t>(i)] = {points.front(), points.back()};
        }
        if (gate.Due() && !progress.SetProgress(30 + 20 * i / count)) {
            for (int k = i + 1; k < count; ++k)
                shapes[static_cast<size_t>(k)]->SetChained(false);
            progress.End();
            return false;
        }
    }

    progress.SetProgress(50);
    progress.ShowMessage(kMessageSortPolylines);

    EndIndex ends(joinTolerance, shapeEnds, state);
    NearestEndTree nearest(ends.Items(), state);
    int firstUnchained = 0; // no shape below it is left to chain
    const auto chained = [&state](int i) { return state[static_cast<size_t>(i)] == kChained; };

    // The chains are found first as lists of shape indexes, from the ends
    // alone; the shapes themselves, spread over the memory in the drawing's
    // order, are then read in chain order with the next ones fetched ahead.
    struct Link {
        int shape;
        bool reversed;
    };
    HugePageVector<Link> links;
    links.reserve(static_cast<size_t>(left));
    std::vector<std::size_t> chainEnds; // one past each chain's last link
    const auto storeChains = [&] {
        constexpr std::size_t kAhead = 8;
        const auto shapeOf = [&](std::size_t k) { return shapes[static_cast<size_t>(links[k].shape)].get(); };
        std::size_t k = 0;
        for (const std::size_t chainEnd : chainEnds) {
            std::size_t size = 0;
            for (std::size_t j = k; j < chainEnd; ++j)
                size += pointCounts[static_cast<size_t>(links[j].shape)];
            std::vector<Point3D> points;
            points.reserve(size);
            std::vector<Shape*> list;
            list.reserve(chainEnd - k);
            // Each shape is three reads away (its pointer, the shape, its
            // points), so each is fetched a few shapes before it is needed.
            for (; k < chainEnd; ++k) {
                if (k + 3 * kAhead < links.size())
                    __builtin_prefetch(&shapes[static_cast<size_t>(links[k + 3 * kAhead].shape)]);
                if (k + 2 * kAhead < links.size())
                    __builtin_prefetch(shapeOf(k + 2 * kAhead));
                if (k + kAhead < links.size())
                    __builtin_prefetch(shapeOf(k + kAhead)->GetPoints().data());
                Shape* shape = shapeOf(k);
                if (links[k].reversed)
                    shape->Reverse();
                const auto& pts = shape->GetPoints();
                points.insert(points.end(), pts.begin(), pts.end());
                list.push_back(shape);
                shape->SetChained(true);
            }
            chains.push_back(std::move(points));
            shapeLists.push_back(std::move(list));
        }
    };

    // The points of the shapes chained so far, counted only when a report
    // needs them: the counts lie in the drawing's order, the chains go
    // anywhere.
    long long chainedPoints = 0;
    std::size_t counted = 0; // links whose points are in chainedPoints
    const auto chainedPointCount = [&] {
        for (; counted < links.size(); ++counted)
            chainedPoints += static_cast<long long>(pointCounts[static_cast<size_t>(links[counted].shape)]);
        return chainedPoints;
    };
    // Chains the shape of the end by that end; answers the shape's other
    // end, where the chain now ends.
    const auto take = [&](const EndItem& by) {
        const int i = ShapeOf(by.code);
        const EndItem other = ends.PartnerOf(by);
        links.push_back({i, (by.code & 1) != 0});
        nearest.Remove(by, other);
        state[static_cast<size_t>(i)] = kChained;
        --left;
        return other;
    };
    EndItem end{};
    bool firstChain = true;
    while (left > 0) {
        // The shape that starts the chain: the first one for the first chain,
        // else the one whose nearer end is nearest to the last chain's end
        // (lower index, then its start, on equal distances). When no end is
        // nearer than the largest double, the first unchained shape.
        EndCode choice = kNoEnd;
        if (!firstChain)
            choice = nearest.Nearest(end.p);
        if (choice == kNoEnd) {
            while (state[static_cast<size_t>(firstUnchained)] != kUnchained)
                ++firstUnchained;
            choice = 2 * static_cast<EndCode>(firstUnchained);
        }
        firstChain = false;
        end = take(ends.ItemOf(choice));

        // Continuation: the unchained shape of lowest index whose start, or
        // else whose end, lies within the tolerance of the chain's end. A
        // single point is both, and is taken by its start.
        for (int added = 1;; ++added) {
            EndItem next{};
            next.code = kNoEnd;
            ends.ForEachNear(end, chained, [&](const EndItem& e) {
                if (e.code < next.code && Distance(end.p, e.p) < joinTolerance)
                    next = e;
            });
            if (next.code == kNoEnd)
                break;
            end = take(next);
            // A chain of very many shapes reports and may be cancelled on
            // its way.
            if (added % 4096 == 0 && gate.Due() &&
                !progress.SetProgress(ChainingPercent(chainedPointCount(), total))) {
                chainEnds.push_back(links.size());
                storeChains();
                return false;
            }
        }

        chainEnds.push_back(links.size());
        if (gate.Due() && !progress.SetProgress(ChainingPercent(chainedPointCount(), total))) {
            storeChains();
            return false;
        }
    }
    storeChains();
    return true;
}

bool Plot_Data::GetTransformedPoint(int chain, int point, double& x, double& y, double& z) const
{
    return GetTransformedPoint(placement, chain, point, x, y, z);
}

bool Plot_Data::GetTransformedPoint(const TransformSettings& with, int chain, int point, double& x, double& y,
                                    double& z) const
{
    if (chain < 0 || chain > GetChainCount() - 1)
        return false;
    const std::vector<Point3D>& points = chains[static_cast<size_t>(chain)];
    if (point < 0 || point > static_cast<int>(points.size()) - 1)
        return false;
    const Point3D& p = points[static_cast<size_t>(point)];
    const double x1 = p.x * with.scaleX;
    const double y1 = p.y * with.scaleY;
    double c = kPi * with.rotationZ / 180.0;
    if (c > 100.0 || c < 1e-6)
        c = 0.0;
    x = x1 * std::cos(c) - y1 * std::sin(c) + with.translationX;
    y = y1 * std::cos(c) + x1 * std::sin(c) + with.translationY;
    z = p.z;
    return true;
}

} // namespace kx
