#pragma once

#include <cstdint>

#include "calc/Toolpath3DSquare_Base.h"

namespace kx {

// The strategy of codes 7 and 8: per roughing layer one continuous spiral
// about the centre of the tool-centre grid, from its rim in (7) or from the
// centre out (8), its radius changing by one toolpath distance per turn and
// each turn cut as segments about one step size long. Points lie at free
// positions and take the height of the nearest cell; what lies outside the
// grid rectangle is clipped away.
class Toolpath_Spiral : public Toolpath3DSquare_Base {
public:
    explicit Toolpath_Spiral(Operation* operation);
    ~Toolpath_Spiral() override;

    void SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool strategyAngle, double lowestLevel,
                      double topLevel) override;
    int Calculate(double from, double to) override;

    struct XY {
        double x;
        double y;
    };

    // The layout of the turns, in cells, on a grid whose last row and
    // column indices are maxRow and maxColumn.
    static double LargestRadius(int maxRow, int maxColumn, bool corners);
    static int TurnCount(double largestRadius, int distanceFactor);
    static int SegmentCount(double radius, bool outsideIn, int distanceFactor, int stepsizeFactor);

protected:
    void CalculateSpiral(bool outsideIn, double from, double to);
    bool SpiralPoint(XY a, XY b, XY c);
    bool SpiralMove(XY p, double z, std::int32_t moveType);
    void SpiralMovePlain(XY p, double z, std::int32_t moveType, float feedFactor);
    float FirstTurnFeedFactor(XY p, double z) const;
    float SpiralFeedFactor(XY p, double z) const;
    int CellRow(double x) const;
    int CellColumn(double y) const;
    double GridHeight(XY p, bool clampToLayer) const;
    bool Skipped(XY p) const;
    double Width(XY a, XY b, double heightB) const;
    void FillSpiralMovement(CUTTERMOVEMENT& m, XY p, double z, std::int32_t moveType, float feedFactor) const;

    double lastX = 0.0;
    double lastY = 0.0;
    XY previousTurnBefore{0.0, 0.0};
    bool firstTurn = false;
    XY nextPoint{0.0, 0.0};
    XY previousPoint{0.0, 0.0};
    XY nextTurnPoint{0.0, 0.0};
    XY previousTurnPoint{0.0, 0.0};
    // The layer being cut, the point before a stretch of skipped cells and
    // whether the last point was dropped at the ambient level.
    std::uint16_t spiralLayer = 0;
    XY beforeSkipped{0.0, 0.0};
    bool spiralState = false;
};

} // namespace kx
