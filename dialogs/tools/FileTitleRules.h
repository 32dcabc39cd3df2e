#pragma once

#include <string>

// The checks the tool settings dialogs make of a file name before the
// library's own.
namespace kx {

// True when title holds a character a file name of the drivers folder may
// not hold (? / " < > * |) or begins with '$'.
inline bool HasForbiddenFileCharacter(const std::string& title)
{
    return title.find_first_of("?/\"<>*|") != std::string::npos || (!title.empty() && title[0] == '$');
}

} // namespace kx
