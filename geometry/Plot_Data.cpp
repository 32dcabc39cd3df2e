#include "geometry/Plot_Data.h"

#include "common/ProgressObserver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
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
// those of the other shapes: the searches read this one array instead of
// every shape's own point list.
struct ShapeEnds {
    Point3D first;
    Point3D last;
};
// A shape's state during chaining, one byte per shape beside the others:
// the searches test many.
constexpr unsigned char kUnchained = 0;
constexpr unsigned char kChained = 1;
constexpr unsigned char kNoPoints = 2;

// The shape ends in cells of four join tolerances, so that the shapes that
// can continue a chain are found among the ends near its end instead of by a
// scan over every shape. Every candidate is still measured exactly. A search
// looks at the cells that meet a square of one and a half tolerances about
// its point: two cells wide at most, and wide enough that no rounding of the
// square's sides loses an end the measure would accept. The
// shapes lie in one array grouped by cell, each cell found through an
// open-addressing table; the entries of chained shapes are moved out of a
// cell's range when it is next visited, so that many shapes meeting in one
// point cost each visit only once.
class EndIndex {
public:
    EndIndex(double tolerance, const std::vector<ShapeEnds>& shapeEnds, const std::vector<unsigned char>& state)
        : cell(4.0 * tolerance), margin(1.5 * tolerance)
    {
        std::size_t ends = 0;
        for (const unsigned char s : state)
            ends += s == kUnchained ? 2 : 0;
        // There are at most as many cells as ends, mostly half as many.
        std::size_t size = 16;
        while (size < ends + ends / 4)
            size *= 2;
        slots.assign(size, Slot{});
        mask = size - 1;
        // Count the ends of each cell, give each cell its range, then fill.
        const auto forEachEnd = [&](auto take) {
            for (int i = 0; i < static_cast<int>(shapeEnds.size()); ++i) {
                if (state[static_cast<size_t>(i)] != kUnchained)
                    continue;
                const ShapeEnds& e = shapeEnds[static_cast<size_t>(i)];
                take(KeyOf(e.first), i);
                take(KeyOf(e.last), i);
            }
        };
        forEachEnd([this](std::uint64_t key, int) { ++Insert(key).end; });
        std::uint32_t next = 0;
        for (Slot& slot : slots) {
            if (slot.begin == kFree)
                continue;
            slot.begin = next;
            next += slot.end;
            slot.end = slot.begin;
        }
        items.resize(ends);
        forEachEnd([this](std::uint64_t key, int shape) { items[Find(key)->end++] = shape; });
    }

    // Calls visit(shape) for every unchained shape with an end in the cells
    // near p: all that can lie within the tolerance of it.
    template <typename Chained, typename Visit>
    void ForEachNear(const Point3D& p, Chained chained, Visit visit)
    {
        const std::int64_t x1 = Cell(p.x + margin);
        const std::int64_t y0 = Cell(p.y - margin);
        const std::int64_t y1 = Cell(p.y + margin);
        for (std::int64_t x = Cell(p.x - margin); x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y) {
                Slot* found = Find(Key(x, y));
                if (!found)
                    continue;
                for (std::uint32_t k = found->begin; k < found->end;) {
                    if (chained(items[k])) {
                        std::swap(items[k], items[--found->end]);
                        continue;
                    }
                    visit(items[k]);
                    ++k;
                }
            }
    }

private:
    // A cell whose entries are all chained keeps its slot (end == begin), so
    // that the probes that pass it still go on.
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t begin = kFree;
        std::uint32_t end = 0; // live entries of the cell are items[begin, end)
    };

    Slot* Find(std::uint64_t key)
    {
        for (std::size_t slot = Hash(key) & mask; slots[slot].begin != kFree; slot = (slot + 1) & mask)
            if (slots[slot].key == key)
                return &slots[slot];
        return nullptr;
    }
    // The cell's slot, taken when it is new (with no entry yet).
    Slot& Insert(std::uint64_t key)
    {
        std::size_t slot = Hash(key) & mask;
        for (; slots[slot].begin != kFree; slot = (slot + 1) & mask)
            if (slots[slot].key == key)
                return slots[slot];
        slots[slot] = Slot{key, 0, 0};
        return slots[slot];
    }

    std::uint64_t KeyOf(const Point3D& p) const { return Key(Cell(p.x), Cell(p.y)); }
    // Far-out or undefined coordinates share the outermost cells; that only
    // adds candidates, never loses one.
    std::int64_t Cell(double v) const
    {
        constexpr double kLimit = 1e15;
        const double c = std::floor(v / cell);
        if (!(c > -kLimit))
            return static_cast<std::int64_t>(-kLimit);
        if (c > kLimit)
            return static_cast<std::int64_t>(kLimit);
        return static_cast<std::int64_t>(c);
    }
    // Two cells may share a key; that too only adds candidates.
    static std::uint64_t Key(std::int64_t x, std::int64_t y)
    {
        return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
    }
    static std::size_t Hash(std::uint64_t key)
    {
        return static_cast<std::size_t>((key ^ (key >> 29)) * 0xBF58476D1CE4E5B9ull >> 17);
    }

    double cell;
    double margin;
    std::vector<int> items;
    std::vector<Slot> slots;
    std::size_t mask = 0;
};

// The ends of the unchained shapes in a 3-d tree, for the shape end nearest
// to a point. The answer is the one a scan over all shapes in index order
// would give: the smallest distance, then the lower shape index, then the
// shape's first point before its last. Distances are measured exactly as
// the scan measures them; a box is passed over only when even its nearest
// corner lies farther than the best end found, and a rounded box distance
// never exceeds the rounded distance of a point inside the box.
class NearestEndTree {
public:
    struct Found {
        int shape = -1;
        bool last = false; // the shape's last point, not its first
    };

    NearestEndTree(const std::vector<ShapeEnds>& shapeEnds, const std::vector<unsigned char>& state)
        : state(state)
    {
        entries.reserve(2 * shapeEnds.size());
        for (int i = 0; i < static_cast<int>(shapeEnds.size()); ++i) {
            if (state[static_cast<size_t>(i)] != kUnchained)
                continue;
            const ShapeEnds& e = shapeEnds[static_cast<size_t>(i)];
            // An end that is no finite point is never nearer than the
            // largest double, so the scan could never choose it.
            for (int last = 0; last < 2; ++last) {
                const Point3D& p = last ? e.last : e.first;
                if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                    entries.push_back({p, i, last != 0});
            }
        }
        leafOfEnd.assign(2 * shapeEnds.size(), -1);
        nodes.reserve(4 * entries.size() / kLeafSize + 1);
        if (!entries.empty()) {
            double low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::max()};
            double high[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::lowest()};
            for (const Entry& e : entries)
                for (int axis = 0; axis < 3; ++axis) {
                    low[axis] = std::min(low[axis], Coordinate(e.p, axis));
                    high[axis] = std::max(high[axis], Coordinate(e.p, axis));
                }
            Build(0, static_cast<int>(entries.size()), -1, low, high);
        }
    }

    // The nearest end of an unchained shape closer than the largest double;
    // shape -1 when there is none.
    Found Nearest(const Point3D& p) const
    {
        Search search{p, std::numeric_limits<double>::max(), {}};
        if (!nodes.empty())
            Visit(0, search);
        return search.best;
    }

    // Called once for a shape, as it is chained: its entries no longer count.
    void Remove(int shape)
    {
        for (int last = 0; last < 2; ++last)
            for (int node = leafOfEnd[2 * static_cast<size_t>(shape) + static_cast<size_t>(last)]; node >= 0;
                 node = nodes[static_cast<size_t>(node)].parent)
                --nodes[static_cast<size_t>(node)].alive;
    }

private:
    struct Entry {
        Point3D p;
        int shape;
        bool last;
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
        Found best;
    };
    // Large leaves: a search reads a leaf in one sweep, and the build makes
    // fewer levels.
    static constexpr int kLeafSize = 64;

    static double Coordinate(const Point3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

    // The node of entries [begin, end) inside the region low..high (the
    // parent's region cut at the split); the node's own box, which the
    // searches rely on, is made from its entries or its children's boxes.
    int Build(int begin, int end, int parent, const double (&low)[3], const double (&high)[3])
    {
        const int index = static_cast<int>(nodes.size());
        nodes.push_back({});
        Node node;
        node.begin = begin;
        node.end = end;
        node.parent = parent;
        node.alive = end - begin;
        if (end - begin <= kLeafSize) {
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
                leafOfEnd[2 * static_cast<size_t>(e.shape) + (e.last ? 1 : 0)] = index;
            }
        } else {
            int axis = 0;
            for (int a = 1; a < 3; ++a)
                if (high[a] - low[a] > high[axis] - low[axis])
                    axis = a;
            const int middle = begin + (end - begin) / 2;
            // One comparison per axis, so that the split tests no axis.
            const auto split = [&](auto less) {
                std::nth_element(entries.begin() + begin, entries.begin() + middle, entries.begin() + end, less);
            };
            if (axis == 0)
                split([](const Entry& a, const Entry& b) { return a.p.x < b.p.x; });
            else if (axis == 1)
                split([](const Entry& a, const Entry& b) { return a.p.y < b.p.y; });
            else
                split([](const Entry& a, const Entry& b) { return a.p.z < b.p.z; });
            const double at = Coordinate(entries[static_cast<size_t>(middle)].p, axis);
            double lowerHigh[3] = {high[0], high[1], high[2]};
            double upperLow[3] = {low[0], low[1], low[2]};
            lowerHigh[axis] = at;
            upperLow[axis] = at;
            node.left = Build(begin, middle, index, low, lowerHigh);
            node.right = Build(middle, end, index, upperLow, high);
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
                if (state[static_cast<size_t>(e.shape)] != kUnchained)
                    continue;
                const double d = Distance(search.p, e.p);
                const bool better = d < search.distance ||
                                    (d == search.distance && search.best.shape >= 0 &&
                                     (e.shape < search.best.shape ||
                                      (e.shape == search.best.shape && !e.last && search.best.last)));
                if (better) {
                    search.distance = d;
                    search.best = {e.shape, e.last};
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

    const std::vector<unsigned char>& state;
    std::vector<Entry> entries;
    std::vector<Node> nodes;
    std::vector<int> leafOfEnd; // per shape its first's and its last's leaf, -1 for none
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
    std::vector<ShapeEnds> shapeEnds(static_cast<size_t>(count));
    std::vector<unsigned char> state(static_cast<size_t>(count), kUnchained);
    for (int i = 0; i < count; ++i) {
        Shape& shape = *shapes[static_cast<size_t>(i)];
        shape.SetChained(false);
        if (shape.GetCount() == 0)
            shape.Flatten();
        const std::vector<Point3D>& points = shape.GetPoints();
        total += static_cast<long long>(points.size());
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
    NearestEndTree nearest(shapeEnds, state);
    int firstUnchained = 0; // no shape below it is left to chain
    const auto chained = [&state](int i) { return state[static_cast<size_t>(i)] == kChained; };
    // The chain under construction grows here and is then stored at its
    // size, so that a chain costs one allocation of each list.
    std::vector<Point3D> chainPoints;
    std::vector<Shape*> chainShapes;
    const auto append = [&](int i, bool reversed) {
        Shape* shape = shapes[static_cast<size_t>(i)].get();
        if (reversed)
            shape->Reverse();
        const auto& pts = shape->GetPoints();
        chainPoints.insert(chainPoints.end(), pts.begin(), pts.end());
        chainShapes.push_back(shape);
        shape->SetChained(true);
        nearest.Remove(i);
        state[static_cast<size_t>(i)] = kChained;
        --left;
        return pts.back();
    };
    const auto storeChain = [&] {
        chains.emplace_back(chainPoints.begin(), chainPoints.end());
        shapeLists.emplace_back(chainShapes.begin(), chainShapes.end());
        chainPoints.clear();
        chainShapes.clear();
    };

    long long chainedPoints = 0;
    Point3D end;
    bool firstChain = true;
    while (left > 0) {
        // The shape that starts the chain: the first one for the first chain,
        // else the one whose nearer end is nearest to the last chain's end
        // (lower index, then its start, on equal distances). When no end is
        // nearer than the largest double, the first unchained shape.
        NearestEndTree::Found choice;
        if (!firstChain)
            choice = nearest.Nearest(end);
        if (choice.shape < 0) {
            while (state[static_cast<size_t>(firstUnchained)] != kUnchained)
                ++firstUnchained;
            choice = {firstUnchained, false};
        }
        firstChain = false;
        end = append(choice.shape, choice.last);

        // Continuation: the unchained shape of lowest index whose start, or
        // else whose end, lies within the tolerance of the chain's end. A
        // single point is both, and is taken by its start.
        for (int added = 1;; ++added) {
            int next = -1;
            bool nextReversed = false;
            ends.ForEachNear(end, chained, [&](int i) {
                if (next >= 0 && i >= next)
                    return;
                const ShapeEnds& e = shapeEnds[static_cast<size_t>(i)];
                if (Distance(end, e.first) < joinTolerance) {
                    next = i;
                    nextReversed = false;
                } else if (Distance(end, e.last) < joinTolerance) {
                    next = i;
                    nextReversed = true;
                }
            });
            if (next < 0)
                break;
            end = append(next, nextReversed);
            // A chain of very many shapes reports and may be cancelled on
            // its way.
            if (added % 4096 == 0 && gate.Due() &&
                !progress.SetProgress(ChainingPercent(chainedPoints + static_cast<long long>(chainPoints.size()), total))) {
                storeChain();
                return false;
            }
        }

        chainedPoints += static_cast<long long>(chainPoints.size());
        storeChain();
        if (gate.Due() && !progress.SetProgress(ChainingPercent(chainedPoints, total)))
            return false;
    }
    return true;
}

bool Plot_Data::GetTransformedPoint(int chain, int point, double& x, double& y, double& z) const
{
    if (chain < 0 || chain > GetChainCount() - 1)
        return false;
    const std::vector<Point3D>& points = chains[static_cast<size_t>(chain)];
    if (point < 0 || point > static_cast<int>(points.size()) - 1)
        return false;
    const Point3D& p = points[static_cast<size_t>(point)];
    const double x1 = p.x * placement.scaleX;
    const double y1 = p.y * placement.scaleY;
    double c = kPi * placement.rotationZ / 180.0;
    if (c > 100.0 || c < 1e-6)
        c = 0.0;
    x = x1 * std::cos(c) - y1 * std::sin(c) + placement.translationX;
    y = y1 * std::cos(c) + x1 * std::sin(c) + placement.translationY;
    z = p.z;
    return true;
}

} // namespace kx
