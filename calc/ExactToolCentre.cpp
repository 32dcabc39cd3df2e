#include "calc/ExactToolCentre.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <tuple>

#include "calc/CutterZGrid.h"
#include "common/ParallelBlocks.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr double kNone = std::numeric_limits<double>::lowest();
// Facets read per block: enough to outweigh taking a block.
constexpr std::int64_t kFacetBlock = 8192;
// Classes of buckets placed per block, likewise.
constexpr std::int64_t kClassBlock = 16384;
// How far an edge's cheap ceiling may fall short of a height read on it:
// the climbing lift stops up to 1e-7 above its best, and a distance
// rounded in its last places moves a ball's value at the rim, where it
// stands vertical, by a few millionths at most.
constexpr double kCeilingSlack = 1e-4;
// How far beyond a move a ball's solved contact may stand and its triangle
// still be read: the solve rounds in its last places, most where the
// sphere grazes a point, by far less.
constexpr double kSolvedSlack = 1e-6;
// How much farther than the ball reaches its centre stays from a plane or
// a shadow passed over unsolved: their distances round by far less, and
// the centre, moving at most as fast towards either as along the way,
// meets it no sooner than this beyond where it was known apart, past the
// solve's slack.
constexpr double kMissSlack = 4.0 * kSolvedSlack;

// Worked into its callers: a face read asks it of two points.
[[gnu::always_inline]] inline bool Inside(const ExactToolCentre::Triangle& t, double x, double y)
{
    auto side = [&](int i, int j) {
        return (t.p[j][0] - t.p[i][0]) * (y - t.p[i][1]) - (t.p[j][1] - t.p[i][1]) * (x - t.p[i][0]);
    };
    const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// Whether a concave function known at x0 < x1 < x2 < x3 stays no higher
// than limit between x0 and x3: beyond a chord it stays under the chord's
// line. Each part read only while the others allow it.
bool ConcaveStaysUnder(double x0, double f0, double x1, double f1, double x2, double f2, double x3, double f3,
                       double limit)
{
    constexpr double kInfinite = std::numeric_limits<double>::infinity();
    auto line = [](double xa, double fa, double xb, double fb, double x) {
        return xb > xa ? fa + (fb - fa) * (x - xa) / (xb - xa) : kInfinite;
    };
    if (!(std::max(f1, line(x1, f1, x2, f2, x0)) <= limit) || !(std::max(f2, line(x1, f1, x2, f2, x3)) <= limit))
        return false;
    return std::min(std::max(f1, line(x0, f0, x1, f1, x2)), std::max(f2, line(x2, f2, x3, f3, x1))) <= limit;
}

// The length of (x, y): lengths here are millimetres and slopes of faces
// not vertical, far from where the squares could overflow.
double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// The height over (x, y) of the plane of triangle t that rises gx along X
// and gy along Y.
double PlaneHeight(const ExactToolCentre::Triangle& t, double gx, double gy, double x, double y)
{
    return t.p[0][2] + gx * (x - t.p[0][0]) + gy * (y - t.p[0][1]);
}

// Where a sphere of the given radius under a face of the given slope
// rises as steeply as the face: its distance from the axis.
double SphereContact(double radius, double slope)
{
    return radius * slope / std::sqrt(1.0 + slope * slope);
}

// ForEachBlock, with the blocks run in order on the calling thread when it
// has no other: no std::function is made of the work then, and a build of
// the few triangles a reading gathers allocates nothing.
template <class Work>
void EachBlock(int threads, std::int64_t count, std::int64_t block, Work&& work)
{
    if (threads > 1) {
        ForEachBlock(threads, count, block, work);
        return;
    }
    for (std::int64_t first = 0; first < count; first += block)
        work(first, std::min(count, first + block));
}

} // namespace

// Clamped first, the quotient is cut to its whole part as its floor would
// be: no turn through the library's rounding, four times for each triangle
// placed and each height asked.
inline int ExactToolCentre::BucketX(double x) const
{
    return static_cast<int>(std::clamp((x - minX) / bucket, 0.0, static_cast<double>(bucketsX - 1)));
}

inline int ExactToolCentre::BucketY(double y) const
{
    return static_cast<int>(std::clamp((y - minY) / bucket, 0.0, static_cast<double>(bucketsY - 1)));
}

ExactToolCentre::ExactToolCentre(const CutterFlutes& flutes_, TriangleList triangles_, int threads)
    : flutes(flutes_), radius(flutes_.Radius()), reach(radius * (1.0 + 1e-9) + 1e-9), tipValue(flutes_.Value(0.0)),
      triangles(std::move(triangles_))
{
    Build(threads);
}

void ExactToolCentre::Reset(TriangleList& others, int threads)
{
    triangles.swap(others);
    Build(threads);
}

void ExactToolCentre::Build(int threads)
{
    const auto count = static_cast<std::int64_t>(triangles.size());
    minX = minY = std::numeric_limits<double>::max();
    // Marked unknown beside the boxes, on the threads that fill those.
    contacts.resize(triangles.size());
    if (triangles.empty()) {
        bucket = 1.0;
        bucketsX = bucketsY = 1;
        boxes.clear();
        classStart.clear();
        bucketTriangles.clear();
        bucketTops.clear();
        return;
    }
    // The boxes on every thread, each block with its own extent: the
    // smallest and largest of them are the same whichever thread found
    // which.
    boxes.resize(triangles.size());
    std::vector<Extent>& extents = room.extents;
    extents.resize(static_cast<std::size_t>((count + kFacetBlock - 1) / kFacetBlock));
    EachBlock(threads, count, kFacetBlock, [&](std::int64_t first, std::int64_t last) {
        constexpr double kMost = std::numeric_limits<double>::max();
        Extent e{kMost, -kMost, kMost, -kMost};
        for (std::int64_t k = first; k < last; ++k) {
            const Triangle& t = triangles[static_cast<std::size_t>(k)];
            Box& b = boxes[static_cast<std::size_t>(k)];
            contacts[static_cast<std::size_t>(k)] = std::numeric_limits<double>::quiet_NaN();
            b.x0 = std::min({t.p[0][0], t.p[1][0], t.p[2][0]});
            b.x1 = std::max({t.p[0][0], t.p[1][0], t.p[2][0]});
            b.y0 = std::min({t.p[0][1], t.p[1][1], t.p[2][1]});
            b.y1 = std::max({t.p[0][1], t.p[1][1], t.p[2][1]});
            b.top = std::max({t.p[0][2], t.p[1][2], t.p[2][2]});
            const double ux = t.p[1][0] - t.p[0][0], uy = t.p[1][1] - t.p[0][1], uz = t.p[1][2] - t.p[0][2];
            const double vx = t.p[2][0] - t.p[0][0], vy = t.p[2][1] - t.p[0][1], vz = t.p[2][2] - t.p[0][2];
            const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length == 0.0 || std::fabs(nz) < 1e-12 * length) {
                b.gx = b.gy = 0.0;
                b.slope = std::numeric_limits<double>::infinity();
            } else {
                b.gx = -nx / nz;
                b.gy = -ny / nz;
                b.slope = Length(b.gx, b.gy);
            }
            e.minX = std::min(e.minX, b.x0), e.maxX = std::max(e.maxX, b.x1);
            e.minY = std::min(e.minY, b.y0), e.maxY = std::max(e.maxY, b.y1);
        }
        extents[static_cast<std::size_t>(first / kFacetBlock)] = e;
    });
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const Extent& e : extents) {
        minX = std::min(minX, e.minX), maxX = std::max(maxX, e.maxX);
        minY = std::min(minY, e.minY), maxY = std::max(maxY, e.maxY);
    }
    // Buckets of half the radius: a height reads the triangles of about
    // the buckets its disc covers.
    bucket = std::max(radius / 2.0, 1e-3);
    const double spanX = (maxX - minX) / bucket, spanY = (maxY - minY) / bucket;
    // A mesh far wider than the cutter gets coarser buckets, never more
    // than a few per triangle.
    const double most = 4.0 * static_cast<double>(triangles.size()) + 1024.0;
    if ((spanX + 1.0) * (spanY + 1.0) > most)
        bucket *= std::sqrt((spanX + 1.0) * (spanY + 1.0) / most);
    bucketsX = static_cast<int>((maxX - minX) / bucket) + 1;
    bucketsY = static_cast<int>((maxY - minY) / bucket) + 1;
    const std::size_t buckets = static_cast<std::size_t>(bucketsX) * static_cast<std::size_t>(bucketsY);
    // Each bucket a triangle's box reaches lists it in the class of the
    // bucket's place in the box.
    auto forEachBucket = [this](const Box& b, auto&& visit) {
        const int i0 = BucketX(b.x0), i1 = BucketX(b.x1), j0 = BucketY(b.y0), j1 = BucketY(b.y1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const std::size_t k = static_cast<std::size_t>(i) * static_cast<std::size_t>(bucketsY) +
                                      static_cast<std::size_t>(j);
                visit(k * kKinds + (i == i0 ? (j == j0 ? kBothFirst : kFirstColumn)
                                            : (j == j0 ? kFirstRow : kNeitherFirst)));
            }
    };
    // The triangles cut into runs, one a thread, each counting its
    // triangles in every bucket's classes; a run's triangles go into each
    // class after those of the runs before it, so every class lists its
    // triangles in order however many runs there were. A run's counts take
    // a place per class: no more runs than the triangles pay for.
    const std::size_t classes = buckets * kKinds;
    const std::int64_t runs =
        std::clamp<std::int64_t>(count / static_cast<std::int64_t>(buckets), 1, std::max(threads, 1));
    const std::int64_t runLength = (count + runs - 1) / runs;
    // Runs of that length can be fewer than asked: only those that hold
    // triangles have counts.
    const auto runCount = static_cast<std::size_t>((count + runLength - 1) / runLength);
    std::vector<UnsetMappedVector<std::uint32_t>>& next = room.runPlaces;
    if (next.size() < runCount)
        next.resize(runCount);
    for (std::size_t r = 0; r < runCount; ++r)
        next[r].resize(classes);
    // Zeroed in blocks of classes on every thread: fewer triangles than
    // buckets make one run, whose counts one thread would clear alone.
    const auto classCount = static_cast<std::int64_t>(classes);
    EachBlock(threads, classCount, kClassBlock, [&](std::int64_t first, std::int64_t last) {
        for (std::size_t r = 0; r < runCount; ++r)
            std::fill(next[r].begin() + first, next[r].begin() + last, 0u);
    });
    EachBlock(threads, count, runLength, [&](std::int64_t first, std::int64_t last) {
        UnsetMappedVector<std::uint32_t>& counts = next[static_cast<std::size_t>(first / runLength)];
        for (std::int64_t t = first; t < last; ++t)
            forEachBucket(boxes[static_cast<std::size_t>(t)], [&](std::size_t k) { ++counts[k]; });
    });
    // Each run's counts become the places where its triangles go, on every
    // thread: the classes in blocks, each block's total first, then each
    // block's places on from the totals of the blocks before it.
    std::vector<std::uint32_t>& blockStart = room.blockStarts;
    blockStart.assign(static_cast<std::size_t>((classCount + kClassBlock - 1) / kClassBlock) + 1, 0);
    EachBlock(threads, classCount, kClassBlock, [&](std::int64_t first, std::int64_t last) {
        std::uint32_t total = 0;
        for (std::size_t r = 0; r < runCount; ++r)
            for (std::int64_t k = first; k < last; ++k)
                total += next[r][static_cast<std::size_t>(k)];
        blockStart[static_cast<std::size_t>(first / kClassBlock) + 1] = total;
    });
    for (std::size_t b = 1; b < blockStart.size(); ++b)
        blockStart[b] += blockStart[b - 1];
    classStart.resize(classes + 1);
    EachBlock(threads, classCount, kClassBlock, [&](std::int64_t first, std::int64_t last) {
        std::uint32_t placed = blockStart[static_cast<std::size_t>(first / kClassBlock)];
        for (auto k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k) {
            classStart[k] = placed;
            for (std::size_t r = 0; r < runCount; ++r) {
                const std::uint32_t n = next[r][k];
                next[r][k] = placed;
                placed += n;
            }
        }
    });
    const std::uint32_t placed = blockStart.back();
    classStart[classes] = placed;
    bucketTriangles.resize(placed);
    EachBlock(threads, count, runLength, [&](std::int64_t first, std::int64_t last) {
        UnsetMappedVector<std::uint32_t>& fill = next[static_cast<std::size_t>(first / runLength)];
        for (std::int64_t t = first; t < last; ++t)
            forEachBucket(boxes[static_cast<std::size_t>(t)],
                          [&](std::size_t k) { bucketTriangles[fill[k]++] = static_cast<std::uint32_t>(t); });
    });
    // Each bucket's highest top, rounded up to a float: a bucket all of
    // whose triangles stand too low is passed over whole.
    bucketTops.resize(buckets);
    EachBlock(threads, static_cast<std::int64_t>(buckets), kFacetBlock, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t k = first; k < last; ++k) {
            double top = -std::numeric_limits<double>::infinity();
            const std::size_t c = static_cast<std::size_t>(k) * kKinds;
            for (std::uint32_t e = classStart[c]; e < classStart[c + kKinds]; ++e)
                top = std::max(top, boxes[bucketTriangles[e]].top);
            float rounded = static_cast<float>(top);
            if (static_cast<double>(rounded) < top)
                rounded = std::nextafter(rounded, std::numeric_limits<float>::infinity());
            bucketTops[static_cast<std::size_t>(k)] = rounded;
        }
    });
}

ExactToolCentre::TriangleList ExactToolCentre::PartTriangles(Operation& operation, int threads)
{
    const Part* part = operation.GetPart();
    const std::int64_t facets = part != nullptr ? operation.GetNumberOfFacets() : 0;
    double ox = 0.0, oy = 0.0;
    operation.GetGridOrigin(&ox, &oy, true, false);
    TriangleList out(static_cast<std::size_t>(std::max<std::int64_t>(facets, 0)));
    ForEachBlock(threads, std::max<std::int64_t>(facets, 0), kFacetBlock, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t k = first; k < last; ++k) {
            Facet f;
            operation.GetPlacedFacet(k, f);
            Triangle& t = out[static_cast<std::size_t>(k)];
            for (int v = 0; v < 3; ++v) {
                t.p[v][0] = f.vertex[v].x + ox;
                t.p[v][1] = f.vertex[v].y + oy;
                t.p[v][2] = f.vertex[v].z;
            }
        }
    });
    return out;
}

ExactToolCentre::TriangleList ExactToolCentre::PartTrianglesWhere(Operation& operation, int threads,
                                                                  const std::function<bool(const Triangle&)>& keep)
{
    const Part* part = operation.GetPart();
    const std::int64_t facets = part != nullptr ? std::max<std::int64_t>(operation.GetNumberOfFacets(), 0) : 0;
    double ox = 0.0, oy = 0.0;
    operation.GetGridOrigin(&ox, &oy, true, false);
    // Each block keeps its own, joined in order.
    std::vector<std::vector<Triangle>> kept(static_cast<std::size_t>((facets + kFacetBlock - 1) / kFacetBlock));
    ForEachBlock(threads, facets, kFacetBlock, [&](std::int64_t first, std::int64_t last) {
        std::vector<Triangle>& own = kept[static_cast<std::size_t>(first / kFacetBlock)];
        for (std::int64_t k = first; k < last; ++k) {
            Facet f;
            operation.GetPlacedFacet(k, f);
            Triangle t;
            for (int v = 0; v < 3; ++v) {
                t.p[v][0] = f.vertex[v].x + ox;
                t.p[v][1] = f.vertex[v].y + oy;
                t.p[v][2] = f.vertex[v].z;
            }
            if (keep(t))
                own.push_back(t);
        }
    });
    // Joined on the threads too, each block's copy the first write to its
    // part of the fresh list.
    std::vector<std::size_t> at(kept.size() + 1, 0);
    for (std::size_t b = 0; b < kept.size(); ++b)
        at[b + 1] = at[b] + kept[b].size();
    TriangleList out(at.back());
    ForEachBlock(threads, static_cast<std::int64_t>(kept.size()), 1, [&](std::int64_t block, std::int64_t) {
        const std::vector<Triangle>& own = kept[static_cast<std::size_t>(block)];
        std::copy(own.begin(), own.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(at[static_cast<std::size_t>(block)]));
    });
    return out;
}

double ExactToolCentre::Move::Distance(double x, double y) const
{
    const double along = Foot(x, y);
    const double dx = x - ax - along * tx, dy = y - ay - along * ty;
    return std::sqrt(dx * dx + dy * dy);
}

double ExactToolCentre::At(double x, double y, Scratch& s, double enough) const
{
    return Highest(x, y, x, y, kNone, enough, s);
}

double ExactToolCentre::At(double x, double y, Scratch& s, double enough, TriangleIndex& contact) const
{
    return Highest(x, y, x, y, kNone, enough, s, 0.0, &contact);
}

double ExactToolCentre::Along(double ax, double ay, double bx, double by, Scratch& s) const
{
    return Highest(ax, ay, bx, by, kNone, std::numeric_limits<double>::infinity(), s);
}

bool ExactToolCentre::Clears(double ax, double ay, double bx, double by, double height, Scratch& s) const
{
    return Highest(ax, ay, bx, by, height, height, s) <= height;
}

bool ExactToolCentre::ClearsSloped(double ax, double ay, double az, double bx, double by, double bz,
                                   Scratch& s) const
{
    // Asked from the lower end, the climb is never negative.
    if (bz < az) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(az, bz);
    }
    const double length = Length(bx - ax, by - ay);
    const double rise = length > 0.0 ? (bz - az) / length : 0.0;
    return Highest(ax, ay, bx, by, az, az, s, rise) <= az;
}

// The level case, asked of every point an edge reads, worked into its
// callers; a climb is searched out of line.
inline double ExactToolCentre::Lift(const Move& m, double x, double y, double* at) const
{
    if (m.rise == 0.0)
        return flutes.Value(std::min(radius, m.Distance(x, y)));
    return ClimbingLift(m, x, y, at);
}

double ExactToolCentre::ClimbingLift(const Move& m, double x, double y, double* at) const
{
    // At s along the move the point asks value(d(s)) - rise s, concave in
    // s; nearer the start than the point's foot the value only grows, past
    // it both fall, and a cell within reach is needed.
    const double along = (x - m.ax) * m.tx + (y - m.ay) * m.ty;
    const double across = (x - m.ax) * -m.ty + (y - m.ay) * m.tx;
    const double room = std::sqrt(std::max(0.0, reach * reach - across * across));
    const double high = std::clamp(along, 0.0, m.length);
    const double low = std::min(high, std::max(0.0, along - room));
    auto distance = [&](double s) { return Length(along - s, across); };
    // The slope of value(d(s)) - rise s, falling as s grows, d = d(s).
    const double inner = radius * (1.0 - 1e-12);
    auto slope = [&](double s, double d) {
        return d > 0.0 ? -flutes.Slope(std::min(d, inner)) * (along - s) / d - m.rise : -m.rise;
    };
    auto value = [&](double s, double d) { return flutes.Value(std::min(radius, d)) - m.rise * s; };
    const CutterFlutes::Closed& c = flutes.ClosedForm();
    if (c.kind != CutterFlutes::Closed::None) {
        // With u = along - s behind the point's foot the flutes' slope
        // meets the climb at u = rise w / sqrt(1 + rise^2) on a sphere,
        // w^2 = radius^2 - across^2, and at u = rise |across| /
        // sqrt(cot^2 - rise^2) on a cone, which never meets a climb as
        // steep as its side: nearest the start then. The start of the part
        // within reach counts too: past the radius the flutes stay level.
        double s = low;
        if (c.kind == CutterFlutes::Closed::Ball) {
            const double w2 = c.radius * c.radius - across * across;
            if (w2 > 0.0)
                s = along - m.rise * std::sqrt(w2 / (1.0 + m.rise * m.rise));
        } else if (m.rise < c.cot) {
            s = along - m.rise * std::fabs(across) / std::sqrt(c.cot * c.cot - m.rise * m.rise);
        }
        s = std::clamp(s, low, high);
        const double atS = value(s, distance(s)), atLow = value(low, distance(low));
        if (at != nullptr)
            *at = atS < atLow ? low : s;
        return std::max(atS, atLow);
    }
    const double dHigh = distance(high);
    if (slope(high, dHigh) >= 0.0) {
        if (at != nullptr)
            *at = high;
        return value(high, dHigh);
    }
    const double dLow = distance(low);
    const double rising = slope(low, dLow);
    if (!(rising > 0.0)) {
        if (at != nullptr)
            *at = low;
        return value(low, dLow);
    }
    // Halved until the tangent at the bracket's start, above a concave
    // function, shows the best within a tenth of a micrometre of it.
    double a = low, b = high, atA = rising, dA = dLow;
    for (int i = 0; i < 60 && atA * (b - a) > 1e-7; ++i) {
        const double middle = (a + b) / 2.0;
        const double dMiddle = distance(middle);
        const double at = slope(middle, dMiddle);
        if (at > 0.0) {
            a = middle;
            atA = at;
            dA = dMiddle;
        } else {
            b = middle;
        }
    }
    if (at != nullptr)
        *at = a;
    return value(a, dA) + atA * (b - a);
}

template <class Visit>
void ExactToolCentre::EachNear(double x0, double x1, double y0, double y1, double floor, Visit&& visit) const
{
    // A triangle is read in the first bucket of the range its box reaches,
    // the one at its box's first column and row or the range's own where
    // the box starts before it: in the range's first column, from the
    // triangles whose boxes start in the bucket's row, in its first row
    // from those whose boxes start in its column, elsewhere from those
    // whose boxes start in both.
    const int iFirst = BucketX(x0 - reach), iLast = BucketX(x1 + reach);
    const int jFirst = BucketY(y0 - reach), jLast = BucketY(y1 + reach);
    for (int i = iFirst; i <= iLast; ++i)
        for (int j = jFirst; j <= jLast; ++j) {
            const std::size_t bucketIndex =
                static_cast<std::size_t>(i) * static_cast<std::size_t>(bucketsY) + static_cast<std::size_t>(j);
            if (!(static_cast<double>(bucketTops[bucketIndex]) + tipValue > floor))
                continue;
            const std::size_t k = bucketIndex * kKinds;
            const std::size_t first = k + (j == jFirst ? kFirstColumn : kBothFirst);
            const std::size_t last = k + (i > iFirst ? kFirstRow : j > jFirst ? kNeitherFirst : kKinds);
            for (std::uint32_t e = classStart[first]; e < classStart[last]; ++e) {
                const std::uint32_t t = bucketTriangles[e];
                // No more than its highest vertex under the flutes' tip.
                if (boxes[t].top + tipValue > floor)
                    visit(t);
            }
        }
}

double ExactToolCentre::Highest(double ax, double ay, double bx, double by, double floor, double ceiling,
                                Scratch& s, double rise, TriangleIndex* contact) const
{
    double best = kNone;
    if (triangles.empty())
        return best;
    Move m{ax, ay, bx, by};
    m.length = Length(bx - ax, by - ay);
    if (m.length > 0.0) {
        m.tx = (bx - ax) / m.length;
        m.ty = (by - ay) / m.length;
        m.rise = rise;
    }
    // No point of a triangle asks more than its highest vertex with the
    // flutes' value at the nearest point of its box: the most promising
    // triangles first, until none can raise the answer.
    const double x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
    auto distance = [&](const Box& b) {
        const double dx = std::max({b.x0 - x1, x0 - b.x1, 0.0});
        const double dy = std::max({b.y0 - y1, y0 - b.y1, 0.0});
        return std::sqrt(dx * dx + dy * dy);
    };
    // A neighbour's contact mostly asks all but the most here: read first,
    // it lifts the floor under the rest.
    const TriangleIndex seed = contact != nullptr ? *contact : kNoTriangle;
    TriangleIndex setter = kNoTriangle;
    if (seed != kNoTriangle && distance(boxes[seed]) <= reach) {
        best = TriangleNeed(triangles[seed], m, floor, ceiling);
        if (best != kNone)
            setter = seed;
        if (best > ceiling) {
            *contact = setter;
            return best;
        }
    }
    const double under = std::max(best, floor);
    s.ranked.clear();
    EachNear(x0, x1, y0, y1, under, [&](std::uint32_t t) {
        const Box& b = boxes[t];
        const double d = distance(b);
        if (!(d <= reach) || t == seed)
            return;
        double most = b.top + flutes.Value(std::min(d, radius));
        if (!(most > under))
            return;
        // Along a climbing move no point of the box is within reach
        // before its nearest corner along the move less the reach: only
        // lower, so worked out only for the boxes that pass without it.
        if (rise > 0.0) {
            const double ex = m.tx > 0.0 ? b.x0 : b.x1, ey = m.ty > 0.0 ? b.y0 : b.y1;
            const double first = (ex - ax) * m.tx + (ey - ay) * m.ty - reach;
            most -= rise * std::clamp(first, 0.0, m.length);
            if (!(most > under))
                return;
        }
        s.ranked.emplace_back(most, t);
    });
    // Whether the triangle's plane lets it raise the answer, rounding of
    // the heights read aside: worked out only for the triangles that the
    // box's ceiling leaves to be read, in their turn, and far cheaper than
    // reading one. Over gentle ground it settles most of them.
    auto canAsk = [&](TriangleIndex t) {
        return PlaneCeiling(t, m, distance(boxes[t])) + kCeilingSlack > std::max(best, floor);
    };
    // The pairs' own order, by bound then by triangle, spelled out: the
    // pairs' three-way comparison of doubles costs far more.
    auto lower = [](const std::pair<double, std::uint32_t>& a, const std::pair<double, std::uint32_t>& b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    };
    if (floor == ceiling && contact == nullptr) {
        // Asked only whether any triangle asks more than floor: each is
        // read unless one does, so only the most promising goes first.
        const auto first = std::max_element(s.ranked.begin(), s.ranked.end(), lower);
        if (first != s.ranked.end())
            std::iter_swap(first, s.ranked.begin());
        for (const auto& [most, t] : s.ranked) {
            if (!canAsk(t))
                continue;
            best = std::max(best, TriangleNeed(triangles[t], m, std::max(best, floor), ceiling));
            if (best > ceiling)
                break;
        }
        return best;
    }
    // Highest first. No two pairs are alike, each triangle ranked once:
    // the order is the one a heap would give, sorted whole at far less
    // than a heap's cost for the few ranked here.
    std::sort(s.ranked.begin(), s.ranked.end(), [&](const auto& a, const auto& b) { return lower(b, a); });
    for (const auto& [most, t] : s.ranked) {
        if (!(most > std::max(best, floor)) || best > ceiling)
            break;
        if (const double need = canAsk(t) ? TriangleNeed(triangles[t], m, std::max(best, floor), ceiling) : kNone;
            need > best) {
            best = need;
            setter = t;
        }
    }
    if (contact != nullptr)
        *contact = setter;
    return best;
}

bool ExactToolCentre::Level(const CutterFlutes& flutes, double radius)
{
    return flutes.Value(0.0) == flutes.Value(radius);
}

// Worked into its callers: each triangle read asks it thrice, and the call
// and its answer passed through memory cost a good part of its own work.
[[gnu::always_inline]] inline ExactToolCentre::VertexNeed ExactToolCentre::Need(const Move& m, const double* v) const
{
    constexpr double kNoPlane = std::numeric_limits<double>::infinity();
    double s = m.Foot(v[0], v[1]);
    double ox = v[0] - m.ax - s * m.tx, oy = v[1] - m.ay - s * m.ty;
    double d = Length(ox, oy);
    if (d > reach)
        return {kNone, 0.0, 0.0, kNoPlane};
    VertexNeed n{v[2], 0.0, 0.0, kNoPlane};
    if (m.rise == 0.0) {
        n.need += flutes.Value(std::min(radius, d));
    } else {
        n.need += Lift(m, v[0], v[1], &s);
        ox = v[0] - m.ax - s * m.tx;
        oy = v[1] - m.ay - s * m.ty;
        d = Length(ox, oy);
    }
    // The lift is the best over the move's points c(s) of G(p, s) =
    // value(|p - c(s)|) - rise s, jointly concave within reach (value
    // concave and falling, the distance convex). At the vertex p and this
    // s, with g the flutes' slope and u the unit offset from c(s),
    // G(p', s') <= G(p, s) + g u.(p' - p) + dG/ds (s' - s), the last term
    // no more than its larger value at s' = 0 or s' = length, never above
    // 0 where s is the best: the nearest point of a level move. With z
    // linear over a triangle, every point of it within reach asks no more
    // than that plane. In the hair the reach adds past the radius the
    // flutes stay level where the plane falls on, by -g times the hair at
    // most. On the move itself 0 is among the slopes.
    if (level)
        return n;
    const double slope = d == 0.0 ? 0.0 : d < radius ? flutes.Slope(d) : -kNoPlane;
    if (!std::isfinite(slope))
        return n;
    const double inverse = d > 0.0 ? 1.0 / d : 0.0;
    const double ux = ox * inverse, uy = oy * inverse;
    n.gx = slope * ux;
    n.gy = slope * uy;
    n.spare = -slope * (reach - radius);
    if (m.rise != 0.0) {
        const double alongRate = -slope * (ux * m.tx + uy * m.ty) - m.rise;
        n.spare += std::max(alongRate * (m.length - s), -alongRate * s);
    }
    return n;
}

ExactToolCentre::Planes::Planes(const Triangle& t, const VertexNeed* needs)
{
    for (int i = 0; i < 3; ++i) {
        const VertexNeed& n = needs[i];
        if (!(n.spare < std::numeric_limits<double>::infinity())) {
            at[i][0] = at[i][1] = at[i][2] = std::numeric_limits<double>::infinity();
            continue;
        }
        any = true;
        const double* v = t.p[i];
        const double base = n.need + n.spare;
        for (int j = 0; j < 3; ++j) {
            const double* w = t.p[j];
            at[i][j] = base + (w[2] - v[2]) + n.gx * (w[0] - v[0]) + n.gy * (w[1] - v[1]);
        }
    }
}

bool ExactToolCentre::Planes::Under(double limit) const
{
    // A plane is linear over the triangle: highest at a vertex.
    for (const auto& plane : at)
        if (std::max({plane[0], plane[1], plane[2]}) + kCeilingSlack <= limit)
            return true;
    return false;
}

bool ExactToolCentre::Planes::EdgeUnder(int i, int j, double limit) const
{
    // Along the edge the need stays under either end's plane, and so under
    // any mix of the two: the one level from end to end, where the planes
    // slope opposite ways, is the lowest at its higher end.
    double most = std::min(std::max(at[i][i], at[i][j]), std::max(at[j][i], at[j][j]));
    const double fromI = at[i][i] - at[i][j], fromJ = at[j][i] - at[j][j];
    if (fromI * fromJ < 0.0) {
        const double w = fromJ / (fromJ - fromI);
        most = std::min(most, std::max(w * at[i][i] + (1.0 - w) * at[j][i], w * at[i][j] + (1.0 - w) * at[j][j]));
    }
    return most + kCeilingSlack <= limit;
}

double ExactToolCentre::TriangleNeed(const Triangle& t, const Move& m, double floor, double stop) const
{
    double best = floor;
    VertexNeed needs[3];
    for (int i = 0; i < 3; ++i) {
        needs[i] = Need(m, t.p[i]);
        best = std::max(best, needs[i].need);
    }
    if (best > stop)
        return best;
    // Where the vertices' planes stay under the answer by more than the
    // rounding of the heights read, neither the face nor an edge asks more.
    const Planes planes = level ? Planes() : Planes(t, needs);
    if (planes.any && planes.Under(best))
        return best;
    for (int e = 0; e < 3 && !(best > stop); ++e)
        if (!(planes.any && planes.EdgeUnder(e, (e + 1) % 3, best)))
            best = std::max(best, EdgeNeed(t.p[e], t.p[(e + 1) % 3], needs[e].need, m, best, stop));
    return best > stop ? best : std::max(best, FaceNeed(t, m));
}

double ExactToolCentre::EdgeNeed(const double* p, const double* q, double pNeed, const Move& m, double floor,
                                 double stop) const
{
    // Nowhere higher than its higher end under the flutes' tip.
    if (std::max(p[2], q[2]) + tipValue <= floor)
        return kNone;
    const double ex = q[0] - p[0], ey = q[1] - p[1];
    const double A = ex * ex + ey * ey;
    if (A == 0.0)
        return kNone; // vertical: its ends decide
    // The part of the edge within reach of the move: the hull of the parts
    // within reach of either end and beside the move (one interval, the
    // area within reach being convex).
    double lo = 2.0, hi = -1.0;
    auto disc = [&](double cx, double cy) {
        const double wx = p[0] - cx, wy = p[1] - cy;
        const double B = wx * ex + wy * ey;
        const double C = wx * wx + wy * wy - reach * reach;
        const double d = B * B - A * C;
        if (d < 0.0)
            return;
        const double root = std::sqrt(d);
        lo = std::min(lo, (-B - root) / A);
        hi = std::max(hi, (-B + root) / A);
    };
    disc(m.ax, m.ay);
    if (m.length > 0.0) {
        disc(m.bx, m.by);
        // Beside the move: 0 <= along <= length and |across| <= reach, each
        // linear in the edge's parameter.
        double from = -std::numeric_limits<double>::infinity(), to = std::numeric_limits<double>::infinity();
        auto within = [&](double at0, double rate, double low, double high) {
            if (rate == 0.0) {
                if (at0 < low || at0 > high)
                    to = -std::numeric_limits<double>::infinity();
                return;
            }
            const double u = (low - at0) / rate, v = (high - at0) / rate;
            from = std::max(from, std::min(u, v));
            to = std::min(to, std::max(u, v));
        };
        const double wx = p[0] - m.ax, wy = p[1] - m.ay;
        within(wx * m.tx + wy * m.ty, ex * m.tx + ey * m.ty, 0.0, m.length);
        within(wx * -m.ty + wy * m.tx, ex * -m.ty + ey * m.tx, -reach, reach);
        if (from <= to) {
            lo = std::min(lo, from);
            hi = std::max(hi, to);
        }
    }
    lo = std::max(lo, 0.0);
    hi = std::min(hi, 1.0);
    if (lo > hi)
        return kNone;
    auto at = [&](double s) { return p[2] + s * (q[2] - p[2]) + Lift(m, p[0] + s * ex, p[1] + s * ey); };
    // Nowhere higher than its higher end, nowhere nearer the move than its
    // nearest point to the move's middle less half the move: when even that
    // cannot ask more, no search.
    const double mx = (m.ax + m.bx) / 2.0 - p[0], my = (m.ay + m.by) / 2.0 - p[1];
    const double sNear = std::clamp((mx * ex + my * ey) / A, lo, hi);
    const double near = std::max(0.0, Length(sNear * ex - mx, sNear * ey - my) - m.length / 2.0);
    const double ceiling = std::max(p[2] + lo * (q[2] - p[2]), p[2] + hi * (q[2] - p[2])) +
                           flutes.Value(std::min(radius, near));
    // Well under floor, not even the ends are worth reading: the slack
    // covers the climbing lift's tolerance and a rounded distance beside a
    // rim as steep as a ball's.
    if (ceiling + kCeilingSlack <= floor)
        return kNone;
    // At p itself the caller's need is the same sum.
    const double fLo = lo == 0.0 && pNeed != kNone ? pNeed : at(lo), fHi = at(hi);
    const double best = std::max(fLo, fHi);
    if (ceiling <= std::max(best, floor) || best > stop)
        return best;
    const CutterFlutes::Closed& c = flutes.ClosedForm();
    if (c.kind != CutterFlutes::Closed::None)
        return std::max(best, SolvedEdgeNeed(p, q, m, lo, hi));
    // Golden-section search of the concave height along the edge, down to
    // a tenth of a micrometre along it, until the bracket shows it cannot
    // ask more than floor, or once a point asks more than stop.
    constexpr double kGolden = 0.6180339887498949;
    const double length = std::sqrt(A);
    double a = lo, b = hi;
    double fa = fLo, fb = fHi;
    double m1 = b - kGolden * (b - a), m2 = a + kGolden * (b - a);
    double f1 = at(m1), f2 = at(m2);
    for (int i = 0; i < 80 && (b - a) * length > 1e-7 && !(std::max(f1, f2) > stop); ++i) {
        if (ConcaveStaysUnder(a, fa, m1, f1, m2, f2, b, fb, std::max(best, floor)))
            break;
        if (f1 < f2) {
            a = m1;
            fa = f1;
            m1 = m2;
            f1 = f2;
            m2 = a + kGolden * (b - a);
            f2 = at(m2);
        } else {
            b = m2;
            fb = f2;
            m2 = m1;
            f2 = f1;
            m1 = b - kGolden * (b - a);
            f1 = at(m1);
        }
    }
    return std::max({best, f1, f2});
}

double ExactToolCentre::SolvedEdgeNeed(const double* p, const double* q, const Move& m, double lo,
                                       double hi) const
{
    const CutterFlutes::Closed& c = flutes.ClosedForm();
    const double ex = q[0] - p[0], ey = q[1] - p[1], dz = q[2] - p[2];
    const double A = ex * ex + ey * ey;
    double best = kNone;
    // The ends lo and hi are the caller's: only points between are read.
    auto read = [&](double s) {
        if (s > lo && s < hi)
            best = std::max(best, p[2] + s * dz + Lift(m, p[0] + s * ex, p[1] + s * ey));
    };
    // Over the part of the edge from `from` to `to` the squared distance
    // from the move is a (s - s0)^2 + k: the height dz s plus the flutes'
    // value there is concave, its best where its slope is 0, else at the
    // part's end it climbs towards.
    auto part = [&](double from, double to, double a, double s0, double k) {
        from = std::max(from, lo);
        to = std::min(to, hi);
        if (!(from <= to))
            return;
        double s = dz > 0.0 ? to : dz < 0.0 ? from : (from + to) / 2.0;
        if (a > 0.0) {
            if (c.kind == CutterFlutes::Closed::Ball) {
                // dz - a t / sqrt(h - a t^2) = 0, h = radius^2 - k.
                const double h = c.radius * c.radius - k;
                if (h > 0.0)
                    s = s0 + dz * std::sqrt(h / (a * (a + dz * dz)));
            } else {
                // dz - cot a t / sqrt(a t^2 + k) = 0; an edge as steep as
                // the side climbs all the way.
                const double under = c.cot * c.cot * a - dz * dz;
                if (under > 0.0)
                    s = s0 + dz * std::sqrt(k / (a * under));
            }
        }
        read(std::clamp(s, from, to));
    };
    // Beside a point (x, y) the distance is from that point.
    auto around = [&](double from, double to, double x, double y) {
        const double wx = p[0] - x, wy = p[1] - y;
        const double cross = wx * ey - wy * ex;
        part(from, to, A, -(wx * ex + wy * ey) / A, cross * cross / A);
    };
    constexpr double kAll = std::numeric_limits<double>::infinity();
    if (m.length == 0.0) {
        around(-kAll, kAll, m.ax, m.ay);
        return best;
    }
    if (m.rise > 0.0 && c.kind == CutterFlutes::Closed::Cone) {
        // Climbing, a cone asks over the edge (at s along it) and the move
        // (at t along it) dz s - rise t - cot |u| with the offset
        // u = w + s e - t d (d the move's direction): concave, its most on
        // the border of where both stay within reach, or at u = 0 where the
        // edge crosses the move. The lift takes the best t for each point:
        // the edge's ends are read; along the move's ends the best lies
        // where the cone's slope meets the edge's, or where the edge leaves
        // the end's reach; along the rim, where the value stands level, u
        // points the way the rest climbs fastest.
        around(-kAll, kAll, m.ax, m.ay);
        around(-kAll, kAll, m.bx, m.by);
        for (const auto& [x, y] : {std::pair{m.ax, m.ay}, std::pair{m.bx, m.by}}) {
            const double wx = p[0] - x, wy = p[1] - y;
            const double B = wx * ex + wy * ey;
            const double under = B * B - A * (wx * wx + wy * wy - reach * reach);
            if (under >= 0.0)
                for (const double root : {(-B - std::sqrt(under)) / A, (-B + std::sqrt(under)) / A})
                    read(root);
        }
        const double det = ex * m.ty - ey * m.tx;
        if (det != 0.0) {
            // s = (r x ty - r y tx) / det and t = (ey rx - ex ry) / det for
            // r = u - w, so the rest climbs along u by dz grad s - rise grad t;
            // a point off the move is no candidate.
            const double wx = p[0] - m.ax, wy = p[1] - m.ay;
            const double gx = (dz * m.ty - m.rise * ey) / det, gy = (-dz * m.tx + m.rise * ex) / det;
            const double g = Length(gx, gy);
            const double ux = g > 0.0 ? reach * gx / g : 0.0, uy = g > 0.0 ? reach * gy / g : 0.0;
            for (const auto& [rx, ry] : {std::pair{-wx, -wy}, std::pair{ux - wx, uy - wy}}) {
                const double t = (ey * rx - ex * ry) / det;
                if (t >= 0.0 && t <= m.length)
                    read((rx * m.ty - ry * m.tx) / det);
            }
        }
        return best;
    }
    if (m.rise > 0.0) {
        // Climbing, a sphere asks its most over the edge (at s along it)
        // and the move (at t along it) at an end of either, or where the
        // height's and the climb's slopes meet the sphere's. The lift
        // already takes the best t for each point and the move's ends are
        // points; in between, with g the sphere's slope at the offset
        // u = w + s e - t d (d the move's direction), g.e = -dz, g.d = -rise
        // and u = -g radius / sqrt(1 + g.g).
        around(-kAll, kAll, m.ax, m.ay);
        around(-kAll, kAll, m.bx, m.by);
        const double det = ex * m.ty - ey * m.tx;
        if (det != 0.0) {
            const double gx = (-dz * m.ty + m.rise * ey) / det, gy = (-m.rise * ex + dz * m.tx) / det;
            const double scale = -c.radius / std::sqrt(1.0 + gx * gx + gy * gy);
            const double rx = gx * scale - (p[0] - m.ax), ry = gy * scale - (p[1] - m.ay);
            read((rx * m.ty - ry * m.tx) / det);
        }
        return best;
    }
    // Along the move the distance is from its line; before its start and
    // past its end, from those.
    const double wx = p[0] - m.ax, wy = p[1] - m.ay;
    const double along = wx * m.tx + wy * m.ty, alongRate = ex * m.tx + ey * m.ty;
    const double across = wx * -m.ty + wy * m.tx, acrossRate = ex * -m.ty + ey * m.tx;
    auto beside = [&](double from, double to) {
        if (acrossRate != 0.0)
            part(from, to, acrossRate * acrossRate, -across / acrossRate, 0.0);
        else
            part(from, to, 0.0, 0.0, 0.0);
    };
    if (alongRate == 0.0) {
        if (along < 0.0)
            around(-kAll, kAll, m.ax, m.ay);
        else if (along > m.length)
            around(-kAll, kAll, m.bx, m.by);
        else
            beside(-kAll, kAll);
        return best;
    }
    const double atStart = -along / alongRate, atEnd = (m.length - along) / alongRate;
    const double first = std::min(atStart, atEnd), last = std::max(atStart, atEnd);
    beside(first, last);
    around(alongRate > 0.0 ? -kAll : last, alongRate > 0.0 ? first : kAll, m.ax, m.ay);
    around(alongRate > 0.0 ? last : -kAll, alongRate > 0.0 ? kAll : first, m.bx, m.by);
    return best;
}

double ExactToolCentre::Contact(double slope) const
{
    // The flutes' rise grows with the distance from the axis.
    if (!(-flutes.Slope(radius * (1.0 - 1e-12)) >= slope))
        return radius;
    // On a sphere the rise m / sqrt(R^2 - m^2) at a middle p R past or
    // short of the contact parts from the slope by at least p of itself,
    // while its rounding is a few parts in 1e16 of it, R^2 / (R^2 - m^2)
    // times more near the rim: a middle a ten-thousandth of R inside the
    // rim and a billionth of R clear of the contact solved outright goes
    // the way the rise would show. The same halving, without a square root
    // and a division wherever the answer is not in doubt.
    const CutterFlutes::Closed& c = flutes.ClosedForm();
    const bool ball = c.kind == CutterFlutes::Closed::Ball;
    const double solved = ball ? SphereContact(c.radius, slope) : 0.0;
    const double clear = 1e-9 * c.radius, rim = c.radius * (1.0 - 1e-4);
    double inside = 0.0, outside = radius;
    for (int i = 0; i < 60 && outside - inside > 1e-12; ++i) {
        const double middle = (inside + outside) / 2.0;
        const bool past = ball && middle < rim && std::fabs(middle - solved) > clear ? middle > solved
                                                                                     : -flutes.Slope(middle) >= slope;
        (past ? outside : inside) = middle;
    }
    return outside;
}

double ExactToolCentre::FaceContact(std::size_t index, double slope) const
{
    // Worked out once, by whichever thread meets the face first: any would
    // find the same.
    std::atomic_ref<double> known(contacts[index]);
    double contact = known.load(std::memory_order_relaxed);
    if (std::isnan(contact)) {
        contact = Contact(slope);
        known.store(contact, std::memory_order_relaxed);
    }
    return contact;
}

inline double ExactToolCentre::CeilingContact(std::size_t index, double slope) const
{
    // At the best of slope d + value(d), or past it, the higher end of the
    // tangent stands no lower than the best, whatever the rounding of the
    // flutes' slope there. A sphere's and a cone's best is solved
    // outright: most faces a ceiling is asked of are never read further,
    // and the search would cost them more than the ceiling saves.
    const CutterFlutes::Closed& c = flutes.ClosedForm();
    if (c.kind == CutterFlutes::Closed::Ball)
        return SphereContact(c.radius, slope);
    if (c.kind == CutterFlutes::Closed::Cone)
        return c.cot >= slope ? 0.0 : radius;
    return FaceContact(index, slope);
}

double ExactToolCentre::PlaneCeiling(std::uint32_t index, const Move& m, double near) const
{
    const Triangle& t = triangles[index];
    const Box& b = boxes[index];
    const double gx = b.gx, gy = b.gy, slope = b.slope;
    if (!(slope < std::numeric_limits<double>::infinity()))
        return slope;
    auto height = [&](double x, double y) { return PlaneHeight(t, gx, gy, x, y); };
    // A point d from the move rises above the plane over its nearest point
    // of the move by no more than slope d, and that over the highest of
    // the move's ends less the climb up to there: what it asks is no more
    // than that with slope d + value(d), concave in d from the box's
    // distance out to the radius.
    const double over = std::max(height(m.ax, m.ay), height(m.bx, m.by) - m.rise * m.length);
    const double lo = std::min(near, radius);
    const double contact = CeilingContact(index, slope);
    if (lo < radius && contact < radius) {
        // Under the tangent where the flutes rise as steeply as the face,
        // or at the box's distance where that lies nearer; past the radius
        // the flutes stand level over the hair the reach adds.
        const double d = std::max(contact, lo);
        const double rate = slope + flutes.Slope(d);
        return over + slope * d + flutes.Value(d) + std::max(rate * (lo - d), rate * (radius - d)) +
               slope * (reach - radius);
    }
    // Flutes that never rise as steeply as the face: no higher than the
    // rise out to the reach with their value at the box's distance.
    return over + slope * reach + flutes.Value(lo);
}

double ExactToolCentre::FaceNeed(const Triangle& t, const Move& m) const
{
    const std::size_t index = static_cast<std::size_t>(&t - triangles.data());
    const Box& b = boxes[index];
    const double gx = b.gx, gy = b.gy, slope = b.slope;
    if (!(slope < std::numeric_limits<double>::infinity()))
        return kNone; // vertical or degenerate: its edges decide
    auto height = [&](double x, double y) { return PlaneHeight(t, gx, gy, x, y); };
    if (slope == 0.0) {
        // On the move itself, where it lies over the face; a move that
        // only crosses the face meets an edge there.
        double best = kNone;
        for (const auto& [x, y, climb] : {std::tuple{m.ax, m.ay, 0.0}, std::tuple{m.bx, m.by, m.rise * m.length}})
            if (Inside(t, x, y))
                best = std::max(best, height(x, y) + flutes.Value(0.0) - climb);
        return best;
    }
    // The face's way up leads from the move's end that way; over a face the
    // most asked less the climb changes linearly along the move, so the
    // best lies at an end or on an edge.
    const bool fromEnd = (m.bx - m.ax) * gx + (m.by - m.ay) * gy > m.rise * m.length;
    const double cx = fromEnd ? m.bx : m.ax, cy = fromEnd ? m.by : m.ay;
    const double climb = fromEnd ? m.rise * m.length : 0.0;
    double best = kNone;
    const double contact = FaceContact(index, slope);
    for (const double rho : {contact, radius}) {
        const double px = cx + rho * gx / slope, py = cy + rho * gy / slope;
        if (Inside(t, px, py))
            best = std::max(best, height(px, py) + flutes.Value(rho) - climb);
    }
    return best;
}

namespace {

// Whether the shadow across the way of a triangle in a move's frame (along
// it, across it, up), wholly below the line the centre moves on, stays
// farther than `far` from that line: then no point of the triangle comes
// that near the centre anywhere along it. Below the line, the shadow
// cannot surround it: its edges come nearest.
bool ShadowApart(const ExactToolCentre::Triangle& local, double far)
{
    for (int k = 0; k < 3; ++k) {
        const double* q = local.p[k];
        const double* o = local.p[(k + 1) % 3];
        const double ey = o[1] - q[1], ez = o[2] - q[2];
        const double e2 = ey * ey + ez * ez;
        const double s = e2 > 0.0 ? std::clamp(-(q[1] * ey + q[2] * ez) / e2, 0.0, 1.0) : 0.0;
        const double py = q[1] + s * ey, pz = q[2] + s * ez;
        if (!(py * py + pz * pz > far * far))
            return false;
    }
    return true;
}

// Where a ball's flutes moving level from (ax, ay) along the unit (ux, uy)
// first meet the triangle, the centre at height centre: a triangle point
// asks more than the tip's height where it lies within the radius of the
// upright half-line over the centre, so the first contact is the first
// entry of the centre into the triangle's vertices, edges (the parts below
// the centre as a sphere meets them, above it as a circle does) or face
// widened by the radius. Infinite where the move meets none. Rounding
// aside it is exact: a triangle met well beyond it is not read at all. As
// for the heights, a point above the centre that the rim touches within
// reach counts.
double BallContact(const ExactToolCentre::Triangle& triangle, double ax, double ay, double ux, double uy,
                   double centre, double radius, double reach)
{
    // Along the move, across it, height over the centre: the centre
    // moves from the origin along the first axis.
    ExactToolCentre::Triangle local;
    for (int k = 0; k < 3; ++k) {
        const double dx = triangle.p[k][0] - ax, dy = triangle.p[k][1] - ay;
        local.p[k][0] = dx * ux + dy * uy;
        local.p[k][1] = dy * ux - dx * uy;
        local.p[k][2] = triangle.p[k][2] - centre;
    }
    // A triangle wholly below the centre is met by the sphere alone: not
    // at all where its shadow across the way stays out of the radius, by
    // more than the rounding of the solves below.
    if (local.p[0][2] < 0.0 && local.p[1][2] < 0.0 && local.p[2][2] < 0.0 &&
        ShadowApart(local, radius + kMissSlack))
        return std::numeric_limits<double>::infinity();
    const double r2 = radius * radius;
    double first = std::numeric_limits<double>::infinity();
    // The centre is within reach of the part from `in` to `out` along the
    // move: it counts from where it lies ahead.
    auto consider = [&first](double in, double out) {
        if (in <= out && out >= 0.0)
            first = std::min(first, std::max(in, 0.0));
    };
    auto point = [&](const double* q) {
        const double w2 = q[2] > 0.0 ? reach * reach - q[1] * q[1] : r2 - q[2] * q[2] - q[1] * q[1];
        if (w2 > 0.0 || (w2 == 0.0 && q[2] > 0.0)) {
            const double w = std::sqrt(w2);
            consider(q[0] - w, q[0] + w);
        }
    };
    // Where a part of an edge runs (nearly) along the move, no nearer it
    // than lateral: the centre comes within reach from where it passes the
    // part's first end, as soon as may be.
    auto alongside = [&](const double* q, const double* e, double s0, double s1, bool within) {
        if (within)
            consider(std::min(q[0] + s0 * e[0], q[0] + s1 * e[0]), std::max(q[0] + s0 * e[0], q[0] + s1 * e[0]));
    };
    // Where the part of the segment from q + s0 e to q + s1 e (all above
    // the centre) comes within the radius across: its interior, its ends
    // are points.
    auto above = [&](const double* q, const double* e, double s0, double s1) {
        const double e2 = e[0] * e[0] + e[1] * e[1];
        if (e2 == 0.0)
            return;
        if (std::fabs(e[1]) <= 1e-9 * std::sqrt(e2)) {
            alongside(q, e, s0, s1, std::min(std::fabs(q[1] + s0 * e[1]), std::fabs(q[1] + s1 * e[1])) <= reach);
            return;
        }
        // The cross product of e with the centre less q is linear in t.
        const double span = reach * std::sqrt(e2);
        const double t1 = (q[0] * e[1] - q[1] * e[0] - span) / e[1];
        const double t2 = (q[0] * e[1] - q[1] * e[0] + span) / e[1];
        double in = std::min(t1, t2), out = std::max(t1, t2);
        // The foot along the segment, (t - q0) e0 - q1 e1 over e2, within it.
        if (e[0] != 0.0) {
            const double f0 = (s0 * e2 + q[1] * e[1]) / e[0] + q[0];
            const double f1 = (s1 * e2 + q[1] * e[1]) / e[0] + q[0];
            in = std::max(in, std::min(f0, f1));
            out = std::min(out, std::max(f0, f1));
        } else {
            const double foot = -q[1] * e[1] / e2;
            if (foot < s0 || foot > s1)
                return;
        }
        consider(in, out);
    };
    // The same for a part below the centre, which the sphere meets.
    auto below = [&](const double* q, const double* e, double s0, double s1) {
        const double e2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        if (e2 == 0.0)
            return;
        // The centre less q is (t - q0, -q1, -q2); its square less the
        // square of its part along e, quadratic in t.
        const double k = -q[0] * e[0] - q[1] * e[1] - q[2] * e[2];
        const double A = 1.0 - e[0] * e[0] / e2;
        const double B = -2.0 * q[0] - 2.0 * e[0] * k / e2;
        const double C = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] - k * k / e2 - r2;
        if (!(A > 1e-12)) {
            // Across the move the part comes nearest at one point.
            const double c2 = e[1] * e[1] + e[2] * e[2];
            const double s = c2 > 0.0 ? std::clamp(-(q[1] * e[1] + q[2] * e[2]) / c2, s0, s1) : s0;
            const double across = q[1] + s * e[1], up = q[2] + s * e[2];
            alongside(q, e, s0, s1, across * across + up * up < r2);
            return;
        }
        const double d = B * B - 4.0 * A * C;
        if (d < 0.0)
            return;
        const double root = std::sqrt(d);
        double in = (-B - root) / (2.0 * A), out = (-B + root) / (2.0 * A);
        // The foot (e0 t + k) / e2 within the part.
        if (e[0] != 0.0) {
            const double f0 = (s0 * e2 - k) / e[0], f1 = (s1 * e2 - k) / e[0];
            in = std::max(in, std::min(f0, f1));
            out = std::min(out, std::max(f0, f1));
        } else if (k / e2 < s0 || k / e2 > s1) {
            return;
        }
        consider(in, out);
    };
    // Whether the edge from q to o stands wholly to one side of the way,
    // farther across than within. Such an edge, or one wholly farther under
    // the centre than the radius, is not met; the slack keeps the solves'
    // rounding aside.
    auto apart = [](const double* q, const double* o, double within) {
        return std::min(q[1], o[1]) > within + kSolvedSlack || std::max(q[1], o[1]) < -(within + kSolvedSlack);
    };
    for (int k = 0; k < 3; ++k) {
        const double* q = local.p[k];
        const double* o = local.p[(k + 1) % 3];
        const double e[3] = {o[0] - q[0], o[1] - q[1], o[2] - q[2]};
        point(q);
        // Split where the edge crosses the centre's height; the face's part
        // above it is met first on these edges' parts.
        if ((q[2] > 0.0) != (o[2] > 0.0)) {
            const double split = -q[2] / e[2];
            const double c[3] = {q[0] + split * e[0], q[1] + split * e[1], 0.0};
            point(c);
            above(q, e, q[2] > 0.0 ? 0.0 : split, q[2] > 0.0 ? split : 1.0);
            below(q, e, q[2] > 0.0 ? split : 0.0, q[2] > 0.0 ? 1.0 : split);
        } else if (q[2] > 0.0) {
            if (!apart(q, o, reach))
                above(q, e, 0.0, 1.0);
        } else if (std::max(q[2], o[2]) >= -(radius + kSolvedSlack) && !apart(q, o, radius)) {
            below(q, e, 0.0, 1.0);
        }
    }
    // The face, where the sphere coming towards it touches it within its
    // edges.
    const double* o = local.p[0];
    const double u[3] = {local.p[1][0] - o[0], local.p[1][1] - o[1], local.p[1][2] - o[2]};
    const double v[3] = {local.p[2][0] - o[0], local.p[2][1] - o[1], local.p[2][2] - o[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (std::fabs(n[2]) > 1e-12 * length) {
        const double sign = n[2] > 0.0 ? 1.0 / length : -1.0 / length;
        for (double& c : n)
            c *= sign;
        // The centre's height over the face's plane is n0 t - n.o. At the
        // start the face may already be within the radius below the centre,
        // or stand above it over the start.
        const double over = -(n[0] * o[0] + n[1] * o[1] + n[2] * o[2]);
        if ((over < 0.0 && Inside(local, 0.0, 0.0)) ||
            (over >= 0.0 && over < radius && Inside(local, -over * n[0], -over * n[1])))
            consider(0.0, 0.0);
        if (n[0] < 0.0) {
            const double t = (radius - over) / n[0];
            if (Inside(local, t - radius * n[0], -radius * n[1]))
                consider(t, t);
        }
    }
    return first;
}

} // namespace

double ExactToolCentre::FirstContact(double ax, double ay, double bx, double by, double height, double tolerance,
                                     Scratch& s) const
{
    const double length = Length(bx - ax, by - ay);
    if (!(length > 0.0))
        return 0.0;
    if (triangles.empty())
        return length;
    const double ux = (bx - ax) / length, uy = (by - ay) / length;
    // The move from the start to `to` along the way.
    auto part = [&](double to) {
        Move m{ax, ay, ax + to * ux, ay + to * uy};
        m.tx = ux;
        m.ty = uy;
        m.length = to;
        return m;
    };
    const CutterFlutes::Closed& closed = flutes.ClosedForm();
    // The triangles that can ask more anywhere along the move, nearest the
    // start first: the first to block leaves little of the move to the
    // others, and those beyond the rest's reach are not read.
    s.ranked.clear();
    EachNear(std::min(ax, bx), std::max(ax, bx), std::min(ay, by), std::max(ay, by), height, [&](std::uint32_t t) {
        const Box& b = boxes[t];
        const double dx = std::max({b.x0 - ax, ax - b.x1, 0.0});
        const double dy = std::max({b.y0 - ay, ay - b.y1, 0.0});
        const double near = std::sqrt(dx * dx + dy * dy);
        if (near <= length + reach)
            s.ranked.emplace_back(near, t);
    });
    // Where the tolerance spans the move, any triangle that blocks
    // answers, and all are read where none does: no order is needed.
    if (tolerance < length)
        std::sort(s.ranked.begin(), s.ranked.end());
    double free = length;
    // The free part's box, worked out again only where it shrinks.
    double fx0, fx1, fy0, fy1;
    auto freeBox = [&] {
        const double ex = ax + free * ux, ey = ay + free * uy;
        fx0 = std::min(ax, ex);
        fx1 = std::max(ax, ex);
        fy0 = std::min(ay, ey);
        fy1 = std::max(ay, ey);
    };
    freeBox();
    const bool ball = closed.kind == CutterFlutes::Closed::Ball;
    const double centre = height - closed.skin + closed.radius;
    // How far from a plane a ball's centre must stay for the plane not to
    // come within its sphere or its rim: a little more, so that the
    // contact the solve would find, rounding and all, lies beyond the free
    // part by more than its slack.
    const double farFromPlane = std::max(closed.radius, reach) + kMissSlack;
    for (const auto& [near, t] : s.ranked) {
        if (near > free + reach)
            break;
        // No more than its highest vertex with the flutes' value at its
        // box's nearest point to the free part's box.
        const Box& b = boxes[t];
        const double dx = std::max({b.x0 - fx1, fx0 - b.x1, 0.0});
        const double dy = std::max({b.y0 - fy1, fy0 - b.y1, 0.0});
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d > reach || !(b.top + flutes.Value(std::min(d, radius)) > height))
            continue;
        const Triangle& triangle = triangles[t];
        // Whether a ball's centre stays farther from the triangle's plane,
        // on its upper side, than the sphere and the rim above it reach, all
        // along the way up to `to`: then it meets the triangle only beyond
        // there. The triangle lies under the plane raised by its vertices'
        // rounding off it, and the centre's height over that plane is
        // linear along the way, so both ends settle it.
        const bool planar = ball && b.slope < std::numeric_limits<double>::infinity();
        double raised = 0.0;
        auto plane = [&](double x, double y) { return PlaneHeight(triangle, b.gx, b.gy, x, y); };
        auto overPlane = [&](double to) {
            const double start = centre - raised - plane(ax, ay);
            const double end = centre - raised - plane(ax + to * ux, ay + to * uy);
            const double square = farFromPlane * farFromPlane * (1.0 + b.slope * b.slope);
            return start > 0.0 && end > 0.0 && start * start > square && end * end > square;
        };
        if (planar) {
            raised = std::max({0.0, triangle.p[1][2] - plane(triangle.p[1][0], triangle.p[1][1]),
                               triangle.p[2][2] - plane(triangle.p[2][0], triangle.p[2][1])});
            if (overPlane(free))
                continue;
        }
        // A ball's contact is solved: a triangle it meets well beyond the
        // free part is not read, and one it meets is asked just past the
        // contact and half the tolerance short of it, which mostly leaves
        // no halving. Half, not less: the moves between places that near a
        // wall clear it more often, and fewer are taken back.
        const double guess = ball ? BallContact(triangle, ax, ay, ux, uy, centre, closed.radius, reach) : 0.0;
        if (ball && !(guess < free + kSolvedSlack))
            continue;
        // Short of where the way enters its box widened by the reach, it
        // cannot block.
        double lo = 0.0;
        for (const auto& [from, rate, low, high] : {std::array{ax, ux, b.x0 - reach, b.x1 + reach},
                                                   std::array{ay, uy, b.y0 - reach, b.y1 + reach}})
            if (rate != 0.0)
                lo = std::max(lo, ((rate > 0.0 ? low : high) - from) / rate);
        lo = std::min(lo, free);
        double hi = free;
        bool blocks = false;
        if (const double past = guess + 0.25 * tolerance; ball && past > lo && past < hi) {
            blocks = Blocks(triangle, part(past), height);
            (blocks ? hi : lo) = past;
        }
        if (!blocks && !Blocks(triangle, part(free), height))
            continue;
        // Within tolerance of the start anyway: the caller only asks
        // whether the move clears.
        if (tolerance >= free)
            return 0.0;
        if (const double before = guess - 0.5 * tolerance; ball && before > lo && before < hi)
            (!(planar && overPlane(before)) && Blocks(triangle, part(before), height) ? hi : lo) = before;
        for (int n = 0; n < 64 && hi - lo > tolerance; ++n) {
            const double middle = 0.5 * (lo + hi);
            (Blocks(triangle, part(middle), height) ? hi : lo) = middle;
        }
        free = lo;
        if (free == 0.0)
            break;
        freeBox();
    }
    return free;
}

bool ExactToolCentre::Blocks(const Triangle& t, const Move& m, double height) const
{
    // The cheap vertices, their planes and the face first: where they
    // decide, the edges' searches are not run.
    VertexNeed needs[3];
    for (int i = 0; i < 3; ++i) {
        needs[i] = Need(m, t.p[i]);
        if (needs[i].need > height)
            return true;
    }
    const Planes planes = level ? Planes() : Planes(t, needs);
    if (planes.any && planes.Under(height))
        return false;
    if (FaceNeed(t, m) > height)
        return true;
    for (int e = 0; e < 3; ++e)
        if (!(planes.any && planes.EdgeUnder(e, (e + 1) % 3, height)) &&
            EdgeNeed(t.p[e], t.p[(e + 1) % 3], needs[e].need, m, height, height) > height)
            return true;
    return false;
}

} // namespace kx
