#pragma once

#include <string>

// The folders of the user running the program, as the desktop names them.
namespace kx {

// $HOME, else the home folder of the user's account; empty when neither
// is known.
std::string UserHomeFolder();

// Where programs keep the user's own data: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share.
std::string UserDataHome();

} // namespace kx
