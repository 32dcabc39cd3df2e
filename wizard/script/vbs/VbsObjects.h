#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "wizard/script/vbs/VbsValue.h"

// The objects the language makes with New besides a script's own classes:
// RegExp, with the Matches, Match and SubMatches it hands out.
namespace kx::KxScript::vbs {

// The object New makes of a class name the language knows itself; false
// for any other name. work hears of a long piece of work the object does
// (a regular expression's matching) about every statement's worth; it may
// end that work by raising an error.
bool NewBuiltinObject(const std::string& lower, std::function<void()> work, Value& made);

// GetIDsOfNames over a fixed list of lower-case member names, the case of
// the name asked for ignored: its dispatch id is its index plus first.
HRESULT IdOfMemberName(std::span<const char* const> known, DISPID first, const char* const* names,
                       std::uint32_t count, DISPID* ids);

// Subjects longer than this many characters are refused: the matcher holds
// a subject as 32-bit characters.
constexpr std::size_t kMaxRegExpSubject = std::size_t{1} << 24;
constexpr std::size_t kMaxRegExpPattern = 2000;

} // namespace kx::KxScript::vbs
