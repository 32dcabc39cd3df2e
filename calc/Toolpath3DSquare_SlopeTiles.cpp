// How little the facets' slopes vary under a ball's path: the wall
// corners' cheapest question of a step over gently curving ground.
//
// Let H be the ball's lowest tip height over the facets. Along a step it is
// the highest, over the points q within reach, of the sphere's heights at
// q; so it climbs at each point as steeply as one of the spheres that touch
// there, whose slope at q is that of the ground at q. Over an unbroken
// sheet the ground at a touching point slopes as a facet through q or
// between the facets that meet there (the sphere lies above them all near
// q). So H's slope along the step stays between the least and the most
// slope of those facets along it, and a function whose slope stays within
// [a, b] over a step of length d stands at most (b - a) d / 4 above the
// straight line between its ends.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "calc/Toolpath3DSquare_WallChecks.h"
#include "common/ContentHash.h"
#include "common/ParallelBlocks.h"

namespace kx::walls {

namespace {

// A vertex's name from its coordinates: facets that share a vertex hold the
// very same numbers for it.
std::uint64_t VertexKey(const double* p)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int k = 0; k < 3; ++k)
        h = MixBits(h ^ std::bit_cast<std::uint64_t>(p[k] + 0.0));
    return h;
}

// A name of the edge between two vertices, from their names in order;
// `salt` gives an independent second name.
std::uint64_t EdgeKey(std::uint64_t low, std::uint64_t high, std::uint64_t salt)
{
    return MixBits(MixBits(low ^ salt) + high);
}

// One facet's end of an edge: the edge named by its two vertices, and the
// side of the edge on which the facet lies, seen from above (0 where the
// edge has one vertex or the facet no area seen from above).
struct EdgeEnd {
    std::uint64_t low, high;
    int side;
};

// keys: the triangle's vertices' names.
EdgeEnd EndOf(const ExactToolCentre::Triangle& triangle, const std::uint64_t* keys, int edge)
{
    const auto& t = triangle.p;
    int a = edge, b = (edge + 1) % 3;
    const int w = (edge + 2) % 3;
    std::uint64_t ka = keys[a], kb = keys[b];
    if (kb < ka) {
        std::swap(a, b);
        std::swap(ka, kb);
    }
    const double cross = (t[b][0] - t[a][0]) * (t[w][1] - t[a][1]) - (t[b][1] - t[a][1]) * (t[w][0] - t[a][0]);
    return {ka, kb, ka == kb ? 0 : (cross > 0.0) - (cross < 0.0)};
}

// An edge end as sorted: the edge's name in two independent numbers from
// its vertices' names, the first sorted on, and the facet's index times 4
// plus its side plus 1.
struct NamedEnd {
    std::uint64_t key;
    std::uint32_t check, end;
};
static_assert(sizeof(NamedEnd) == 16);

NamedEnd Named(const ExactToolCentre::Triangle& triangle, const std::uint64_t* keys, int edge, std::size_t facet)
{
    const EdgeEnd end = EndOf(triangle, keys, edge);
    return {EdgeKey(end.low, end.high, 0), static_cast<std::uint32_t>(EdgeKey(end.low, end.high, 1) >> 32),
            static_cast<std::uint32_t>(4 * facet + static_cast<std::size_t>(end.side + 1))};
}

// What a tile holds before any facet, and a step's rise where none is
// bounded.
constexpr float kNone = std::numeric_limits<float>::infinity();

float RoundedDown(double v)
{
    return -RoundedUp(-v);
}

// The ends sorted by key and then by facet, in two rounds by the key's top
// bits. First each end goes into its bucket, named again on the way; each
// block of facets counts and places its own ends, after those of the blocks
// before it in each bucket. The buckets are few, so that the ends placed
// stream into few places at once. Then each bucket, a few thousand ends
// that the cache holds, is placed into its bins by the next bits on a
// thread's own scratch, each bin, a few dozen ends, sorted there and the
// bucket copied back. No second list of them all is held. Ends alike in
// key and facet are alike in all, so the order is the same whichever
// thread placed what. The blocks are many more than the threads, taken in
// turn, so that a thread held up holds up none of the others.
constexpr int kBucketShift = 54;
constexpr std::size_t kBuckets = std::size_t{1} << (64 - kBucketShift);
constexpr int kBinShift = 48;
constexpr std::size_t kBinsPerBucket = std::size_t{1} << (kBucketShift - kBinShift);
constexpr std::int64_t kBucketBlock = 8;
constexpr std::int64_t kPlaceBlock = 32768;
constexpr std::int64_t kEdgeBlock = 4096;
constexpr std::int64_t kSpanBlock = 16384;
// Tile rows in a band that one thread measures.
constexpr std::int32_t kBandRows = 8;

// The bucket of the end of edge `edge` of a facet whose vertices' names are
// `keys`: the top bits of its edge's name, found without the rest.
std::size_t BucketOf(const std::uint64_t* keys, int edge)
{
    const std::uint64_t a = keys[edge], b = keys[(edge + 1) % 3];
    return static_cast<std::size_t>(EdgeKey(std::min(a, b), std::max(a, b), 0) >> kBucketShift);
}

// Sorts the ends of one bucket, by way of `scratch`, which holds them all.
void SortBucket(NamedEnd* first, NamedEnd* last, NamedEnd* scratch)
{
    auto binOf = [](const NamedEnd& end) { return static_cast<std::size_t>(end.key >> kBinShift) % kBinsPerBucket; };
    std::size_t start[kBinsPerBucket + 1] = {};
    for (const NamedEnd* end = first; end != last; ++end)
        ++start[binOf(*end) + 1];
    for (std::size_t bin = 0; bin < kBinsPerBucket; ++bin)
        start[bin + 1] += start[bin];
    std::size_t next[kBinsPerBucket];
    std::copy(start, start + kBinsPerBucket, next);
    for (const NamedEnd* end = first; end != last; ++end)
        scratch[next[binOf(*end)]++] = *end;
    for (std::size_t bin = 0; bin < kBinsPerBucket; ++bin)
        std::sort(scratch + start[bin], scratch + start[bin + 1], [](const NamedEnd& x, const NamedEnd& y) {
            return x.key != y.key ? x.key < y.key : x.end < y.end;
        });
    std::copy(scratch, scratch + (last - first), first);
}

std::span<NamedEnd> SortedEnds(const ExactToolCentre::TriangleList& triangles, int threads,
                               UnsetHugePageVector<std::byte>& memory)
{
    auto eachFacet = [&](std::int64_t first, std::int64_t last, auto&& visit) {
        for (auto k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k) {
            const ExactToolCentre::Triangle& t = triangles[k];
            const std::uint64_t keys[3] = {VertexKey(t.p[0]), VertexKey(t.p[1]), VertexKey(t.p[2])};
            visit(t, keys, k);
        }
    };
    const auto count = static_cast<std::int64_t>(triangles.size());
    const auto parts = static_cast<std::size_t>((count + kPlaceBlock - 1) / kPlaceBlock);
    // Block p's count of ends in each bucket, then where its first goes;
    // fewer than 2^32 ends in all.
    std::vector<std::uint32_t> at(parts * kBuckets, 0);
    ForEachBlock(threads, count, kPlaceBlock, [&](std::int64_t first, std::int64_t last) {
        std::uint32_t* const own = at.data() + static_cast<std::size_t>(first / kPlaceBlock) * kBuckets;
        eachFacet(first, last, [own](const ExactToolCentre::Triangle&, const std::uint64_t* keys, std::size_t) {
            for (int e = 0; e < 3; ++e)
                ++own[BucketOf(keys, e)];
        });
    });
    std::vector<std::size_t> bucketStart(kBuckets + 1, 0);
    std::size_t largest = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
        std::size_t next = bucketStart[bucket];
        for (std::size_t p = 0; p < parts; ++p) {
            const std::uint32_t n = at[p * kBuckets + bucket];
            at[p * kBuckets + bucket] = static_cast<std::uint32_t>(next);
            next += n;
        }
        bucketStart[bucket + 1] = next;
        largest = std::max(largest, next - bucketStart[bucket]);
    }
    memory.resize(3 * triangles.size() * sizeof(NamedEnd));
    const std::span<NamedEnd> ends(::new (static_cast<void*>(memory.data())) NamedEnd[3 * triangles.size()],
                                   3 * triangles.size());
    std::vector<std::vector<NamedEnd>> scratch(static_cast<std::size_t>(std::max(threads, 1)),
                                               std::vector<NamedEnd>(largest));
    ForEachBlock(threads, count, kPlaceBlock, [&](std::int64_t first, std::int64_t last) {
        std::uint32_t* const next = at.data() + static_cast<std::size_t>(first / kPlaceBlock) * kBuckets;
        eachFacet(first, last, [&](const ExactToolCentre::Triangle& t, const std::uint64_t* keys, std::size_t k) {
            for (int e = 0; e < 3; ++e) {
                const NamedEnd end = Named(t, keys, e, k);
                ends[next[end.key >> kBucketShift]++] = end;
            }
        });
    });
    ForEachBlockOnThreads(threads, static_cast<std::int64_t>(kBuckets), kBucketBlock,
                          [&](std::int64_t first, std::int64_t last, int thread) {
                              for (auto bucket = static_cast<std::size_t>(first);
                                   bucket < static_cast<std::size_t>(last); ++bucket)
                                  SortBucket(ends.data() + bucketStart[bucket], ends.data() + bucketStart[bucket + 1],
                                             scratch[static_cast<std::size_t>(thread)].data());
                          });
    return ends;
}

} // namespace

// The sorted edge ends' memory is in memory already once they are judged:
// the tiles and the lists that fill them, in fresh memory, would cost a
// fault for every 4 KB. Each buffer taken from it is left unset; one that
// does not fit in what is left gets fresh memory of its own.
struct SlopeTiles::Room {
    UnsetHugePageVector<std::byte> memory;
    std::size_t used = 0;
    std::vector<UnsetHugePageVector<std::byte>> own;

    template <typename T>
    T* Take(std::size_t n)
    {
        const std::size_t at = (used + alignof(T) - 1) / alignof(T) * alignof(T);
        if (at <= memory.size() && n <= (memory.size() - at) / sizeof(T)) {
            used = at + n * sizeof(T);
            return ::new (static_cast<void*>(memory.data() + at)) T[n];
        }
        own.emplace_back(n * sizeof(T));
        return ::new (static_cast<void*>(own.back().data())) T[n];
    }
};

SlopeTiles::SlopeTiles(int rows, int columns, double spacingX, double spacingY, double ballRadius)
    : rows(rows), columns(columns), spacingX(spacingX), spacingY(spacingY), ballRadius(ballRadius),
      tileRows((rows + kTile - 1) / kTile), tileColumns((columns + kTile - 1) / kTile)
{
}

bool SlopeTiles::FindBreaks(const ExactToolCentre::TriangleList& triangles, int threads,
                            std::vector<std::uint8_t>& broken, Room& room) const
{
    // The ends of one edge stand together once sorted by the edge's name;
    // edges that share the first number by chance are told apart by the
    // second, and such a group counts as broken.
    // The facets' indices and sides share 32 bits.
    if (triangles.size() >= (std::size_t{1} << 30))
        return false;
    std::span<NamedEnd> ends;
    try {
        broken.assign(triangles.size(), 0);
        ends = SortedEnds(triangles, threads, room.memory);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // An edge is whole where exactly two facets meet, one on either side.
    // Each block of ends judges the edges that begin in it; a facet marked
    // broken by two blocks at once is marked all the same.
    const auto count = static_cast<std::int64_t>(ends.size());
    ForEachBlock(threads, count, kEdgeBlock, [&](std::int64_t first, std::int64_t last) {
        auto n = static_cast<std::size_t>(first);
        while (n > 0 && n < ends.size() && ends[n].key == ends[n - 1].key)
            ++n;
        while (n < static_cast<std::size_t>(last)) {
            std::size_t end = n + 1;
            while (end < ends.size() && ends[end].key == ends[n].key)
                ++end;
            const bool whole = end - n == 2 && ends[n].check == ends[n + 1].check && ends[n].end % 4 != 1 &&
                               ends[n].end % 4 + ends[n + 1].end % 4 == 2;
            if (!whole)
                for (std::size_t k = n; k < end; ++k)
                    std::atomic_ref<std::uint8_t>(broken[ends[k].end / 4]).store(1, std::memory_order_relaxed);
            n = end;
        }
    });
    return true;
}

bool SlopeTiles::MeasureTiles(const ExactToolCentre::TriangleList& triangles, const std::vector<std::uint8_t>& broken,
                              int threads, Room& room, Tile* tiles) const
{
    // The tile along one axis of a point `v` cells from the grid's first
    // cell centre.
    auto tileOf = [](double v) { return std::floor((v + 0.5) / kTile); };
    // Each facet's rows of tiles, empty where it misses the grid.
    struct RowSpan {
        std::int32_t first, last;
    };
    // The facets that reach each band of tile rows, in order: each block of
    // facets counts and then lists its own after those of the blocks before
    // it in each band.
    const auto count = static_cast<std::int64_t>(triangles.size());
    const auto parts = static_cast<std::size_t>((count + kSpanBlock - 1) / kSpanBlock);
    const auto bands = static_cast<std::size_t>((tileRows + kBandRows - 1) / kBandRows);
    RowSpan* spans = nullptr;
    std::uint32_t* listed = nullptr;
    // Block p's count of facets in each band, then where its first goes.
    std::vector<std::size_t> at;
    try {
        spans = room.Take<RowSpan>(triangles.size());
        at.assign(parts * bands, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ForEachBlock(threads, count, kSpanBlock, [&](std::int64_t first, std::int64_t last) {
        std::size_t* const own = at.data() + static_cast<std::size_t>(first / kSpanBlock) * bands;
        for (auto k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k) {
            const auto& t = triangles[k].p;
            const double r0 = tileOf(std::min({t[0][0], t[1][0], t[2][0]}) / spacingX);
            const double r1 = tileOf(std::max({t[0][0], t[1][0], t[2][0]}) / spacingX);
            const double c0 = tileOf(std::min({t[0][1], t[1][1], t[2][1]}) / spacingY);
            const double c1 = tileOf(std::max({t[0][1], t[1][1], t[2][1]}) / spacingY);
            const RowSpan span = r1 >= 0.0 && r0 < tileRows && c1 >= 0.0 && c0 < tileColumns
                                     ? RowSpan{static_cast<std::int32_t>(std::max(r0, 0.0)),
                                               static_cast<std::int32_t>(std::min(r1, tileRows - 1.0))}
                                     : RowSpan{1, 0};
            spans[k] = span;
            for (std::int32_t band = span.first / kBandRows; span.first <= span.last && band <= span.last / kBandRows;
                 ++band)
                ++own[band];
        }
    });
    std::vector<std::size_t> bandStart(bands + 1, 0);
    for (std::size_t band = 0; band < bands; ++band) {
        bandStart[band + 1] = bandStart[band];
        for (std::size_t p = 0; p < parts; ++p) {
            const std::size_t n = at[p * bands + band];
            at[p * bands + band] = bandStart[band + 1];
            bandStart[band + 1] += n;
        }
    }
    try {
        listed = room.Take<std::uint32_t>(bandStart[bands]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ForEachBlock(threads, count, kSpanBlock, [&](std::int64_t first, std::int64_t last) {
        std::size_t* const next = at.data() + static_cast<std::size_t>(first / kSpanBlock) * bands;
        for (auto k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k) {
            const RowSpan span = spans[k];
            for (std::int32_t band = span.first / kBandRows; span.first <= span.last && band <= span.last / kBandRows;
                 ++band)
                listed[next[band]++] = static_cast<std::uint32_t>(k);
        }
    });
    // Each band sets its own tiles, then takes its facets in order and
    // writes only its own tiles, taken in turn by the threads as each
    // finishes its last.
    ForEachBlock(threads, static_cast<std::int64_t>(bands), 1, [&](std::int64_t band, std::int64_t) {
        const std::int64_t firstRow = band * kBandRows;
        const std::int64_t lastRow = std::min<std::int64_t>(firstRow + kBandRows, tileRows);
        std::fill(tiles + firstRow * tileColumns, tiles + lastRow * tileColumns,
                  Tile{kNone, -kNone, kNone, -kNone, 0.0f, 0, false});
        for (std::size_t n = bandStart[static_cast<std::size_t>(band)];
             n < bandStart[static_cast<std::size_t>(band) + 1]; ++n) {
            const std::size_t k = listed[n];
            const RowSpan span = spans[k];
            const auto& t = triangles[k].p;
            const double c0 = tileOf(std::min({t[0][1], t[1][1], t[2][1]}) / spacingY);
            const double c1 = tileOf(std::max({t[0][1], t[1][1], t[2][1]}) / spacingY);
            const double ux = t[1][0] - t[0][0], uy = t[1][1] - t[0][1], uz = t[1][2] - t[0][2];
            const double vx = t[2][0] - t[0][0], vy = t[2][1] - t[0][1], vz = t[2][2] - t[0][2];
            const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double gx = -nx / nz, gy = -ny / nz;
            const double steepest = std::sqrt(gx * gx + gy * gy);
            const bool whole = broken[k] == 0 && std::isfinite(steepest);
            const float lowX = RoundedDown(gx), highX = RoundedUp(gx), lowY = RoundedDown(gy), highY = RoundedUp(gy);
            const float steep = RoundedUp(steepest);
            const std::int64_t i0 = std::max<std::int64_t>(span.first, firstRow);
            const std::int64_t i1 = std::min<std::int64_t>(span.last, lastRow - 1);
            const auto j0 = static_cast<std::int64_t>(std::max(c0, 0.0));
            const auto j1 = static_cast<std::int64_t>(std::min(c1, static_cast<double>(tileColumns - 1)));
            for (std::int64_t i = i0; i <= i1; ++i)
                for (std::int64_t j = j0; j <= j1; ++j) {
                    Tile& tile = tiles[static_cast<std::size_t>(i * tileColumns + j)];
                    ++tile.facets;
                    if (!whole) {
                        tile.broken = true;
                        continue;
                    }
                    tile.lowX = std::min(tile.lowX, lowX);
                    tile.highX = std::max(tile.highX, highX);
                    tile.lowY = std::min(tile.lowY, lowY);
                    tile.highY = std::max(tile.highY, highY);
                    tile.steepest = std::max(tile.steepest, steep);
                }
        }
    });
    return true;
}

bool SlopeTiles::Around(int ti, int tj, double reachX, double reachY, int& i0, int& i1, int& j0, int& j1) const
{
    // The tile's cells' centres, in cells from the grid's first.
    auto tileOf = [](double v) { return static_cast<int>(std::floor((v + 0.5) / kTile)); };
    i0 = tileOf(ti * kTile - reachX / spacingX);
    i1 = tileOf((ti + 1) * kTile - 1 + reachX / spacingX);
    j0 = tileOf(tj * kTile - reachY / spacingY);
    j1 = tileOf((tj + 1) * kTile - 1 + reachY / spacingY);
    return i0 >= 0 && j0 >= 0 && i1 < tileRows && j1 < tileColumns;
}

bool SlopeTiles::Build(const ExactToolCentre::TriangleList& triangles, int threads)
{
    std::vector<std::uint8_t> broken;
    Room room;
    // Each set whole on the threads that fill it.
    const std::size_t count = static_cast<std::size_t>(tileRows) * static_cast<std::size_t>(tileColumns);
    Tile* tiles = nullptr;
    // Per tile, over the tiles of its row within the reach along Y: the
    // steepest facet, negative where the sheet breaks or leaves the grid.
    float* across = nullptr;
    try {
        riseX.resize(count);
        riseY.resize(count);
        if (!FindBreaks(triangles, threads, broken, room))
            return false;
        tiles = room.Take<Tile>(count);
        across = room.Take<float>(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!MeasureTiles(triangles, broken, threads, room, tiles))
        return false;
    // A step from a tile's cell reaches a cell beyond it.
    const double step = std::max(spacingX, spacingY);
    // Over the ball's whole reach, an unbroken sheet and its steepest facet;
    // a hair more than the radius for the rounding. The reach's tiles along
    // one axis depend on the tile's place along that axis alone, so each
    // row of tiles is first taken over the columns' reach, then the rows'.
    const double reach = step + ballRadius * (1.0 + 1e-9);
    ForEachBlock(threads, tileRows, 1, [&](std::int64_t row, std::int64_t) {
        const auto ti = static_cast<int>(row);
        for (int tj = 0; tj < tileColumns; ++tj) {
            int i0, i1, j0, j1;
            Around(ti, tj, reach, reach, i0, i1, j0, j1);
            float steepest = 0.0f;
            bool sheet = j0 >= 0 && j1 < tileColumns;
            for (int j = j0; j <= j1 && sheet; ++j) {
                const Tile& tile = tiles[static_cast<std::size_t>(ti) * tileColumns + j];
                sheet = tile.facets > 0 && !tile.broken;
                steepest = std::max(steepest, tile.steepest);
            }
            across[static_cast<std::size_t>(ti) * tileColumns + tj] = sheet ? steepest : -1.0f;
        }
    });
    ForEachBlock(threads, tileRows, 1, [&](std::int64_t row, std::int64_t) {
        const auto ti = static_cast<int>(row);
        for (int tj = 0; tj < tileColumns; ++tj) {
            // No bound where the sheet breaks or leaves the grid.
            const std::size_t at = static_cast<std::size_t>(ti) * tileColumns + tj;
            riseX[at] = kNone;
            riseY[at] = kNone;
            int i0, i1, j0, j1;
            if (!Around(ti, tj, reach, reach, i0, i1, j0, j1))
                continue;
            double steepest = 0.0;
            bool sheet = true;
            for (int i = i0; i <= i1 && sheet; ++i) {
                const float along = across[static_cast<std::size_t>(i) * tileColumns + tj];
                sheet = along >= 0.0f;
                steepest = std::max(steepest, static_cast<double>(along));
            }
            if (!sheet)
                continue;
            // Within touching distance, the spread of the slopes.
            const double touch = step + ballRadius * steepest / std::sqrt(1.0 + steepest * steepest) * (1.0 + 1e-9);
            Around(ti, tj, touch, touch, i0, i1, j0, j1);
            double lowX = kUnbounded, highX = -kUnbounded, lowY = kUnbounded, highY = -kUnbounded;
            for (int i = i0; i <= i1; ++i)
                for (int j = j0; j <= j1; ++j) {
                    const Tile& tile = tiles[static_cast<std::size_t>(i) * tileColumns + j];
                    lowX = std::min(lowX, static_cast<double>(tile.lowX));
                    highX = std::max(highX, static_cast<double>(tile.highX));
                    lowY = std::min(lowY, static_cast<double>(tile.lowY));
                    highY = std::max(highY, static_cast<double>(tile.highY));
                }
            // A hair for the rounding of these sums.
            riseX[at] = RoundedUp((highX - lowX) * spacingX / 4.0 + 1e-6);
            riseY[at] = RoundedUp((highY - lowY) * spacingY / 4.0 + 1e-6);
        }
    });
    return true;
}

} // namespace kx::walls
