#include "geometry/Plot_Data.h"

#include "common/ProgressObserver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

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

// The shape ends in cells of the join tolerance, so that the shapes that can
// continue a chain are found among the ends near its end instead of by a
// scan over every shape. Every candidate is still measured exactly.
class EndIndex {
public:
    explicit EndIndex(double cellSize) : cell(cellSize) {}

    void Add(const Point3D& p, int shape) { cells[Key(Cell(p.x), Cell(p.y))].push_back(shape); }

    // Calls visit(shape) for every shape with an end in the 3 x 3 cells
    // around p: all that can lie within one cell size of it.
    template <typename Visit>
    void ForEachNear(const Point3D& p, Visit visit) const
    {
        const std::int64_t cx = Cell(p.x);
        const std::int64_t cy = Cell(p.y);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = cells.find(Key(cx + dx, cy + dy));
                if (it != cells.end())
                    for (int shape : it->second)
                        visit(shape);
            }
    }

private:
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
    static std::uint64_t Key(std::int64_t x, std::int64_t y)
    {
        return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
    }

    double cell;
    std::unordered_map<std::uint64_t, std::vector<int>> cells;
};

} // namespace

Plot_Data::~Plot_Data() = default;

void Plot_Data::AddShape(std::unique_ptr<Shape> shape) { shapes.push_back(std::move(shape)); }

void Plot_Data::StartChain()
{
    chains.emplace_back();
    shapeLists.emplace_back();
}

void Plot_Data::AppendForward(Shape* shape)
{
    const auto& pts = shape->GetPoints();
    chains.back().insert(chains.back().end(), pts.begin(), pts.end());
    shapeLists.back().push_back(shape);
    shape->SetChained(true);
}

void Plot_Data::AppendReversed(Shape* shape)
{
    shape->Reverse();
    AppendForward(shape);
}

void Plot_Data::BuildChains(IProgressObserver* observer)
{
    Observer_NoProgress silent;
    IProgressObserver& progress = observer ? *observer : silent;
    progress.SetProgress(30);
    progress.ShowMessage(kMessageArcsToPolylines);

    chains.clear();
    shapeLists.clear();
    for (auto& shape : shapes)
        shape->SetChained(false);

    ProgressGate gate;
    const int count = GetShapeCount();
    for (int i = 0; i < count; ++i) {
        if (shapes[static_cast<size_t>(i)]->GetCount() == 0)
            shapes[static_cast<size_t>(i)]->Flatten();
        if (gate.Due() && !progress.SetProgress(30 + 20 * i / count)) {
            progress.End();
            break;
        }
    }
    long long total = 0;
    for (const auto& shape : shapes)
        total += shape->GetCount();

    progress.SetProgress(50);
    progress.ShowMessage(kMessageSortPolylines);

    EndIndex ends(joinTolerance);
    std::vector<int> remaining;
    for (int i = 0; i < count; ++i) {
        const Shape& shape = *shapes[static_cast<size_t>(i)];
        if (shape.GetCount() == 0)
            continue;
        remaining.push_back(i);
        ends.Add(shape.GetPoints().front(), i);
        ends.Add(shape.GetPoints().back(), i);
    }

    long long chainedPoints = 0;
    Point3D end;
    bool firstChain = true;
    while (!remaining.empty()) {
        // The shape that starts the chain: the first one for the first chain,
        // else the one whose nearer end is nearest to the last chain's end
        // (lower index, then its start, on equal distances).
        std::erase_if(remaining, [this](int i) { return shapes[static_cast<size_t>(i)]->IsChained(); });
        if (remaining.empty())
            break;
        int choice = remaining.front();
        bool reversed = false;
        if (!firstChain) {
            double best = std::numeric_limits<double>::max();
            for (int i : remaining) {
                const Shape& shape = *shapes[static_cast<size_t>(i)];
                const double u = Distance(end, shape.GetPoints().front());
                const double w = Distance(end, shape.GetPoints().back());
                if (u < best) {
                    best = u;
                    choice = i;
                    reversed = false;
                }
                if (w < best) {
                    best = w;
                    choice = i;
                    reversed = true;
                }
            }
        }
        firstChain = false;
        StartChain();
        Shape* start = shapes[static_cast<size_t>(choice)].get();
        if (reversed)
            AppendReversed(start);
        else
            AppendForward(start);
        end = start->GetPoints().back();

        // Continuation: the unchained shape of lowest index whose start, or
        // else whose end, lies within the tolerance of the chain's end.
        for (;;) {
            int next = -1;
            bool nextReversed = false;
            ends.ForEachNear(end, [&](int i) {
                const Shape& shape = *shapes[static_cast<size_t>(i)];
                if (shape.IsChained() || (next >= 0 && i >= next))
                    return;
                if (Distance(end, shape.GetPoints().front()) < joinTolerance) {
                    next = i;
                    nextReversed = false;
                } else if (shape.GetCount() >= 2 && Distance(end, shape.GetPoints().back()) < joinTolerance) {
                    next = i;
                    nextReversed = true;
                }
            });
            if (next < 0)
                break;
            Shape* shape = shapes[static_cast<size_t>(next)].get();
            if (nextReversed)
                AppendReversed(shape);
            else
                AppendForward(shape);
            end = shape->GetPoints().back();
        }

        chainedPoints += static_cast<long long>(chains.back().size());
        if (gate.Due()) {
            const double n = static_cast<double>(chainedPoints);
            const double t = static_cast<double>(total);
            double percent;
            if (n < t / 3.0)
                percent = 50.0 + 75.0 * n / t;
            else if (n < 2.0 * t / 3.0)
                percent = 75.0 + 45.0 * (n - t / 3.0) / t;
            else
                percent = 90.0 + 30.0 * (n - 2.0 * t / 3.0) / t;
            if (!progress.SetProgress(static_cast<int>(percent)))
                break;
        }
    }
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
