#pragma once

#include <memory>

#include "kernel/ProjectHost.h"

namespace kx {

// The two forms of project's geometry-information window on screen, made
// hidden under the message owner window: the expanded dialog first, then
// the compact sheet as wide as it, on page. Null when a template is missing.
std::unique_ptr<IGeometryInfoWindows> MakeGeometryInfoWindows(CProject& project, int page);

} // namespace kx
