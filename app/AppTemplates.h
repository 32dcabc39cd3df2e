#pragma once

// The program's own dialog templates (resources/app/xrc) join the built-in
// ones the first time a dialog of the program needs them.
namespace kx::app {

void UseAppTemplates();

} // namespace kx::app
