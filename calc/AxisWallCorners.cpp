#include "calc/AxisWallCorners.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/TransformationMatrix.h"

namespace kx {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();
// How finely a move round the axis is read, in degrees and along the axis
// in mm. Between two readings an edge at distance r from the axis rises
// above them by no more than about r (r + R) / R (s/2)^2 / 2 for a cutter
// of radius R and a step of s radians: a thousandth of a mm for r = 16,
// R = 3 and half a degree.
constexpr double kTurnStep = 0.5;
constexpr double kAlongStep = 0.1;

} // namespace

AxisWallCorners::AxisWallCorners(const CutterFlutes& cutterFlutes, std::vector<ExactToolCentre::Triangle> parts,
                                 Reaches reachesAt)
    : flutes(cutterFlutes), reach(cutterFlutes.Radius()), facets(std::move(parts)), reaches(std::move(reachesAt))
{
    double low = std::numeric_limits<double>::max(), high = kLowest;
    extents.reserve(facets.size());
    for (const ExactToolCentre::Triangle& t : facets) {
        Extent e{std::min({t.p[0][0], t.p[1][0], t.p[2][0]}), std::max({t.p[0][0], t.p[1][0], t.p[2][0]}), 0.0};
        for (const auto& v : t.p)
            e.farthest = std::max(e.farthest, std::hypot(v[1], v[2]));
        extents.push_back(e);
        low = std::min(low, e.x0);
        high = std::max(high, e.x1);
    }
    if (facets.empty())
        return;
    bandStart = low;
    bandWidth = std::max(reach, 1.0);
    bands.resize(static_cast<std::size_t>((high - low) / bandWidth) + 1);
    for (std::size_t k = 0; k < extents.size(); ++k) {
        const auto first = static_cast<std::size_t>((extents[k].x0 - low) / bandWidth);
        const auto last = std::min(bands.size() - 1, static_cast<std::size_t>((extents[k].x1 - low) / bandWidth));
        for (std::size_t b = first; b <= last; ++b)
            bands[b].push_back(static_cast<std::uint32_t>(k));
    }
    stamp.assign(facets.size(), 0);
}

bool AxisWallCorners::Build(double x0, double x1, double angle, double beyond)
{
    heights.reset();
    if (bands.empty())
        return false;
    x0 -= reach;
    x1 += reach;
    const double firstBand = std::floor((x0 - bandStart) / bandWidth);
    const double lastBand = std::floor((x1 - bandStart) / bandWidth);
    if (lastBand < 0.0 || firstBand >= static_cast<double>(bands.size()))
        return false;
    const auto first = static_cast<std::size_t>(std::max(firstBand, 0.0));
    const auto last = std::min(bands.size() - 1, static_cast<std::size_t>(lastBand));
    if (++query == 0) {
        std::fill(stamp.begin(), stamp.end(), 0);
        query = 1;
    }
    TransformationMatrix turn;
    turn.SetRotationX(angle);
    ExactToolCentre::TriangleList near;
    std::vector<std::uint32_t> chosen;
    for (std::size_t b = first; b <= last; ++b)
        for (const std::uint32_t k : bands[b]) {
            // No point of a facet asks more of the tip than its own distance
            // from the axis.
            const Extent& e = extents[k];
            if (stamp[k] == query || e.farthest <= beyond || e.x1 < x0 || e.x0 > x1)
                continue;
            stamp[k] = query;
            if (!reaches || reaches(k, angle))
                chosen.push_back(k);
        }
    if (chosen.empty())
        return false;
    near.resize(chosen.size());
    for (std::size_t n = 0; n < chosen.size(); ++n) {
        ExactToolCentre::Triangle& t = near[n];
        t = facets[chosen[n]];
        for (auto& v : t.p) {
            Point3D p(v[0], v[1], v[2]);
            turn.Transform(p);
            v[0] = p.x, v[1] = p.y, v[2] = p.z;
        }
    }
    heights = std::make_unique<ExactToolCentre>(flutes, std::move(near));
    return true;
}

double AxisWallCorners::At(double x, double angle, double beyond)
{
    return Build(x, x, angle, beyond) ? heights->At(x, 0.0, scratch) : kLowest;
}

bool AxisWallCorners::Clears(const Place& a, const Place& b, double& level)
{
    level = kLowest;
    // Facets no farther from the axis than the lower end cannot reach a
    // move that stays above it, nor a corner above the higher end.
    const double beyond = std::min(a.radius, b.radius);
    if (a.angle == b.angle) {
        // Along the axis the part stands still: the move is exact.
        if (!Build(std::min(a.x, b.x), std::max(a.x, b.x), a.angle, beyond))
            return true;
        if (heights->ClearsSloped(a.x, 0.0, a.radius + kWallTolerance, b.x, 0.0, b.radius + kWallTolerance, scratch))
            return true;
        level = heights->Along(a.x, 0.0, b.x, 0.0, scratch);
        return false;
    }
    // Round the axis the part turns under the cutter: read at every step.
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(b.angle - a.angle) / kTurnStep,
                                                          std::fabs(b.x - a.x) / kAlongStep)));
    bool clears = true;
    for (int s = 0; s <= steps; ++s) {
        const double t = steps > 0 ? static_cast<double>(s) / steps : 0.0;
        const double x = a.x + t * (b.x - a.x), radius = a.radius + t * (b.radius - a.radius);
        const double need = At(x, a.angle + t * (b.angle - a.angle), beyond);
        level = std::max(level, need);
        clears = clears && need <= radius + kWallTolerance;
    }
    return clears;
}

std::int64_t AxisWallCorners::AddCorners(CCutterMovementAr& moves, double originX, double startAngle,
                                         const GoOn& goOn)
{
    // A turn read at every half degree can take a while: asked this often,
    // a cancel or a pause is seen at once.
    constexpr std::int64_t kAskEvery = 16;
    std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>> inserts;
    const std::int64_t count = moves.GetCount();
    for (std::int64_t j = 1; j < count; ++j) {
        if (j % kAskEvery == 0 && !goOn(j, count))
            throw ToolpathCalculationException{kCalculationCancelled};
        const CUTTERMOVEMENT& a = moves[j - 1];
        const CUTTERMOVEMENT& b = moves[j];
        // Straight towards the axis or away from it cuts nothing the
        // lower end does not.
        if (a.x == b.x && a.y == b.y)
            continue;
        double level;
        if (Clears({a.x - originX, a.y + startAngle, a.z}, {b.x - originX, b.y + startAngle, b.z}, level))
            continue;
        const double higher = std::max(a.z, b.z);
        if (level <= higher) {
            // Rise before a move that climbs, descend after one that drops.
            inserts.emplace_back(j, CornerAt(b.z >= a.z ? a : b, higher, b));
        } else {
            // Something between stands above both ends: over it at its
            // height.
            inserts.emplace_back(j, CornerAt(a, level, b));
            inserts.emplace_back(j, CornerAt(b, level, b));
        }
    }
    moves.InsertEach(inserts);
    return static_cast<std::int64_t>(inserts.size());
}

} // namespace kx
