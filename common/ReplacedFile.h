#pragma once

#include <string>

namespace kx {

// The file a write of the path replaces: the target of a symbolic link, else
// the path itself. A question before replacing names this file.
std::string ReplacedFile(const std::string& path);

} // namespace kx
