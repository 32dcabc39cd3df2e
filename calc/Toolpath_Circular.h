#pragma once

#include "calc/Toolpath3DRound_Base.h"

namespace kx {

// The strategy of codes 14 and 15: rings of equal distance about the
// strategy centre, or one continuous spiral.
class Toolpath_Circular : public Toolpath3DRound_Base {
public:
    explicit Toolpath_Circular(Operation* operation);
    ~Toolpath_Circular() override;

    void Setup(InterZGrid* grid, double lowestLevel, double topLevel) override;
    // Drops the middle of three points of a flat ring whose inner
    // neighbours lie at the same height.
    void RemoveFlatRingPoints();

    // The largest angle between two consecutive points of a ring.
    double MaxAngleStep(int ring, int ray) const;
    // How many rays on from ray the walk may step within angle a.
    int RaysWithinAngle(double a, int ray, int walkLastRay, int step) const;
    // Whether the next ring's first cell lies beside the last movement's.
    bool NextRingStartsBeside(int nextRing, bool lastRingOfOrder) const;

protected:
    void WalkPasses(double progressStart, double progressEnd) override;
    void CalculateCircles(double progressStart, double progressEnd);
    void CircularFeedFactor(int row, int column, double z, int ringDirection, int ring, bool firstRay);

    bool meanderPasses = false;
    bool freshMaterial = false;
    double maxAngleStepOuter;
    double maxAngleStepInner;
};

} // namespace kx
