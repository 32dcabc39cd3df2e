#pragma once

namespace kx {

// Makes every picture format the toolkit can read and write available to
// wxImage. Formats already added (the program's start adds some) are kept:
// adding one twice makes the toolkit say so on the standard error.
void AddPictureHandlers();

} // namespace kx
