#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wizard/html/KxHtmlWizardNavigator.h"

namespace kx::KxScript {

// The wizard window without a window: it keeps what a window would show
// (visibility, caption, the buttons' last state) and turns WM_CLOSE into the
// close events. It has no web view, so pages are listed and walked but not
// displayed.
class HeadlessHtmlWizardDialog : public IHtmlWizardDialog {
public:
    struct Buttons {
        int index = 0;
        int count = 0;
        int nextState = kNextDisabled;
    };

    explicit HeadlessHtmlWizardDialog(CKxHtmlWizardNavigator& navigator);
    ~HeadlessHtmlWizardDialog() override;

    // WM_CLOSE: the navigator's close events, then the window hides.
    std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;
    // Kept until DeliverPosted, which the user-interface thread's next turn
    // runs when there is one.
    void PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;
    // Sends every message posted so far, in order.
    void DeliverPosted();

    IHtmlWizardBrowser* Browser() override { return nullptr; }
    void UpdateButtons(int index, int count, int nextState) override;
    void SetCaption(const std::string& text) override { caption_ = text; }
    bool IsVisible() const override { return visible_; }
    bool Show() override;
    void ShowHelpTopic(int topic) override { (void)topic; }

    const Buttons& LastButtons() const { return buttons_; }
    const std::string& Caption() const { return caption_; }

private:
    CKxHtmlWizardNavigator& navigator_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::uint32_t> posted_;
    Buttons buttons_;
    std::string caption_;
    // The window is visible from its creation.
    bool visible_ = true;
};

} // namespace kx::KxScript
