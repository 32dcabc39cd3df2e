#pragma once

#include <memory>

#include "wizard/script/KxScriptEngine.h"

namespace kx::KxScript {

// VBScript by our own interpreter (wizard/script/vbs). Kernel objects are
// reached through their dispatch members: o.m args calls m as method or
// property get, o.p = e puts, Set o.p = o2 puts by reference, x(i) on an
// object calls its member 0. A plain variable passed to a member goes by
// reference (VT_BYREF|VT_VARIANT) and takes back what the member wrote.
std::unique_ptr<IScriptEngine> MakeVBScriptEngine(CKxObjectModelFactory* factory);

} // namespace kx::KxScript
