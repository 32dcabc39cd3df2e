#pragma once

#include <string>

#include "wizard/script/vbs/VbsValue.h"

// The objects the language makes with New besides a script's own classes:
// RegExp, with the Matches, Match and SubMatches it hands out.
namespace kx::KxScript::vbs {

// The object New makes of a class name the language knows itself; false
// for any other name.
bool NewBuiltinObject(const std::string& lower, Value& made);

// Subjects longer than this are refused: the matcher recurses once per
// character and would run out of stack.
constexpr std::size_t kMaxRegExpSubject = 4000;
constexpr std::size_t kMaxRegExpPattern = 2000;

} // namespace kx::KxScript::vbs
