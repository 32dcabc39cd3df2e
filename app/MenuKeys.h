#pragma once

#include <string>

namespace kx::app {

// A menu text as the toolkit reads it. The keys after the tab are written
// the way the program's texts write them ("Crtl+W", "Ctrl +", "Ctrl -");
// the toolkit takes only its own spelling ("Ctrl+W", "Ctrl++", "Ctrl+-")
// and would read "Crtl+W" as the W key alone. Keys it could not name are
// left out, so no text ever binds a key it does not show.
std::string ToolkitMenuText(const std::string& text);

} // namespace kx::app
