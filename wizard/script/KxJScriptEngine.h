#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wizard/script/KxScriptEngine.h"

namespace kx::KxScript {

// JScript on Duktape. Objects of the kernel appear to scripts as Proxies:
// reading a member invokes it without arguments, calling it at a call site
// (o.m(a, b)) invokes it with the call's arguments, writing puts the
// property and `in` asks for the name. Names are looked up at every use,
// since elements of collections come and go under their names.
std::unique_ptr<IScriptEngine> MakeJScriptEngine(CKxObjectModelFactory* factory);

// The procedures of a JScript text: the functions declared as statements
// at the outer level (`function NAME` outside every brace), in source
// order. Strings, comments and regular expressions are skipped.
std::vector<std::string> DeclaredFunctions(const std::string& code);

} // namespace kx::KxScript
