#include "calc/AxisWallCorners.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "calc/AngleRangeTable.h"
#include "calc/CalculationDriver.h"
#include "calc/CutterZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "common/ParallelBlocks.h"
#include "common/ProgressObserver.h"
#include "geometry/Arrays.h"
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
// The angle bands of the facet lists, in hundredths of a degree: a turn
// in 72 bands and one more for a whole turn itself, which the table keeps
// apart from 0.
constexpr std::uint16_t kTurnBand = 500;
constexpr std::uint16_t kHalfTurn = 18000;
constexpr std::uint16_t kFullTurn = 36000;
constexpr std::size_t kTurnBands = kFullTurn / kTurnBand + 1;
// The angle bands of the top lists, in degrees, and how much wider than
// worked out a facet's angles there are taken: the turn rounds by far
// less.
constexpr double kTopBand = 2.0;
constexpr std::size_t kTopBands = 180;
constexpr double kTopMargin = 0.01;
// How far what a facet's box allows may fall short of a height read on
// it: the exact heights round in their last places, most where a ball
// stands vertical at its rim, by far less.
constexpr double kBoundSlack = 1e-4;
// How far along X a point of the part may stand from where the tilt puts
// it, read by the readings: their tilt and turn round by far less.
constexpr double kAlongSlack = 1e-6;
// How far beyond the far limit line a movement still counts as on it, as
// the limits' clipping counts it.
constexpr double kLimitTolerance = 1e-4;
// Moves judged per block: enough to outweigh taking a block, few enough
// that a slow stretch of the path spreads over the threads.
constexpr std::int64_t kMoveBlock = 64;
// A turn read at every half degree can take a while: asked this often, a
// cancel or a pause is seen at once.
constexpr std::int64_t kAskEvery = 16;

// The angle band of an angle in hundredths.
std::size_t TurnBand(std::uint16_t hundredths)
{
    return hundredths / kTurnBand;
}

// Whether a table's range low..high can hold an angle of the band or the
// opposite of one.
bool RangeMeetsBand(std::uint16_t low, std::uint16_t high, std::size_t band)
{
    // A range whose low is at or above its high reaches every angle.
    if (low >= high)
        return true;
    const auto first = static_cast<std::uint32_t>(band * kTurnBand);
    const std::uint32_t last = std::min<std::uint32_t>(first + kTurnBand - 1, kFullTurn);
    // No band but the last crosses a half turn, and the last is a whole
    // turn alone: the opposites stand together too.
    const std::uint32_t opposite = (first + kHalfTurn) % kFullTurn;
    auto meets = [&](std::uint32_t from, std::uint32_t to) { return low <= to && from <= high; };
    return meets(first, last) || meets(opposite, opposite + (last - first));
}

// The top lists' angle band of an angle in degrees.
std::size_t TopBand(double angle)
{
    double wrapped = std::fmod(angle, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return std::min(kTopBands - 1, static_cast<std::size_t>(wrapped / kTopBand));
}

// The distance of the point (y, z) from the segment from (ay, az) to
// (by, bz).
double SegmentDistance(double y, double z, double ay, double az, double by, double bz)
{
    const double ey = by - ay, ez = bz - az, length = ey * ey + ez * ez;
    const double t = length > 0.0 ? std::clamp(((y - ay) * ey + (z - az) * ez) / length, 0.0, 1.0) : 0.0;
    return std::hypot(y - ay - t * ey, z - az - t * ez);
}

} // namespace

struct AxisWallCorners::Reader {
    explicit Reader(const CutterFlutes& flutes) : heights(flutes, {}) {}
    // The facets already looked at by this reading.
    std::vector<std::uint32_t> stamp;
    std::uint32_t query = 0;
    ExactToolCentre::TriangleList near;
    // The exact heights over the facets gathered, built anew for each
    // reading the boxes cannot settle in the room of the last.
    ExactToolCentre heights;
    ExactToolCentre::Scratch scratch;
    // The turn of the reading's angle; a matrix made afresh would take
    // memory for each.
    TransformationMatrix turn;
};

AxisWallCorners::AxisWallCorners(const CutterFlutes& cutterFlutes, std::vector<ExactToolCentre::Triangle> parts,
                                 Angles angleTable, Tilt tilt)
    : flutes(cutterFlutes), reach(cutterFlutes.Radius()), facets(std::move(parts)), angles(angleTable),
      tilted(tilt.degrees != 0.0), tiltX(tilt.centreX), tiltZ(tilt.centreZ), farLimit(tilt.farLimit),
      limitSlope(tilt.limitSlope)
{
    if (angles.ranges == nullptr || angles.ranges->GetCount() != static_cast<std::int64_t>(facets.size()))
        angles = Angles{};
    if (tilted) {
        tiltTurn.SetRotation(0.0, -tilt.degrees, 0.0);
        Tilted(axisX, axisZ);
        axisAlongX = 1.0;
        tiltTurn.TransformXZ(axisAlongX, axisAlongZ);
    }
    double low = std::numeric_limits<double>::max(), high = kLowest;
    extents.reserve(facets.size());
    for (const ExactToolCentre::Triangle& t : facets) {
        Extent e{std::min({t.p[0][0], t.p[1][0], t.p[2][0]}), std::max({t.p[0][0], t.p[1][0], t.p[2][0]}), 0.0};
        if (!tilted) {
            for (const auto& v : t.p)
                e.highest = std::max(e.highest, std::hypot(v[1], v[2]));
        } else {
            // A turn puts a point anywhere from its distance below the
            // axis to as far above it, and the tilt moves it along X and
            // up in proportion: the ends of that span bound it.
            e = Extent{std::numeric_limits<double>::max(), kLowest, kLowest};
            for (const auto& v : t.p) {
                const double distance = std::hypot(v[1], v[2]);
                for (const double z : {-distance, distance}) {
                    double x = v[0], height = z;
                    Tilted(x, height);
                    e.x0 = std::min(e.x0, x);
                    e.x1 = std::max(e.x1, x);
                    e.highest = std::max(e.highest, height);
                }
            }
        }
        extents.push_back(e);
        low = std::min(low, e.x0);
        high = std::max(high, e.x1);
    }
    if (facets.empty())
        return;
    bandStart = low;
    bandWidth = std::max(reach / 2.0, 0.5);
    bands = static_cast<std::size_t>((high - low) / bandWidth) + 1;
    if (angles.ranges != nullptr)
        Fill(ranged, kTurnBands, [&](std::size_t k, auto&& visit) {
            const std::uint16_t from = angles.ranges->GetLow(static_cast<std::int64_t>(k));
            const std::uint16_t to = angles.ranges->GetHigh(static_cast<std::int64_t>(k));
            for (std::size_t t = 0; t < kTurnBands; ++t)
                if (RangeMeetsBand(from, to, t))
                    visit(t, extents[k].x0, extents[k].x1);
        });
    else
        Fill(ranged, 1, [&](std::size_t k, auto&& visit) { visit(0, extents[k].x0, extents[k].x1); });
    Fill(above, kTopBands, [&](std::size_t k, auto&& visit) { TopBands(k, visit); });
}

template <class Bands>
void AxisWallCorners::Fill(Lists& out, std::size_t turnBands, Bands&& bandsOf)
{
    // Each facet in the lists of every band it meets, counted first and
    // then placed, in the facets' order.
    out.turnBands = turnBands;
    out.start.assign(bands * turnBands + 1, 0);
    auto eachList = [&](std::size_t k, auto&& visit) {
        if (angles.inPlay != nullptr && !angles.inPlay->Get(static_cast<std::int64_t>(k)))
            return;
        bandsOf(k, [&](std::size_t t, double x0, double x1) {
            const auto first = static_cast<std::size_t>((x0 - bandStart) / bandWidth);
            const auto last = std::min(bands - 1, static_cast<std::size_t>((x1 - bandStart) / bandWidth));
            for (std::size_t b = first; b <= last; ++b)
                visit(b * turnBands + t);
        });
    };
    for (std::size_t k = 0; k < facets.size(); ++k)
        eachList(k, [&](std::size_t list) { ++out.start[list + 1]; });
    for (std::size_t n = 1; n < out.start.size(); ++n)
        out.start[n] += out.start[n - 1];
    out.entries.resize(out.start.back());
    std::vector<std::uint32_t> next(out.start.begin(), out.start.end() - 1);
    for (std::size_t k = 0; k < facets.size(); ++k)
        eachList(k, [&](std::size_t list) { out.entries[next[list]++] = static_cast<std::uint32_t>(k); });
}

template <class Visit>
void AxisWallCorners::TopBands(std::size_t k, Visit&& visit) const
{
    const auto& p = facets[k].p;
    // Seen along the axis the facet is a triangle (or a segment); turned by
    // a, its points at angle phi from +Y towards +Z stand at phi + a. One
    // within the radius of the axis can stand under the cutter at any angle.
    const double side = reach * (1.0 + 1e-6) + 1e-6;
    auto cross = [&](int i, int j) { return p[i][1] * p[j][2] - p[i][2] * p[j][1]; };
    const double c0 = cross(0, 1), c1 = cross(1, 2), c2 = cross(2, 0);
    const bool around = (c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0);
    const double nearest =
        around ? 0.0
               : std::min({SegmentDistance(0, 0, p[0][1], p[0][2], p[1][1], p[1][2]),
                           SegmentDistance(0, 0, p[1][1], p[1][2], p[2][1], p[2][2]),
                           SegmentDistance(0, 0, p[2][1], p[2][2], p[0][1], p[0][2])});
    // Tilted, the turn moves the facet along X by its height: within a band
    // only as far as the band's angles put it.
    double distances[3] = {}, angles0[3] = {};
    if (tilted)
        for (int v = 0; v < 3; ++v) {
            distances[v] = std::hypot(p[v][1], p[v][2]);
            angles0[v] = std::atan2(p[v][2], p[v][1]) * kRadToDeg;
        }
    auto visitBand = [&](std::size_t t) {
        if (!tilted) {
            visit(t, extents[k].x0, extents[k].x1);
            return;
        }
        double x0 = std::numeric_limits<double>::max(), x1 = kLowest;
        for (int n = 0; n < 3; ++n) {
            const auto& v = p[n];
            const double distance = distances[n];
            const double at = angles0[n] + static_cast<double>(t) * kTopBand - kTopMargin;
            const double to = at + kTopBand + 2.0 * kTopMargin;
            double lowest = std::min(std::sin(at * kDegToRad), std::sin(to * kDegToRad));
            double highest = std::max(std::sin(at * kDegToRad), std::sin(to * kDegToRad));
            // Through the top or the bottom of the turn between the two.
            if (std::floor((to - 90.0) / 360.0) > std::floor((at - 90.0) / 360.0))
                highest = 1.0;
            if (std::floor((to - 270.0) / 360.0) > std::floor((at - 270.0) / 360.0))
                lowest = -1.0;
            for (const double z : {distance * lowest, distance * highest}) {
                double x = v[0], height = z;
                Tilted(x, height);
                x0 = std::min(x0, x), x1 = std::max(x1, x);
            }
        }
        // The turn and the tilt round in their last places.
        const double slack = 1e-6 * (1.0 + std::fabs(x0) + std::fabs(x1));
        visit(t, std::max(x0 - slack, extents[k].x0), std::min(x1 + slack, extents[k].x1));
    };
    if (!(nearest > side)) {
        for (std::size_t t = 0; t < kTopBands; ++t)
            visitBand(t);
        return;
    }
    // The origin outside it, its angles lie within half a turn of the first
    // vertex's; no point of it stands within the cutter's radius of the top
    // unless turned to within asin(radius / nearest) of it.
    const double first = std::atan2(p[0][2], p[0][1]) * kRadToDeg;
    double low = 0.0, high = 0.0;
    for (int v = 1; v < 3; ++v) {
        double d = std::atan2(p[v][2], p[v][1]) * kRadToDeg - first;
        if (d > 180.0)
            d -= 360.0;
        else if (d < -180.0)
            d += 360.0;
        low = std::min(low, d), high = std::max(high, d);
    }
    const double spread = std::asin(side / nearest) * kRadToDeg + kTopMargin;
    const double from = 90.0 - spread - (first + high), to = 90.0 + spread - (first + low);
    const auto firstBand = static_cast<long>(std::floor(from / kTopBand));
    const long lastBand = std::min(static_cast<long>(std::floor(to / kTopBand)),
                                   firstBand + static_cast<long>(kTopBands) - 1);
    for (long b = firstBand; b <= lastBand; ++b)
        visitBand(static_cast<std::size_t>(((b % static_cast<long>(kTopBands)) + static_cast<long>(kTopBands)) %
                                           static_cast<long>(kTopBands)));
}

AxisWallCorners::~AxisWallCorners() = default;

double AxisWallCorners::HighestUnderAxis(double x0, double x1) const
{
    if (!tilted)
        return 0.0;
    // The tilt keeps what stood under the level plane through the axis
    // under that plane tilted, which rises along X, the more steeply the
    // nearer the tilt comes to a quarter turn; read from the axis's own
    // place, so that so steep a rise costs nothing in rounding. At a
    // quarter turn it stands upright: what stood under the axis lies from
    // it on along X, at any height the part reaches there.
    const double beyond = std::max(x0, x1) - axisX + kAlongSlack;
    if (!(axisAlongX > 0.0))
        return beyond >= 0.0 ? std::numeric_limits<double>::max() : kLowest;
    return axisZ + beyond * (axisAlongZ / axisAlongX) + kBoundSlack;
}

double AxisWallCorners::Gather(double x0, double x1, double angle, double beyond, Reader& reader) const
{
    reader.near.clear();
    if (bands == 0)
        return kLowest;
    const double low = x0 - reach, high = x1 + reach;
    const double firstBand = std::floor((low - bandStart) / bandWidth);
    const double lastBand = std::floor((high - bandStart) / bandWidth);
    if (lastBand < 0.0 || firstBand >= static_cast<double>(bands))
        return kLowest;
    const auto first = static_cast<std::size_t>(std::max(firstBand, 0.0));
    const auto last = std::min(bands - 1, static_cast<std::size_t>(lastBand));
    if (++reader.query == 0) {
        std::fill(reader.stamp.begin(), reader.stamp.end(), 0);
        reader.query = 1;
    }
    const std::uint16_t at = AngleHundredths(angle, 360.0, 1.0);
    const auto opposite = static_cast<std::uint16_t>((at + kHalfTurn) % kFullTurn);
    // Where the tip stands no nearer the axis than the flutes' value on
    // their axis (tilted, over the highest the part under the axis stands
    // within reach), only facets above the axis can ask more than beyond.
    const bool fromAbove = beyond >= flutes.Value(0.0) + HighestUnderAxis(low, high);
    const Lists& lists = fromAbove ? above : ranged;
    const std::size_t turnBand = fromAbove ? TopBand(angle) : angles.ranges != nullptr ? TurnBand(at) : 0;
    TransformationMatrix& turn = reader.turn;
    turn.SetRotationX(angle);
    // A little wider than the exact heights reach: a facet they read is
    // never left out.
    const double side = reach * (1.0 + 1e-6) + 1e-6;
    double most = kLowest;
    for (std::size_t b = first; b <= last; ++b)
        for (const std::uint32_t* k = lists.entries.data() + lists.start[b * lists.turnBands + turnBand],
                                  *end = lists.entries.data() + lists.start[b * lists.turnBands + turnBand + 1];
             k != end; ++k) {
            // No point of a facet asks more of the tip than its own height.
            const Extent& e = extents[*k];
            if (reader.stamp[*k] == reader.query || e.highest <= beyond || e.x1 < low || e.x0 > high)
                continue;
            reader.stamp[*k] = reader.query;
            // Nor one too far along the axis for what it can ask at most
            // to reach beyond.
            if (e.highest + flutes.Value(std::min(std::max({e.x0 - x1, x0 - e.x1, 0.0}), reach)) + kBoundSlack <=
                beyond)
                continue;
            if (angles.ranges != nullptr && !angles.ranges->Overlaps(*k, at, opposite))
                continue;
            ExactToolCentre::Triangle t = facets[*k];
            for (auto& v : t.p) {
                Point3D p(v[0], v[1], v[2]);
                turn.Transform(p);
                if (tilted)
                    Tilted(p.x, p.z);
                v[0] = p.x, v[1] = p.y, v[2] = p.z;
            }
            // Turned beside the cutter, it cannot reach it.
            const double y0 = std::min({t.p[0][1], t.p[1][1], t.p[2][1]});
            const double y1 = std::max({t.p[0][1], t.p[1][1], t.p[2][1]});
            const double dy = std::max({y0, -y1, 0.0});
            if (dy > side)
                continue;
            const double dx = std::max({std::min({t.p[0][0], t.p[1][0], t.p[2][0]}) - x1,
                                        x0 - std::max({t.p[0][0], t.p[1][0], t.p[2][0]}), 0.0});
            const double top = std::max({t.p[0][2], t.p[1][2], t.p[2][2]});
            // Nor can one that asks no more than beyond.
            const double asks = top + flutes.Value(std::min(std::sqrt(dx * dx + dy * dy), reach));
            if (asks + kBoundSlack <= beyond)
                continue;
            most = std::max(most, asks);
            reader.near.push_back(t);
        }
    return most;
}

double AxisWallCorners::Need(double x, double angle, double beyond, double enough, Reader& reader) const
{
    const double most = Gather(x, x, angle, beyond, reader);
    if (reader.near.empty() || most + kBoundSlack <= enough)
        return most;
    reader.heights.Reset(reader.near);
    return reader.heights.At(x, 0.0, reader.scratch);
}

bool AxisWallCorners::Clears(const Place& a, const Place& b, double& level, Reader& reader) const
{
    level = kLowest;
    // Facets no farther from the axis than the lower end cannot reach a
    // move that stays above it, nor a corner above the higher end.
    const double beyond = std::min(a.radius, b.radius);
    if (a.angle == b.angle) {
        // Along the axis the part stands still: the move is exact.
        const double most = Gather(std::min(a.x, b.x), std::max(a.x, b.x), a.angle, beyond, reader);
        if (reader.near.empty() || most + kBoundSlack <= beyond + kWallTolerance)
            return true;
        reader.heights.Reset(reader.near);
        const ExactToolCentre& heights = reader.heights;
        if (heights.ClearsSloped(a.x, 0.0, a.radius + kWallTolerance, b.x, 0.0, b.radius + kWallTolerance,
                                 reader.scratch))
            return true;
        level = heights.Along(a.x, 0.0, b.x, 0.0, reader.scratch);
        return false;
    }
    // Round the axis the part turns under the cutter: read at every step,
    // exactly only where what the facets' boxes allow does not clear.
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(b.angle - a.angle) / kTurnStep,
                                                          std::fabs(b.x - a.x) / kAlongStep)));
    auto at = [&](int s, double& radius) {
        const double t = steps > 0 ? static_cast<double>(s) / steps : 0.0;
        radius = a.radius + t * (b.radius - a.radius);
        return Place{a.x + t * (b.x - a.x), a.angle + t * (b.angle - a.angle), radius};
    };
    bool clears = true;
    for (int s = 0; s <= steps && clears; ++s) {
        double radius;
        const Place p = at(s, radius);
        clears = Need(p.x, p.angle, beyond, radius + kWallTolerance, reader) <= radius + kWallTolerance;
    }
    if (clears)
        return true;
    // The corner stands over the most any reading asks.
    for (int s = 0; s <= steps; ++s) {
        double radius;
        const Place p = at(s, radius);
        level = std::max(level, Need(p.x, p.angle, beyond, std::numeric_limits<double>::lowest(), reader));
    }
    return false;
}

void AxisWallCorners::HoldToFarLimit(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b, CUTTERMOVEMENT* corners,
                                     int count, double originX, double startAngle, Reader& reader) const
{
    if (!(farLimit < std::numeric_limits<double>::infinity()))
        return;
    auto side = [&](const CUTTERMOVEMENT& m) { return m.x - originX + limitSlope * m.z; };
    // A move that already stands beyond the line, as a rapid the clipping
    // leaves there may, is left as it is.
    if (side(a) > farLimit + kLimitTolerance || side(b) > farLimit + kLimitTolerance)
        return;
    CUTTERMOVEMENT held[2];
    bool moved = false;
    for (int k = 0; k < count; ++k) {
        held[k] = corners[k];
        if (side(held[k]) > farLimit + kLimitTolerance) {
            held[k].x = originX + farLimit - limitSlope * held[k].z;
            moved = true;
        }
    }
    if (!moved)
        return;
    // The corners were judged standing over the ends: moved along X, the
    // way through them is judged again, and where it would cut the part
    // they stay over the ends.
    const CUTTERMOVEMENT* way[4] = {&a, &held[0], count > 1 ? &held[1] : &b, &b};
    for (int k = 1; k <= count + 1; ++k) {
        const CUTTERMOVEMENT& from = *way[k - 1];
        const CUTTERMOVEMENT& to = *way[k];
        if (from.x == to.x && from.y == to.y)
            continue;
        double level;
        if (!Clears({from.x - originX, from.y + startAngle, from.z}, {to.x - originX, to.y + startAngle, to.z}, level,
                    reader))
            return;
    }
    std::copy(held, held + count, corners);
}

std::int64_t AxisWallCorners::AddCorners(CCutterMovementAr& moves, double originX, double startAngle, int threads,
                                         WorkGate& gate, const Report& report)
{
    using Inserts = std::vector<std::pair<std::int64_t, CUTTERMOVEMENT>>;
    const std::int64_t count = moves.GetCount();
    threads = std::max(1, threads);
    // Each block of moves collects the corners of its own moves, and the
    // blocks' lists are joined in order: the same on any number of threads.
    std::vector<Inserts> found(static_cast<std::size_t>((count + kMoveBlock - 1) / kMoveBlock));
    std::vector<Reader> readers;
    readers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t)
        readers.emplace_back(flutes).stamp.assign(facets.size(), 0);
    std::atomic<bool> noMemory{false};
    std::atomic<std::int64_t> judged{0};
    const CCutterMovementAr& path = moves;
    ForEachBlockOnThreads(threads, count, kMoveBlock, [&](std::int64_t first, std::int64_t last, int thread) {
        Inserts& inserts = found[static_cast<std::size_t>(first / kMoveBlock)];
        Reader& reader = readers[static_cast<std::size_t>(thread)];
        try {
            for (std::int64_t j = std::max<std::int64_t>(first, 1); j < last; ++j) {
                if (j % kAskEvery == 0) {
                    // Thread 0 is the calculation's own, the only one that
                    // talks to the bar.
                    const std::int64_t done = judged.fetch_add(kAskEvery) + kAskEvery;
                    if (thread == 0)
                        report(std::min(done, count), count);
                    if (gate.Stopped())
                        return;
                }
                const CUTTERMOVEMENT& a = path[j - 1];
                const CUTTERMOVEMENT& b = path[j];
                // Straight towards the axis or away from it cuts nothing the
                // lower end does not.
                if (a.x == b.x && a.y == b.y)
                    continue;
                double level;
                if (Clears({a.x - originX, a.y + startAngle, a.z}, {b.x - originX, b.y + startAngle, b.z}, level,
                           reader))
                    continue;
                const double higher = std::max(a.z, b.z);
                CUTTERMOVEMENT corners[2];
                int cornerCount;
                if (level <= higher) {
                    // Rise before a move that climbs, descend after one that
                    // drops.
                    corners[0] = CornerAt(b.z >= a.z ? a : b, higher, b);
                    cornerCount = 1;
                } else {
                    // Something between stands above both ends: over it at
                    // its height.
                    corners[0] = CornerAt(a, level, b);
                    corners[1] = CornerAt(b, level, b);
                    cornerCount = 2;
                }
                HoldToFarLimit(a, b, corners, cornerCount, originX, startAngle, reader);
                for (int k = 0; k < cornerCount; ++k)
                    inserts.emplace_back(j, corners[k]);
            }
        } catch (const std::bad_alloc&) {
            noMemory.store(true);
            gate.Stop();
        }
    });
    if (noMemory.load())
        throw std::bad_alloc();
    if (gate.StopSeen())
        throw ToolpathCalculationException{kCalculationCancelled};
    Inserts inserts;
    std::size_t total = 0;
    for (const Inserts& block : found)
        total += block.size();
    inserts.reserve(total);
    for (const Inserts& block : found)
        inserts.insert(inserts.end(), block.begin(), block.end());
    moves.InsertEach(inserts);
    return static_cast<std::int64_t>(inserts.size());
}

} // namespace kx
