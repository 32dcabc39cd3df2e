#pragma once

#include <string>
#include <vector>

// The welcome screen's choices apart from any window, so that they can be
// checked without a display: the default machine of every new project and
// the measurement unit. Messages go through the user interface of
// common/UserInterface.h.
namespace kx {

class KxProject;
class Library_ToolBase;
class Preferences;

// The names of the library's machines, sorted, for the user to choose from.
std::vector<std::string> InitialMachineNames(const Library_ToolBase& machines);

// OK of the welcome screen: machine is the chosen name ("" for none), unit
// 0 millimetre, 1 inch, -1 none. The first missing choice is said and the
// result is false; otherwise the machine becomes the default project's, the
// unit the preferences', and the wizard's floating block takes the unit's
// sizes.
bool ApplyInitialSettings(const std::string& machine, int unit, KxProject** defaultProject,
                          const Library_ToolBase& machines, Preferences& preferences);

} // namespace kx
