#pragma once

#include <cstdint>
#include <functional>

#include "calc/Toolpath3DSquare_Base.h"

namespace kx {

class Contourline;
class PositionAllocRegistry;
struct TracingSettings;

// The strategy of code 9: once around the footprint of the part, along the
// cells where the tool-centre grid leaves the ambient level, repeated for the
// roughing layers down to that level.
class Toolpath_Contour : public Toolpath3DSquare_Base {
public:
    explicit Toolpath_Contour(Operation* operation);
    ~Toolpath_Contour() override;

    // These strategies ignore the strategy angle.
    void SetupOptions(InterZGrid* grid, bool rotary, bool tilted, bool strategyAngle, double lowestLevel,
                      double topLevel) override;
    int Calculate(double from, double to) override;

    // Cuts off the small loop an offset outline makes at an inner corner:
    // four movements at one height whose first and third segments cross
    // become three, the middle one at the crossing. progress hears the
    // share of the movements gone through, once every kLoopsReportEvery.
    void RemoveContourLoops(const std::function<void(double)>& progress = {});
    static constexpr std::int64_t kLoopsReportEvery = 1 << 16;

protected:
    // The tracer's settings of this operation; a cancel asked between two
    // contours is seen through the progress observer.
    TracingSettings MakeTracingSettings(int thinningFactor);
    // Runs body, mapping a cancel or a shortage of memory to its result and
    // emptying the movement list then; the position lists of the run are
    // freed whatever the outcome.
    int RunGuarded(const std::function<void(PositionAllocRegistry&)>& body);
    // Reports the position; a false answer of the observer cancels.
    void ReportProgress(double position);
    // Starts a move to a cell: the pass start once per layer, and a move at
    // or over the clearance height stays at a higher height already reached.
    void BeginMove(int row, int column, double& z, std::int32_t& moveType, float& feedFactor);

private:
    void CalculateContourPasses(PositionAllocRegistry& registry);
    void ContourMove(int row, int column, double z, std::int32_t moveType, float feedFactor);
};

} // namespace kx
