#pragma once

#include <cstdint>

namespace kx {

class OperationBitmap;

// A bitmap operation's grey-scale picture as a flat relief image at the
// lower of its two Z levels, or wrapped round its cylinder on the rotation
// axis; a fast draw over the per-item limit draws only its first rows.
void DrawBitmapRelief(const OperationBitmap& operation, bool fast, std::int64_t limit);

} // namespace kx
