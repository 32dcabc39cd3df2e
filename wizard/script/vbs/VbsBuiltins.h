#pragma once

#include <string>
#include <vector>

#include "wizard/script/vbs/VbsValue.h"

// The built-in functions and constants of the VBScript interpreter.
namespace kx::KxScript::vbs {

class Interpreter;

// True when lower names a built-in function; result then holds what the
// call with args (values as evaluated, objects not yet read) gave.
bool CallBuiltin(Interpreter& interpreter, const std::string& lower, std::vector<Value>& args, Value& result);
bool IsBuiltin(const std::string& lower);
// The value of a vb constant.
bool BuiltinConstant(const std::string& lower, Value& value);
// A name of the language this interpreter leaves out (dates, Eval, ...):
// the feature's name for the error.
bool LeftOutFeature(const std::string& lower);

} // namespace kx::KxScript::vbs
