#include "common/wx/MessageTargetLink.h"

#include <cstdint>

#include <wx/window.h>

namespace kx {

namespace {

// The client data of a window may be anybody's: only a record that carries
// this tag is a link.
constexpr std::uint64_t kLinkTag = 0x4b784d7367546774ull; // "KxMsgTgt"

struct Link {
    std::uint64_t tag = kLinkTag;
    IMessageTarget* target = nullptr;
};

} // namespace

void LinkMessageTarget(wxWindow* window, IMessageTarget* target)
{
    if (!window)
        return;
    auto* old = static_cast<Link*>(window->GetClientData());
    if (old && old->tag == kLinkTag) {
        window->SetClientData(nullptr);
        delete old;
    } else if (old) {
        return; // the window's client data is somebody else's
    }
    if (target)
        window->SetClientData(new Link{kLinkTag, target});
}

IMessageTarget* LinkedMessageTarget(wxWindow* window)
{
    if (!window)
        return nullptr;
    const auto* link = static_cast<const Link*>(window->GetClientData());
    return link && link->tag == kLinkTag ? link->target : nullptr;
}

} // namespace kx
