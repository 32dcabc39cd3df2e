#pragma once

#include <cstdint>

#include "calc/Toolpath23D_Base.h"

namespace kx {

class InterZGrid;
class Operation;

// How far a straight move may pass below the height the grids ask for
// between two cell centres before it is turned into a corner, in mm: the
// grids' own heights vary by more than this along a smooth slope, so a
// smaller figure would add corners where nothing is cut.
inline constexpr double kWallTolerance = 0.004;
// How far a feed move that replaces a run of moves may pass from a point
// it leaves out, in mm: a quarter of kWallTolerance, so that over gentle
// ground the joined move still passes the wall check without a corner.
inline constexpr double kMergeTolerance = kWallTolerance / 4.0;

// The toolpath of a 3D or bitmap operation: the base of the eight strategies,
// each made for its operation by the operation's strategy code. It holds a
// snapshot of the operation's parameters taken at the start of each
// calculation, the roughing layers, the feed factors of deep cuts and the
// vertical-wall tests.
class Toolpath3D_Base : public Toolpath23D_Base {
public:
    explicit Toolpath3D_Base(Operation* operation);
    ~Toolpath3D_Base() override;

    Operation_Base* GetOperation() const override;
    Operation* GetOperation3D() const { return operation; }

    // Takes the parameter snapshot of one calculation.
    virtual void Setup(InterZGrid* grid, double lowestLevel, double topLevel);
    // Fills the movement list; a calculation result. A strategy without its
    // own walk has no toolpath to give and fails.
    virtual int Calculate(double from, double to);
    virtual void BeginCalculation() {}
    virtual void EndCalculation() {}
    virtual bool LinkToMove(CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor);

    void SetAlwaysStayLow(bool flag) { alwaysStayLow = flag; }
    bool GetAlwaysStayLow() const { return alwaysStayLow; }

    // Roughing layers. GetLayerCount answers 0 when the layers have no
    // thickness while there is depth to cut: no layering can be made.
    double GetLayerDepth(bool tilted) const;
    double GetLayerThickness(bool alongToolAxis) const;
    int GetLayerCount() const;
    void ComputeLayerBounds(int layer);
    virtual void BeginLayer(int layer);
    double GetLayerBottom() const { return layerBottom; }
    double GetLayerTop() const { return layerTop; }

    // The width of the cutter's bottom: 0 for a pointed conic cutter, the
    // tip diameter for the cones with a flat or ball tip, else the diameter.
    double GetEffectiveCutterWidth() const;
    double GetCutterTipWidth() const { return GetEffectiveCutterWidth(); }
    bool IsCloserThanLimit(double d) const { return d < closeLimit; }
    bool IsCloserThanDiagonal(double d) const { return d < diagonalLimit; }

    // The feed factor of a cut depth below the current layer's top.
    float GetFeedFactorForDepth(double depth) const;
    float GetStartFeed() const { return startFeed; }
    float GetShallowFeed() const { return shallowFeed; }
    float GetMediumFeed() const { return mediumFeed; }
    bool IsStartFeedReduced() const { return startFeedReduced; }

    // Vertical-wall tests between two grid cells.
    bool IsSteep(int row1, int column1, double z1, int row2, int column2, double z2) const;
    bool FindVerticalPlaneTop(int row1, int column1, double z1, int row2, int column2, double z2, bool useRatio,
                              double zNext, double floor, double& top) const;
    bool IsVerticalPlaneStep(int row1, int column1, double z1, int row2, int column2, double z2, double zNext,
                             double zReference, bool& isWall) const;
    static bool IntersectSegments(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                  double y4, double& x, double& y);

protected:
    static constexpr std::int32_t kNoMovement = -2147483647;

    // The steps of a lift lowered into a link, as the round and the square
    // toolpaths take them. TakeLink makes movements index - 1 and index a
    // link at heights h1 and h2, a rapid or layer-top move becoming a feed
    // move, also in movement, and leaves the cutter at h2.
    void TakeLink(CUTTERMOVEMENT& movement, std::int32_t moveType, float feedFactor, std::int64_t index, double h1,
                  double h2, bool keepPositions);
    // After a link that ends at movement j, which the link rewrote from
    // movement: the moves the link left standing in the same cell above it
    // go, and the list is cleaned up again.
    void DropMovesAfterLink(std::int64_t j, const CUTTERMOVEMENT& movement);

    // The settings and the walk's state as they stand; see Toolpath23D_Base.
    Toolpath3D_Base(const Toolpath3D_Base& other) = default;

    // The tool-centre grid's threads.
    int CleanUpThreads() const override;

    InterZGrid* toolCentreGrid = nullptr;
    Operation* operation;
    double lowestLevel = 0.0;
    double topLevel = 0.0;
    bool isRotary = false;
    bool isTilted = false;
    int skipAmbient = 0;
    int layerCount = 1;
    double effectiveFreeMovementHeight = 0.0;
    double toolAmbientLevel = 0.0;
    double layerBottom = 0.0;
    double layerTop = 0.0;
    double segmentTop = 0.0;
    double roughingSkin = 0.0;
    std::int32_t lastRow = kNoMovement;
    std::int32_t lastColumn = kNoMovement;
    double lastZ = 0.0;
    double toolpathDistance = 0.0;
    double toolpathStepsize = 0.0;
    bool fullWidthPasses = false;
    std::int32_t feedMoveType = 0;
    std::int32_t rapidMoveType = 1;
    std::int32_t layerTopMoveType = 5;
    std::int32_t approachMoveType = 4;
    double progressPosition = 0.0;
    bool prevSkipped = false;
    bool reducedFeed = false;
    bool alwaysStayLow = false;
    double gridSpacingX = 0.0;
    double gridSpacingY = 0.0;
    bool roughingVerticalPlaneCheck = false;
    bool checkForVerticalPlanes = false;
    double verticalPlaneHeight = 0.0;
    bool aboveClearance = false;
    std::uint16_t currentLayer = 0xFFFF;
    double freeMovementHeight = 0.0;
    double closeLimit = 0.0;
    double diagonalLimit = 0.0;
    double minimumLift = 1.0;
    bool startFeedReduced = false;
    double cutterDiameter = 0.0;
    double twiceDiameter = 0.0;
    double tenthDiameter = 0.0;
    float startFeed = 1.0f;
    float shallowFeed = 1.0f;
    float mediumFeed = 1.0f;
    bool needsPassAdjustment = false;
    bool passStarted = false;
    bool atStart = true;
};

} // namespace kx
