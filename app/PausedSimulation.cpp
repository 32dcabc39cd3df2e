#include "app/PausedSimulation.h"

#include <algorithm>
#include <array>

namespace kx::app {

namespace {

// Tool bar, status bar, large buttons, geometry information, tree, NC file
// list, thumbwheels; layout, subjects, viewpoints, zooms and the mouse
// functions; the next and previous pane; help and About.
constexpr std::array kViewingCommands = {
    59392, 32878, 59393, 32775, 32776, 32909, 32901, 32777, 32778, 32779,
    32780, 32781, 32782, 32783, 32784, 32785, 32786, 32787, 32788, 32800,
    32801, 32802, 32805, 32806, 32807, 32808, 57680, 57681, 32865, 32837,
    57664, 57669, 57670,
};

} // namespace

bool RunsWhileSimulationPaused(int command)
{
    return std::find(kViewingCommands.begin(), kViewingCommands.end(), command) != kViewingCommands.end();
}

} // namespace kx::app
