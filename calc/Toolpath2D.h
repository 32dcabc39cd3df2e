#pragma once

#include <cstdint>
#include <vector>

#include "calc/Toolpath23D_Base.h"

namespace kx {

class Operation2D;
class OperationZGrid;
class Shape;

// The toolpath of a 2D operation: every chain of outlines followed at the
// pen-down level (in depth layers when roughing), lifting to the pen-up
// level between chains. With RelativeToPart each outline step takes its
// height from the operation's projection grid of the part; on a part turned
// about the rotation axis Y is wrapped round the cylinder of the part's top.
class Toolpath2D : public Toolpath23D_Base {
public:
    Toolpath2D(Operation2D* operation, IProgressObserver* observer);
    ~Toolpath2D() override;

    Operation_Base* GetOperation() const override;

    // 0 done, 1 cancelled, 2 failed; a cancelled or failed calculation
    // leaves the list empty and the toolpath outdated.
    int Calculate();
    std::int64_t GetLayerCount() const;
    double GetLayerZ(std::int32_t layer) const;
    // Rebuilds the chain lists; the progress total.
    std::int64_t BuildShapeGroups();
    void FreeShapeGroups();
    void ProjectSegment(double x1, double y1, double x2, double y2, double zOffset, const OperationZGrid& grid);

private:
    int CalculatePaths(bool rotary);
    bool Report(std::int64_t count, std::int64_t total);

    Operation2D* operation;
    std::vector<std::vector<Shape*>> shapeGroups;
    OperationZGrid* grid;
    // Set for one calculation.
    bool rotary = false;
    double cylinderRadius = 0.0;
    double partTop = 0.0;
    double translationZ = 0.0;
};

} // namespace kx
