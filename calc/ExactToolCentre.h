#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "common/HugePages.h"

namespace kx {

class CutterFlutes;
class Operation;

// The exact lowest tip height of a cutter's flutes over a set of
// triangles: at a point, the highest of z + value(d) over every triangle
// point within the flutes' radius, d its distance from the axis; along a
// straight move, d its distance from the move. The grids
// bound each cell by its highest ground under the cutter's highest surface
// over it, which stands a cell off the part beside a wall; this is the
// height itself, for the few cells where that cell matters.
//
// Over one triangle z + value(d) is concave (a linear height plus a falling
// concave function of a convex distance), so its largest value lies at a
// vertex, on an edge (along the part within the radius: solved for where
// the flutes are a sphere or a cone, searched otherwise), at the
// face's point where the flutes' slope meets the face's, or on the rim in
// the face's direction of steepest ascent (beyond the move's end that
// direction leads from). A move that climbs asks of each point the most
// over the move of z + value(d) less the climb up to there, still concave
// over a triangle: the same search holds.
class ExactToolCentre {
public:
    struct Triangle {
        double p[3][3];
    };
    // In large pages and left unset: a million facets' worth first touched
    // in 4 KB pages, or zeroed on one thread, costs more than reading them
    // in on all (see HugePages.h).
    using TriangleList = UnsetHugePageVector<Triangle>;
    // What one thread's heights read and write besides the triangles.
    struct Scratch {
        std::vector<std::pair<double, std::uint32_t>> ranked;
    };

    // The flutes must outlive this. Its look-up of the triangles is built
    // on up to `threads` threads, the same on any number.
    ExactToolCentre(const CutterFlutes& flutes, TriangleList triangles, int threads = 1);
    // The facets of the operation's part in the frame of its grids, where
    // cell (r, c) stands at (r dx, c dy): for an operation whose grids
    // stand in the part's own frame. Read on up to `threads` threads: a
    // million facets take a fifth of a second on one.
    static TriangleList PartTriangles(Operation& operation, int threads);
    // Those of them that `keep` takes, in their order, without the others
    // ever held: `keep` is asked on up to `threads` threads at once.
    static TriangleList PartTrianglesWhere(Operation& operation, int threads,
                                           const std::function<bool(const Triangle&)>& keep);
    // Takes `others` in place of the triangles it holds, which it leaves
    // there, and builds its look-up anew in the room it already has: the
    // same heights as one made of them, and, asked of a few triangles at a
    // time, nothing allocated once its room has grown.
    void Reset(TriangleList& others, int threads = 1);

    // The lowest safe tip height at (x, y); the lowest double where no
    // triangle lies within the radius. Once it is known to stand above
    // enough, any height above enough.
    double At(double x, double y, Scratch& scratch,
              double enough = std::numeric_limits<double>::infinity()) const;
    // A triangle's place in the list; kNoTriangle for none.
    using TriangleIndex = std::uint32_t;
    static constexpr TriangleIndex kNoTriangle = std::numeric_limits<TriangleIndex>::max();
    // The same, read first from `contact`, the triangle that set a nearby
    // height: what any one triangle asks is a floor under the height, and
    // the triangles that cannot ask more than a neighbour's contact are
    // not even ranked. Leaves there the triangle that sets this height,
    // none where none lies within reach.
    double At(double x, double y, Scratch& scratch, double enough, TriangleIndex& contact) const;
    // The lowest tip height safe all along the straight move from (ax, ay)
    // to (bx, by): the same with the distance from the axis read as the
    // distance from the move.
    double Along(double ax, double ay, double bx, double by, Scratch& scratch) const;
    // Whether Along stays no higher than height: it stops at the first
    // triangle that asks more, and reads none that cannot.
    bool Clears(double ax, double ay, double bx, double by, double height, Scratch& scratch) const;
    // Whether the straight move from (ax, ay, az) to (bx, by, bz), which may
    // climb or drop, keeps the tip no lower than the flutes ask anywhere
    // along it.
    bool ClearsSloped(double ax, double ay, double az, double bx, double by, double bz, Scratch& scratch) const;
    // How far the cutter at tip height `height` goes from (ax, ay) straight
    // towards (bx, by) before a triangle asks more: no more than tolerance
    // short of the first contact and never beyond it, so that the move up
    // to there clears; the move's length where none asks more, 0 where the
    // start itself is within tolerance of a contact. Whether a move from
    // the start clears can only change once along the way, so each
    // triangle that blocks the part still free is halved on alone. An
    // infinite tolerance only asks whether the move clears: its length or 0.
    double FirstContact(double ax, double ay, double bx, double by, double height, double tolerance,
                        Scratch& scratch) const;

private:
    // Builds the look-up of the triangles on up to `threads` threads.
    void Build(int threads);
    // A triangle's box and its face's rise along x and y, with its slope,
    // infinite where the face stands vertical or has no area: a cache line
    // of what a triangle's ceilings read.
    struct Box {
        double x0, x1, y0, y1, top;
        double gx, gy, slope;
    };
    // The move a height is asked along; a point when both ends are one.
    // A move that climbs by `rise` per unit of its length from (ax, ay)
    // asks of each point the most it asks of the tip anywhere along the
    // move less the climb up to there: the height over (ax, ay) it needs.
    struct Move {
        double ax, ay, bx, by;
        double tx = 0.0, ty = 0.0; // unit direction, 0 for a point
        double length = 0.0;
        double rise = 0.0;
        // How far along the move its nearest point to (x, y) lies.
        double Foot(double x, double y) const { return std::clamp((x - ax) * tx + (y - ay) * ty, 0.0, length); }
        double Distance(double x, double y) const;
    };

    // The most the triangles ask along the move; any value no higher
    // than floor where none asks more, and any value above ceiling once
    // one does. Where contact is given, read first from the triangle it
    // names, and left naming the triangle that set the answer.
    double Highest(double ax, double ay, double bx, double by, double floor, double ceiling, Scratch& scratch,
                   double rise = 0.0, TriangleIndex* contact = nullptr) const;
    // What the flutes add to a point at (x, y) for the move: their value
    // at its distance from a level move, the best of value less climb
    // along a climbing one, found at `at` along it when asked. The point
    // lies within reach of the move.
    double Lift(const Move& m, double x, double y, double* at = nullptr) const;
    // Lift along a move that climbs.
    double ClimbingLift(const Move& m, double x, double y, double* at) const;
    // Each triangle once whose box reaches within reach of the box from
    // (x0, y0) to (x1, y1) and whose highest vertex under the flutes' tip
    // stands above floor.
    template <class Visit>
    void EachNear(double x0, double x1, double y0, double y1, double floor, Visit&& visit) const;
    int BucketX(double x) const;
    int BucketY(double y) const;
    // A vertex's need and a plane over what every point of a triangle
    // within reach asks: no more than need + (z - vz) + gx (x - vx) +
    // gy (y - vy) + spare; spare infinite where no plane is known.
    struct VertexNeed {
        double need, gx, gy, spare;
    };
    VertexNeed Need(const Move& m, const double* v) const;
    // Each vertex's plane at each vertex of the triangle, infinite for a
    // vertex without one, and whether any vertex has one (none when made
    // empty); whether they show that no point of the triangle, or of its
    // edge from vertex i to j, asks more than limit, rounding of the
    // heights read aside.
    struct Planes {
        Planes() {}
        Planes(const Triangle& t, const VertexNeed* needs);
        bool Under(double limit) const;
        bool EdgeUnder(int i, int j, double limit) const;
        double at[3][3];
        bool any = false;
    };
    // The most the triangle asks, or no more than floor when it cannot
    // ask more; once a point asks more than stop, that point's need: the
    // answer is known then.
    double TriangleNeed(const Triangle& t, const Move& m, double floor, double stop) const;
    // The most the edge from p to q asks, read as TriangleNeed reads the
    // triangle; pNeed is p's own need.
    double EdgeNeed(const double* p, const double* q, double pNeed, const Move& m, double floor, double stop) const;
    // EdgeNeed's most over the part of the edge strictly between lo and
    // hi, whose ends the caller reads, solved for where the flutes are a
    // sphere or a cone.
    double SolvedEdgeNeed(const double* p, const double* q, const Move& m, double lo, double hi) const;
    double FaceNeed(const Triangle& t, const Move& m) const;
    // The contact distance of the face of the given slope, triangle index.
    double FaceContact(std::size_t index, double slope) const;
    // The distance where the face's rise out to it plus the flutes' value
    // there is highest, or one past it: the radius where that lies at the
    // rim or beyond.
    double CeilingContact(std::size_t index, double slope) const;
    // No point of the triangle, whose box stands `near` from the move's,
    // asks more than this along the move: what its plane allows.
    double PlaneCeiling(std::uint32_t index, const Move& m, double near) const;
    // Whether the triangle asks more than height anywhere along the move.
    bool Blocks(const Triangle& t, const Move& m, double height) const;
    // The distance from the axis where the flutes rise as steeply as a
    // face of the given slope, the radius where they never do.
    double Contact(double slope) const;

    const CutterFlutes& flutes;
    double radius = 0.0;
    // A point the flutes' rim touches counts, rounding aside: there a
    // ball's surface stands vertical, and a cutter a hair nearer meets it.
    double reach = 0.0;
    // The flutes' value on the axis, the most they add anywhere.
    double tipValue = 0.0;
    // Flutes as high at the rim as on the axis add the same everywhere
    // within reach: a vertex's plane then bounds a triangle no lower than
    // its box does, and is not worked out.
    static bool Level(const CutterFlutes& flutes, double radius);
    bool level = Level(flutes, radius);
    TriangleList triangles;
    // Left unset: filled on the threads that first touch them.
    UnsetHugePageVector<Box> boxes;
    // Per triangle its face's contact distance, NaN until first asked.
    mutable UnsetHugePageVector<double> contacts;
    double minX = 0.0;
    double minY = 0.0;
    double bucket = 1.0;
    int bucketsX = 1;
    int bucketsY = 1;
    // Per bucket (row by row along Y) the triangles whose boxes reach it,
    // in four classes by the bucket's place in the box, in this order: so
    // that the classes a range's bucket reads stand together.
    enum : std::size_t { kFirstColumn, kBothFirst, kFirstRow, kNeitherFirst, kKinds };
    // Where each bucket's classes start in bucketTriangles, and its end:
    // left unset, each block of classes written by the thread that places
    // it.
    UnsetMappedVector<std::uint32_t> classStart;
    UnsetHugePageVector<std::uint32_t> bucketTriangles;
    // Per bucket no lower than its triangles' highest vertex.
    UnsetHugePageVector<float> bucketTops;
    // What a build counts with, kept for the next: each block's extent of
    // the boxes, each run's places per class and each block of classes'
    // first place.
    struct Extent {
        double minX, maxX, minY, maxY;
    };
    struct Room {
        std::vector<Extent> extents;
        std::vector<UnsetMappedVector<std::uint32_t>> runPlaces;
        std::vector<std::uint32_t> blockStarts;
    } room;
};

} // namespace kx
