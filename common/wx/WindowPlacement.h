#pragma once

#include <string>

#include "common/RegistryHelpers.h"

class wxTopLevelWindow;

// Remembers where a window was: a 44-byte record (length, flags, show state,
// minimised position, maximised position, normal rectangle; little-endian
// 32-bit fields) kept as a binary value of a profile's "Settings" section.
namespace kx {

// Stores window's placement under name. False for a null window, an empty
// name, or when the profile cannot be written.
bool SaveWindowPlacement(const wxTopLevelWindow* window, const std::string& name,
                         const Profile& profile = KernelProfile());

// Applies the placement stored under name to window: its normal rectangle,
// maximised when it was left maximised, never minimised (a window closed
// minimised comes back in its normal state). A rectangle that lies on no
// display any more is moved onto the main one. False, with the window
// unchanged, for a null window, an empty name, no stored value, or a value
// that is not a sound 44-byte record.
bool RestoreWindowPlacement(wxTopLevelWindow* window, const std::string& name,
                            const Profile& profile = KernelProfile());

} // namespace kx
