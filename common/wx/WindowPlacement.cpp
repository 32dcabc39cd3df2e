/*
 * Saves a top-level window's show state and normal rectangle as a binary profile value and applies
 * them again. A map shared by the functions here holds one NormalRectangle per followed window;
 * handlers bound to the window keep it current and remove it when the window is destroyed. Saving
 * looks the window up in that map, so following has to start before the window is maximised for
 * its earlier rectangle to be known.
 */
#include "common/wx/WindowPlacement.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <wx/display.h>
#include <wx/toplevel.h>

namespace kx {
namespace {

constexpr char kSection[] = "Settings";
constexpr std::uint32_t kRecordSize = 44;

// Show states of the record.
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kShowMinimized = 2;
constexpr std::uint32_t kShowMaximized = 3;

// Eleven fields of four bytes make up the 44 bytes. Encode and Decode must go through them in the
// same order, as the stored bytes carry no field names.
struct PlacementRecord {
    std::uint32_t length = kRecordSize;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = kShowNormal;
    std::int32_t minX = -1, minY = -1;
    std::int32_t maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Writes the lowest byte first whatever the machine's own order, and moves at past the field: 44
// becomes the bytes 44, 0, 0, 0.
void Put(std::array<unsigned char, kRecordSize>& bytes, std::size_t& at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at++] = static_cast<unsigned char>(value >> (8 * i));
}

// Does no bounds check: the caller makes sure that four bytes remain at at.
std::uint32_t Get(const std::vector<unsigned char>& bytes, std::size_t& at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[at++]) << (8 * i);
    return value;
}

std::array<unsigned char, kRecordSize> Encode(const PlacementRecord& r)
{
    std::array<unsigned char, kRecordSize> bytes{};
    std::size_t at = 0;
    for (std::uint32_t field : {r.length, r.flags, r.showCmd})
        Put(bytes, at, field);
    for (std::int32_t field : {r.minX, r.minY, r.maxX, r.maxY, r.left, r.top, r.right, r.bottom})
        Put(bytes, at, static_cast<std::uint32_t>(field));
    return bytes;
}

PlacementRecord Decode(const std::vector<unsigned char>& bytes)
{
    PlacementRecord r;
    std::size_t at = 0;
    r.length = Get(bytes, at);
    r.flags = Get(bytes, at);
    r.showCmd = Get(bytes, at);
    for (std::int32_t* field : {&r.minX, &r.minY, &r.maxX, &r.maxY, &r.left, &r.top, &r.right, &r.bottom})
        *field = static_cast<std::int32_t>(Get(bytes, at));
    return r;
}

// A rectangle left on a display that is gone goes to the main display's
// work area, keeping its size.
wxRect OntoADisplay(wxRect rect)
{
    // Sharing any part of a display's area is enough for the rectangle to stay where it is.
    const unsigned count = wxDisplay::GetCount();
    for (unsigned i = 0; i < count; ++i)
        if (wxDisplay(i).GetGeometry().Intersects(rect))
            return rect;
    if (count == 0)
        return rect;
    rect.SetPosition(wxDisplay(0u).GetClientArea().GetPosition());
    return rect;
}

// The followed windows and their normal rectangles, all on the
// user-interface thread.
std::map<const wxTopLevelWindow*, std::shared_ptr<NormalRectangle>>& Followed()
{
    // Allocated once and not destroyed at exit, so a window that goes late can still erase its
    // entry.
    static auto* followed = new std::map<const wxTopLevelWindow*, std::shared_ptr<NormalRectangle>>;
    return *followed;
}

NormalRectangle* FollowedRectangle(const wxTopLevelWindow* window)
{
    const auto found = Followed().find(window);
    return found == Followed().end() ? nullptr : found->second.get();
}

} // namespace

void NormalRectangle::Moved(const wxRect& rect, bool maximized, bool iconized)
{
    // An unchanged rectangle is ignored: move and size events may report the same one twice, and
    // storing it again would overwrite previous_ with a copy of normal_.
    if (maximized || iconized || rect == normal_)
        return;
    previous_ = normal_;
    normal_ = rect;
}

// Example: normal_ is 800x600 when a size event reports 1920x1050 before the window shows as
// maximised, so Moved takes it and keeps 800x600 in previous_. If the work area is 1920x1050, this
// call puts 800x600 back. Only one step is remembered.
void NormalRectangle::Maximized(const wxRect& rect, const wxRect& workArea)
{
    const bool fills = rect.GetWidth() >= workArea.GetWidth() && rect.GetHeight() >= workArea.GetHeight();
    if (fills && rect == normal_)
        normal_ = previous_;
}

void FollowNormalRectangle(wxTopLevelWindow* window)
{
    // A second call would bind the handlers twice and replace the tracked rectangle.
    if (!window || FollowedRectangle(window))
        return;
    auto normal = std::make_shared<NormalRectangle>(window->GetRect());
    Followed()[window] = normal;
    // The handlers share ownership of the rectangle, so it outlives its map entry for as long as
    // they are bound.
    auto moved = [window, normal](wxEvent& event) {
        event.Skip();
        normal->Moved(window->GetRect(), window->IsMaximized(), window->IsIconized());
    };
    window->Bind(wxEVT_SIZE, [moved](wxSizeEvent& event) { moved(event); });
    window->Bind(wxEVT_MOVE, [moved](wxMoveEvent& event) { moved(event); });
    window->Bind(wxEVT_MAXIMIZE, [window, normal](wxMaximizeEvent& event) {
        event.Skip();
        const int display = wxDisplay::GetFromWindow(window);
        normal->Maximized(window->GetRect(),
                          wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea());
    });
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events of child windows propagate up to here too; only the window's own ends the
        // following.
        if (event.GetEventObject() == window)
            Followed().erase(window);
    });
}

bool SaveWindowPlacement(const wxTopLevelWindow* window, const std::string& name,
                         const Profile& profile)
{
    if (!window || name.empty())
        return false;
    PlacementRecord record;
    // Minimised is tested first, so a window that reports both states is stored as minimised.
    record.showCmd = window->IsIconized()    ? kShowMinimized
                     : window->IsMaximized() ? kShowMaximized
                                             : kShowNormal;
    const NormalRectangle* normal = FollowedRectangle(window);
    const wxRect rect = normal && record.showCmd != kShowNormal ? normal->Get() : window->GetRect();
    record.left = rect.GetLeft();
    record.top = rect.GetTop();
    // Right and bottom lie one past the last pixel, unlike wxRect's GetRight: left 100 and width
    // 800 give 900, and restoring subtracts to get 800 again.
    record.right = rect.GetLeft() + rect.GetWidth();
    record.bottom = rect.GetTop() + rect.GetHeight();
    const auto bytes = Encode(record);
    return profile.WriteBinary(kSection, name, bytes);
}

bool RestoreWindowPlacement(wxTopLevelWindow* window, const std::string& name,
                            const Profile& profile)
{
    if (!window || name.empty())
        return false;
    FollowNormalRectangle(window);
    std::vector<unsigned char> bytes;
    // The exact size check is what lets Decode read without bounds checks.
    if (!profile.GetBinary(kSection, name, bytes) || bytes.size() != kRecordSize)
        return false;
    // Every state but maximised, minimised included, comes back as normal.
    const PlacementRecord record = Decode(bytes);
    const wxRect normal(record.left, record.top, record.right - record.left,
                        record.bottom - record.top);
    if (normal.GetWidth() <= 0 || normal.GetHeight() <= 0)
        return false;
    if (window->IsIconized())
        window->Iconize(false);
    // A maximised window is brought back first so that the size set below applies to its normal
    // state; one that is to stay maximised is left alone.
    if (window->IsMaximized() && record.showCmd != kShowMaximized)
        window->Maximize(false);
    const wxRect placed = OntoADisplay(normal);
    window->SetSize(placed);
    // The size may come back from the window manager only after the window
    // is maximised, when it no longer counts as a normal one.
    FollowedRectangle(window)->Moved(placed, false, false);
    // Maximising comes last, after the normal rectangle has been set and recorded, so the window
    // has a place to go back to.
    if (record.showCmd == kShowMaximized)
        window->Maximize(true);
    return true;
}

} // namespace kx
