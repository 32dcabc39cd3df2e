#pragma once

// While a simulation is paused the main window is given back so that the
// user can look at what has been cut so far. The paused run still holds the
// part, its operations and toolpaths, the machine and the progress window:
// only commands that change no more than how the project is shown may run
// until it goes on.
namespace kx::app {

// Whether the command (its system number) may run while a simulation is
// paused: the views, the panes, the bars and help.
bool RunsWhileSimulationPaused(int command);

} // namespace kx::app
