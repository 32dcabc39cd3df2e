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

// The case partners of a text unit that LCase and UCase give, a regular
// expression that ignores case and text comparison alike: those of ASCII
// and Latin-1 letters.
char16_t LowerUnit(char16_t c);
char16_t UpperUnit(char16_t c);

} // namespace kx::KxScript::vbs
