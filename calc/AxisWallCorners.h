#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "calc/ExactToolCentre.h"
#include "geometry/TransformationMatrix.h"

namespace kx {

class AngleRangeTable;
class BitArray;
class CCutterMovementAr;
class CutterFlutes;
struct CUTTERMOVEMENT;
class WorkGate;

// The straight moves of a program that turns the part about the X axis,
// judged against the part's own facets. The machine moves along the axis,
// round it and towards it in proportion, so between two points that stand
// on the part a move can still bring the cutter into it: climbing an end
// face along the axis, dropping off a side face as the part turns away,
// or passing under an edge that turns through the top between two angles.
// Where a move would, it gets the corner it needs: a rise before it or a
// descent after it, or both to the height that clears the whole move.
// On a 5th axis the turned part stands tilted under the cutter, and the
// moves are judged in that tilted frame, where the cutter stands upright.
class AxisWallCorners {
public:
    // Which facets can reach the cutter with the part turned by an angle:
    // the slices' table of each facet's angles and the facets still in
    // play, so that a move round the axis turns only the facets near its
    // top. Without a table every facet counts at every angle.
    struct Angles {
        const AngleRangeTable* ranges = nullptr;
        const BitArray* inPlay = nullptr;
    };
    // The 5th axis's tilt of the turned part, as the slices tilt it: by
    // `degrees` about the Y direction through (centreX, centreZ) of the
    // part's frame, carrying +Z toward -X. No tilt at 0; up to a quarter
    // turn, where the axis stands upright under the cutter.
    struct Tilt {
        double degrees = 0.0;
        double centreX = 0.0;
        double centreZ = 0.0;
        // The far limit line of the tilted segment, where the moves were
        // kept within it: a place of the tip at x and height z stands
        // within it while x + limitSlope z stays no more than farLimit.
        // No line where farLimit is infinite.
        double farLimit = std::numeric_limits<double>::infinity();
        double limitSlope = 0.0;
    };
    // The part's facets in its own frame, X along the axis; the flutes
    // and the table must outlive this.
    AxisWallCorners(const CutterFlutes& flutes, std::vector<ExactToolCentre::Triangle> facets, Angles angles,
                    Tilt tilt);
    ~AxisWallCorners();

    // A place of the cutter's tip: along the axis, the angle the part is
    // turned by (degrees) and the distance from the axis. Tilted, the X
    // and the height of the tilted frame instead of the distance along and
    // from the axis.
    struct Place {
        double x, angle, radius;
    };

    // Told now and then on the calling thread the moves judged and their
    // count.
    using Report = std::function<void(std::int64_t done, std::int64_t count)>;
    // Adds to the list the corners its moves need: movements stand at x =
    // part x + originX, y = angle - startAngle. The moves are judged in
    // blocks on up to `threads` threads and the blocks' corners joined in
    // order: the same on any number. The number of points added. Throws
    // ToolpathCalculationException 2 when memory runs out, and with the
    // cancel's code, the list unchanged, once the gate stops the work.
    std::int64_t AddCorners(CCutterMovementAr& moves, double originX, double startAngle, int threads, WorkGate& gate,
                            const Report& report);

private:
    // What one thread reads the facets with.
    struct Reader;
    // Whether the straight move from a to b keeps the cutter no nearer the
    // axis than the part asks anywhere along it, within kWallTolerance;
    // `level` then is the least distance from the axis at which a move
    // that keeps its distance (along the axis and round it as a and b)
    // clears the part.
    bool Clears(const Place& a, const Place& b, double& level, Reader& reader) const;
    // The corners (one or two, in order) that the move from a to b gets
    // over its ends, moved back along X onto the far limit line where they
    // would stand beyond it with both ends within it, when every move of
    // the way through them still clears; else left as they are. Moves
    // stand at x = part x + originX, y = angle - startAngle.
    void HoldToFarLimit(const CUTTERMOVEMENT& a, const CUTTERMOVEMENT& b, CUTTERMOVEMENT* corners, int count,
                        double originX, double startAngle, Reader& reader) const;
    // Leaves in the reader, turned by `angle` (and tilted), the facets that
    // reach within the cutter's radius of the axis's stretch x0 .. x1 and
    // stand higher than `beyond`. The most any of them can ask of the tip
    // there, read from its box; the lowest double when none reaches.
    double Gather(double x0, double x1, double angle, double beyond, Reader& reader) const;
    // The least safe distance from the axis at (x, angle), with the facets
    // higher than `beyond`; the lowest double where none asks. Where
    // `enough` is given and what the facets can ask stays within it, that
    // bound instead of the exact distance.
    double Need(double x, double angle, double beyond, double enough, Reader& reader) const;
    // Facets in lists by bands along the axis and bands of angle: each
    // list holds, in the facets' order, every facet that meets its band
    // along the axis and can reach an angle of its angle band.
    struct Lists {
        std::size_t turnBands = 1;
        std::vector<std::uint32_t> start;
        std::vector<std::uint32_t> entries;
    };
    // Fills the lists with each facet in play, whose angle bands bands(k,
    // visit) visits, each with the facet's extent along the axis there.
    template <class Bands>
    void Fill(Lists& out, std::size_t turnBands, Bands&& bandsOf);
    // The angle bands, of the top lists, in which facet k can reach the
    // cutter from above: the whole turn where it comes within the cutter's
    // radius of the axis. Each with the facet's extent along the axis,
    // which tilted is where the band's angles put it.
    template <class Visit>
    void TopBands(std::size_t k, Visit&& visit) const;
    // A point of the turned part's frame in the tilted frame, as the slices
    // tilt it; read for every facet a reading turns.
    void Tilted(double& x, double& z) const
    {
        double px = x - tiltX, pz = z - tiltZ;
        tiltTurn.TransformXZ(px, pz);
        x = px + tiltX;
        z = pz + tiltZ;
    }
    // The highest a point of the turned part that stands no higher than
    // the axis can stand in the frame of the moves, anywhere from x0 to x1
    // along it: 0 untilted, the highest double where a quarter turn's
    // tilt stands such points there.
    double HighestUnderAxis(double x0, double x1) const;

    const CutterFlutes& flutes;
    double reach = 0.0;
    std::vector<ExactToolCentre::Triangle> facets;
    Angles angles;
    bool tilted = false;
    TransformationMatrix tiltTurn;
    double tiltX = 0.0, tiltZ = 0.0;
    // Where the tilt puts the axis's point at x = 0, and the way the axis
    // runs from it in the tilted frame: along the level plane through the
    // axis before the tilt.
    double axisX = 0.0, axisZ = 0.0;
    double axisAlongX = 1.0, axisAlongZ = 0.0;
    double farLimit = std::numeric_limits<double>::infinity();
    double limitSlope = 0.0;
    // Each facet's extent along the axis and the highest it stands at any
    // turn: its farthest point from the axis, untilted; tilted, in the
    // tilted frame.
    struct Extent {
        double x0, x1, highest;
    };
    std::vector<Extent> extents;
    // Where the table is known, the table's angles: each band with the
    // facets the table lets reach an angle of the band or its opposite.
    // Then the facets by their own angles from the axis: each band with
    // those that can stand above the axis within the cutter's radius of
    // the top at an angle of the band, which are all that can ask more of
    // the tip than its value on its axis (tilted, over the highest the
    // part's points under the axis stand within the cutter's reach), in
    // the bands along the axis where the band's angles put them.
    double bandStart = 0.0;
    double bandWidth = 1.0;
    std::size_t bands = 0;
    Lists ranged;
    Lists above;
};

} // namespace kx
