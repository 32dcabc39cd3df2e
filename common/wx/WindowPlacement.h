#pragma once

#include <string>

#include <wx/gdicmn.h>

#include "common/RegistryHelpers.h"

class wxTopLevelWindow;

// Remembers where a window was: a 44-byte record (length, flags, show state,
// minimised position, maximised position, normal rectangle; little-endian
// 32-bit fields) kept as a binary value of a profile's "Settings" section.
namespace kx {

// The rectangle a window has while it is neither maximised nor minimised,
// followed through its moves and sizes, so that a maximised window still
// knows where it goes back to. The window manager may report a window's
// maximised size before the new state or after it: a size taken while the
// window shows as maximised or minimised is not a normal one, and when the
// window turns out maximised at a size that fills its display's work area,
// that size, if taken, is given back for the one before it.
class NormalRectangle {
public:
    explicit NormalRectangle(const wxRect& start) : normal_(start), previous_(start) {}
    // The window now lies at rect, in the state it shows.
    void Moved(const wxRect& rect, bool maximized, bool iconized);
    // The window has just become maximised; rect is where it lies now, on a
    // display whose work area is workArea.
    void Maximized(const wxRect& rect, const wxRect& workArea);
    const wxRect& Get() const { return normal_; }

private:
    wxRect normal_;
    wxRect previous_;
};

// Follows window's normal rectangle from now on, as long as the window
// lives; RestoreWindowPlacement starts this, so SaveWindowPlacement stores
// a maximised window's rectangle from before it was maximised.
void FollowNormalRectangle(wxTopLevelWindow* window);

// Stores window's placement under name. False for a null window, an empty
// name, or when the profile cannot be written.
bool SaveWindowPlacement(const wxTopLevelWindow* window, const std::string& name,
                         const Profile& profile = KernelProfile());

// Applies the placement stored under name to window (and follows its normal
// rectangle from then on): its normal rectangle,
// maximised when it was left maximised, never minimised (a window closed
// minimised comes back in its normal state). A rectangle that lies on no
// display any more is moved onto the main one. False, with the window
// unchanged, for a null window, an empty name, no stored value, or a value
// that is not a sound 44-byte record.
bool RestoreWindowPlacement(wxTopLevelWindow* window, const std::string& name,
                            const Profile& profile = KernelProfile());

} // namespace kx
