#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "calc/ExactToolCentre.h"

namespace kx {

class CCutterMovementAr;
class CutterFlutes;

// The straight moves of a program that turns the part about the X axis,
// judged against the part's own facets. The machine moves along the axis,
// round it and towards it in proportion, so between two points that stand
// on the part a move can still bring the cutter into it: climbing an end
// face along the axis, dropping off a side face as the part turns away,
// or passing under an edge that turns through the top between two angles.
// Where a move would, it gets the corner it needs: a rise before it or a
// descent after it, or both to the height that clears the whole move.
class AxisWallCorners {
public:
    // Whether facet k can reach the cutter with the part turned by an
    // angle (degrees): the slices' own table of angles, so that a move
    // round the axis turns only the facets near its top.
    using Reaches = std::function<bool(std::uint32_t k, double angle)>;
    // The part's facets in its own frame, X along the axis; the flutes
    // must outlive this. Without `reaches` every facet counts.
    AxisWallCorners(const CutterFlutes& flutes, std::vector<ExactToolCentre::Triangle> facets, Reaches reaches);

    // A place of the cutter's tip: along the axis, the angle the part is
    // turned by (degrees) and the distance from the axis.
    struct Place {
        double x, angle, radius;
    };
    // Whether the straight move from a to b keeps the cutter no nearer the
    // axis than the part asks anywhere along it, within kWallTolerance;
    // `level` then is the least distance from the axis at which a move
    // that keeps its distance (along the axis and round it as a and b)
    // clears the part.
    bool Clears(const Place& a, const Place& b, double& level);

    // Asked now and then with the moves judged and their count; false
    // stops the work.
    using GoOn = std::function<bool(std::int64_t done, std::int64_t count)>;
    // Adds to the list the corners its moves need: movements stand at x =
    // part x + originX, y = angle - startAngle. The number of points added.
    // Throws ToolpathCalculationException 2 when memory runs out, and with
    // the cancel's code, the list unchanged, when goOn says stop.
    std::int64_t AddCorners(CCutterMovementAr& moves, double originX, double startAngle, const GoOn& goOn);

private:
    // The exact heights over the facets that reach within the cutter's
    // radius of x0 .. x1 along the axis and stand farther than `beyond`
    // from it, turned by `angle`; none when no facet does.
    bool Build(double x0, double x1, double angle, double beyond);
    // The least safe distance from the axis at (x, angle), with the facets
    // farther out than `beyond`; the lowest double where none asks.
    double At(double x, double angle, double beyond);

    const CutterFlutes& flutes;
    double reach = 0.0;
    std::vector<ExactToolCentre::Triangle> facets;
    Reaches reaches;
    // Each facet's farthest point from the axis and its extent along it.
    struct Extent {
        double x0, x1, farthest;
    };
    std::vector<Extent> extents;
    // The facets by bands along the axis, each band listing every facet
    // that meets it.
    double bandStart = 0.0;
    double bandWidth = 1.0;
    std::vector<std::vector<std::uint32_t>> bands;
    std::vector<std::uint32_t> stamp;
    std::uint32_t query = 0;
    std::unique_ptr<ExactToolCentre> heights;
    ExactToolCentre::Scratch scratch;
};

} // namespace kx
