#pragma once

#include <string>

namespace kx {

class Cutter;
class KxProject;
class MillingMachine;
class Part;

// The default project: the one project that keeps the defaults of new
// projects, parts and operations (with a template operation of each kind in
// its part 0) and stores them in the kernel's registry profile. The kernel
// owns the pointer; these functions take its address.

// A project that keeps templates, on an empty path and without progress
// observer, stored in *project (null when it cannot be made). Returns
// project.
KxProject** CreateDefaultProject(KxProject** project, const std::string& defaultPartName,
                                 const std::string& defaultOperationName, MillingMachine* machine, Cutter* cutter,
                                 const std::string& path);
// Part 0 of the default project; throws std::out_of_range when it has none.
Part* GetDefaultPart(KxProject** project);
// True when the default project exists, has a part and part 0 a machine.
bool DefaultProjectHasMachine(KxProject** project);
// Replaces part 0 by the one stored in the registry profile; the project
// file reader's result (0, warning bits or 6).
int ReloadDefaultProject(KxProject** project);
// Stores the geometry flags and, when it changed, part 0. True.
bool SaveDefaultProject(KxProject** project);
// Gives the default part the machine and its operation and templates the
// machine's speeds.
void SetDefaultProjectMachine(KxProject** project, MillingMachine* machine);
void DeleteDefaultProject(KxProject** project);
// Tells the user about a reload's missing machine (bit 0x10) and missing
// cutter (bit 0x20).
void ReportDefaultProjectWarnings(KxProject** project, int reloadResult);

} // namespace kx
