#pragma once

#include "common/MessageTarget.h"

class wxWindow;

// Ties a message target to its window, so that code that knows only the
// window (the kernel knows the main window as the application's top window)
// reaches the target. The link lives in the window's client data.
namespace kx {

// Links target to window; null unlinks.
void LinkMessageTarget(wxWindow* window, IMessageTarget* target);
// The target linked to window; null for a null window or one without.
IMessageTarget* LinkedMessageTarget(wxWindow* window);

} // namespace kx
