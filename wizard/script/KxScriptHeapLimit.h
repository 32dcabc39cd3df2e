#pragma once

#include <cstddef>

namespace kx::KxScript {

// The most memory one engine's scripts may hold, in bytes: the registry's
// "Preferences General" value ScriptHeapLimitMB, 512 MB when it is absent or
// not a positive number. An engine that reaches it ends the script with
// "Out of memory".
std::size_t ScriptHeapLimit();

} // namespace kx::KxScript
