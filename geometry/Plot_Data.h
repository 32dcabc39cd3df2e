#pragma once

// The contents of one 2D drawing file: the shapes read from it and, after
// BuildChains, the same shapes joined end to end into chains, each a
// continuous polyline. A chain is closed when its last point coincides with
// its first; nothing closes it explicitly.

#include "geometry/Point3D.h"
#include "geometry/Shape.h"
#include "geometry/TransformationMatrix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class IProgressObserver;

class Plot_Data {
public:
    Plot_Data() = default;
    virtual ~Plot_Data();
    Plot_Data(const Plot_Data&) = delete;
    Plot_Data& operator=(const Plot_Data&) = delete;

    void SetName(std::string_view text) { name = text; }
    const std::string& GetName() const { return name; }

    // Takes the shape over; it joins the chains at the next BuildChains.
    void AddShape(std::unique_ptr<Shape> shape);
    int GetShapeCount() const { return static_cast<int>(shapes.size()); }
    // Deletes the shapes from index first on (a read that is refused takes
    // back what it added).
    void RemoveShapesFrom(int first);
    // Throws std::out_of_range outside the list.
    Shape* GetShape(int i) const { return shapes.at(static_cast<size_t>(i)).get(); }

    // Flattens the shapes that have no points yet and joins all of them into
    // chains afresh. The observer (may be null) sees progress from 30 to 100
    // and can cancel: false then. A cancel while flattening leaves the
    // remaining shapes without points and builds no chain; one while
    // chaining keeps the chains built so far, the last one possibly short.
    // The time grows with the number of shapes times the logarithm of it.
    bool BuildChains(IProgressObserver* observer);

    // The points the shapes will hold once flattened, counted without making
    // them; counting may stop at any number above limit.
    std::int64_t CountFlattenedPoints(std::int64_t limit) const;
    // The most points a drawing may make: each costs its shape's copy and
    // its chain's, so that flattening and chaining stay well below 1 GB.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    static constexpr std::int64_t kMaxPoints = 200'000;
#else
    static constexpr std::int64_t kMaxPoints = 10'000'000;
#endif

    int GetChainCount() const { return static_cast<int>(chains.size()); }
    // Points of chain i in chain order; two touching shapes give the touching
    // point twice. Throws std::out_of_range outside the list.
    const std::vector<Point3D>& GetChain(int i) const { return chains.at(static_cast<size_t>(i)); }
    int GetChainPointCount(int i) const { return static_cast<int>(GetChain(i).size()); }
    // The shapes of chain i in chain order, each running in chain direction.
    const std::vector<Shape*>& GetShapeList(int i) const { return shapeLists.at(static_cast<size_t>(i)); }

    // The stored point scaled by the placement's X and Y scale, turned by its
    // Z rotation and moved by its X and Y translation; z as stored. Only
    // rotations between 1e-6 and 100 radians turn. False for indexes outside
    // the lists.
    bool GetTransformedPoint(int chain, int point, double& x, double& y, double& z) const;
    // The same under another placement: where the point would lie before the
    // placement is taken.
    bool GetTransformedPoint(const TransformSettings& with, int chain, int point, double& x, double& y,
                             double& z) const;

    // A shape whose start or end lies closer than this to a chain's current
    // end continues the chain (drawing units).
    double GetJoinTolerance() const { return joinTolerance; }

    TransformSettings placement;

private:
    std::vector<std::unique_ptr<Shape>> shapes;
    std::vector<std::vector<Shape*>> shapeLists;
    std::vector<std::vector<Point3D>> chains;
    double joinTolerance = 0.01;
    std::string name;
};

} // namespace kx
