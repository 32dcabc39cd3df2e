/*
 * Stands in for the wizard window where none is drawn, recording its state and passing WM_CLOSE,
 * sent or posted, to the navigator's close events.
 */
#include "wizard/html/KxHtmlWizardHeadless.h"

#include <wx/app.h>

namespace kx::KxScript {

HeadlessHtmlWizardDialog::HeadlessHtmlWizardDialog(CKxHtmlWizardNavigator& navigator) : navigator_(navigator) {}

HeadlessHtmlWizardDialog::~HeadlessHtmlWizardDialog()
{
    *alive_ = false;
}

std::int64_t HeadlessHtmlWizardDialog::SendMessage(std::uint32_t message, std::uint64_t, std::int64_t)
{
    if (message != WM_CLOSE)
        return 0;
    navigator_.OnClose();
    visible_ = false;
    return 0;
}

void HeadlessHtmlWizardDialog::PostMessage(std::uint32_t message, std::uint64_t, std::int64_t)
{
    posted_.push_back(message);
    // The task may run after this object is gone, so it holds a weak token and touches the object
    // only while that token is alive and true.
    if (wxTheApp)
        wxTheApp->CallAfter([alive = std::weak_ptr<bool>(alive_), this] {
            if (const auto token = alive.lock(); token && *token)
                DeliverPosted();
        });
}

void HeadlessHtmlWizardDialog::DeliverPosted()
{
    std::vector<std::uint32_t> messages;
    // Swapped out first: a message posted during delivery waits for the next round and does not
    // disturb the loop.
    messages.swap(posted_);
    for (std::uint32_t message : messages)
        SendMessage(message, 0, 0);
}

void HeadlessHtmlWizardDialog::UpdateButtons(int index, int count, int nextState)
{
    buttons_.index = index;
    buttons_.count = count;
    if (nextState == kNextEnabled || nextState == kNextDisabled)
        buttons_.nextState = nextState;
}

bool HeadlessHtmlWizardDialog::Show()
{
    const bool was = visible_;
    visible_ = true;
    return was;
}

} // namespace kx::KxScript
