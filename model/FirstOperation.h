#pragma once

namespace kx {

class Operation;

// The first 3D or bitmap operation of its part: it always roughs in layers,
// which its sheet shows on and fixed.
bool IsFirstOfItsKind(const Operation& operation);

} // namespace kx
