#pragma once

#include <memory>

#include "geometry/Arrays.h"
#include "geometry/BoundingBox.h"
#include "geometry/Point3D.h"
#include "geometry/TransformationMatrix.h"

namespace kx {

// The polar layout of the radial and circular strategies: every column of
// their grid is a ray leaving the strategy centre at its own angle, every row
// a distance step along the rays.
class Twister {
public:
    Twister();
    Twister(const Twister&) = delete;
    Twister& operator=(const Twister&) = delete;
    virtual ~Twister();

    // Lays out the rays over areaBox; false when a table cannot be had, a
    // step is not positive or the area's XY range is empty.
    bool Build(double cellStep, double arcStep, double margin, const BoundingBox& layoutBox, const BoundingBox& areaBox,
               const Point2D& centre, bool coverCorners, bool rayOrderFlag, bool passOrderFlag, bool spiral,
               bool thinRays, bool halveThinning);
    // Frees every table; the boxes and the angle array keep their storage.
    void Free();

    // The cell at distance step `step` counted from minFirstCell (or, for the
    // absolute form, from the centre) on a ray.
    void GetCellPosition(int step, int ray, double& x, double& y) const;
    void GetCellPositionAbsolute(int step, int ray, double& x, double& y) const;
    double GetRayDistance(int step) const { return step * cellStep + minDistance; }

    int GetRayCount() const { return rayCount; }
    int GetFirstRay() const { return firstRay; }
    int GetLastRay() const { return lastRay; }
    // The stored angle of a ray: minus its direction, in [0, 2 pi).
    double GetAngle(int ray) const { return angles.Get(ray); }
    const TransformationMatrix& GetRayMatrix(int ray) const { return rayMatrices[static_cast<std::size_t>(ray)]; }
    double GetStartDistance(int ray) const { return startDistance.Get(ray); }
    double GetEndDistance(int ray) const { return endDistance.Get(ray); }
    double GetFullEndDistance(int ray) const { return fullEndDistance.Get(ray); }
    double GetSpiralOffset(int ray) const { return spiralOffset.Get(ray); }
    int GetFirstCell(int ray) const { return firstCell.Get(ray); }
    int GetFirstCellBeforeThinning(int ray) const { return firstCellBeforeThinning.Get(ray); }
    int GetLastCell(int ray) const { return lastCell.Get(ray); }
    const int* FirstCells() const { return firstCell.Data(); }
    const int* FirstCellsBeforeThinning() const { return firstCellBeforeThinning.Data(); }
    const int* LastCells() const { return lastCell.Data(); }
    // Indexed by distance step, from minFirstCell on.
    const int* CellFirstRays() const { return cellFirstRay.Data() - cellStepBase; }
    const int* CellLastRays() const { return cellLastRay.Data() - cellStepBase; }
    const double* Angles() const { return angles.Data(); }
    const double* SpiralOffsets() const { return spiralOffset.Data(); }
    const TransformationMatrix* RayMatrices() const { return rayMatrices.get(); }
    double GetMinDistance() const { return minDistance; }
    bool GetRayOrderFlag() const { return rayOrderFlag; }
    bool GetPassOrderFlag() const { return passOrderFlag; }
    bool IsSpiral() const { return spiral; }
    int GetMinFirstCell() const { return minFirstCell; }
    int GetMaxLastCell() const { return maxLastCell; }
    // The first and last ray that reach a distance step (minFirstCell ..
    // maxLastCell).
    int GetCellFirstRay(int step) const { return cellFirstRay.Get(step - cellStepBase); }
    int GetCellLastRay(int step) const { return cellLastRay.Get(step - cellStepBase); }
    double GetStartRemainder(int ray) const { return startRemainder.Get(ray); }
    double GetEndRemainder(int ray) const { return endRemainder.Get(ray); }
    double GetStartCos(int ray) const { return startCos.Get(ray); }
    double GetStartSin(int ray) const { return startSin.Get(ray); }
    double GetEndCos(int ray) const { return endCos.Get(ray); }
    double GetEndSin(int ray) const { return endSin.Get(ray); }
    double GetMinStart() const { return minStart; }
    double GetMaxEnd() const { return maxEnd; }
    bool IsCentreInside() const { return centreInside; }
    bool IsCentreOnBoundary() const { return centreOnBoundary; }
    bool IsOffGrid() const { return offGrid; }
    bool CoversCorners() const { return coverCorners; }
    const BoundingBox& GetCoveredBox() const { return coveredBox; }
    const Point2D& GetCentre() const { return centre; }
    double GetCellStep() const { return cellStep; }
    // The layout's origin in part coordinates: the covered box's lowest
    // corner. The polar grids' origins and extents are taken from it.
    double GetOriginX() const { return coveredBox.minX; }
    double GetOriginY() const { return coveredBox.minY; }
    double GetBoxShiftX() const { return boxShiftX; }
    double GetBoxShiftY() const { return boxShiftY; }

private:
    void GetAngleRange(double& low, double& high) const;
    void ComputeSpiralOffsets();
    void ThinRadialRays();
    int CountThinning(int step, int ray, int e, int d) const;
    void ComputeCoveredBox();

    BoundingBox coveredBox;
    BoundingBox layoutBox;
    BoundingBox areaBox;
    Point2D centre;
    DoubleArray angles;
    int rayCount = 0;
    std::unique_ptr<TransformationMatrix[]> rayMatrices;
    DoubleArray startDistance;
    DoubleArray endDistance;
    DoubleArray fullEndDistance;
    double minStart = 0.0;
    double maxEnd = 0.0;
    IntArray firstCell;
    IntArray firstCellBeforeThinning;
    IntArray lastCell;
    int minFirstCell = 0;
    int maxLastCell = 0;
    IntArray cellFirstRay;
    IntArray cellLastRay;
    // The step the two tables above begin with: 0, or minFirstCell when a
    // spiral's ray starts a step before the centre's ring.
    int cellStepBase = 0;
    int firstRay = 0;
    int lastRay = -1;
    DoubleArray startCos;
    DoubleArray startSin;
    DoubleArray startRemainder;
    DoubleArray endCos;
    DoubleArray endSin;
    DoubleArray endRemainder;
    DoubleArray spiralOffset;
    bool centreInside = false;
    bool centreOnBoundary = false;
    bool rayOrderFlag = false;
    bool passOrderFlag = false;
    bool spiral = false;
    bool thinRays = false;
    bool coverCorners = false;
    bool halveThinning = false;
    bool offGrid = false;
    double minDistance = 0.0;
    double maxAngleStep;
    double cellStep = 0.0;
    double arcStep = 0.0;
    double margin = 0.0;
    double boxShiftX = 0.0;
    double boxShiftY = 0.0;
};

} // namespace kx
