#pragma once

#include <wx/cursor.h>

#include "dialogs/sideview/FreeformEditing.h"

namespace kx {

// The pointer of the freeform view for a state of its editing; the shapes
// with no stock counterpart are our own images, made once.
const wxCursor& FreeformCursorImage(FreeformCursor cursor);

} // namespace kx
