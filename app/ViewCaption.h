#pragma once

#include <array>
#include <functional>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

namespace kx {
class CHoverImageButtonWithStyle;
}

class wxDC;

namespace kx::app {

// A small picture of the program's own: white, drawn on by draw, and white
// is then transparent.
wxBitmap DrawnPicture(const wxSize& size, const std::function<void(wxDC&)>& draw);

// The small title strip at the top of the tree and NC list panes and the
// button strip of the drawing area: a grey bar with a text and up to four
// small icon buttons that show or hide the two left panes. A click does
// nothing here: the button's command goes on to the parent pane, which asks
// the main window to toggle the pane.
class CViewCaption : public wxWindow {
public:
    // Style flags: which buttons are shown, where they sit, and the border.
    static constexpr int kShowTreeButton = 0x1;  // 1156 "Show Project Tree"
    static constexpr int kHideTreeButton = 0x2;  // 1155 "Hide Project Tree"
    static constexpr int kShowListButton = 0x4;  // 1160 "Show NC File list"
    static constexpr int kHideListButton = 0x8;  // 1161 "Hide NC File list"
    static constexpr int kButtonsRight = 0x100;  // buttons at the right edge, text at the left
    static constexpr int kButtonsLeft = 0x200;   // buttons at the left edge, text at their right
    static constexpr int kSunken = 0x10000;

    // Control ids of the buttons; each is also the command it passes on
    // and the string id of its tool tip.
    static constexpr int kHideTreeId = 1155;
    static constexpr int kShowTreeId = 1156;
    static constexpr int kShowListId = 1160;
    static constexpr int kHideListId = 1161;

    static constexpr int kHeight = 19;
    static constexpr int kButtonWidth = 17;
    static constexpr int kButtonHeight = 16;

    CViewCaption() = default;
    ~CViewCaption() override;

    // Stores the text and creates the strip at (0, 0), as wide as
    // rect's right edge and kHeight high, with the buttons of the style
    // flags set by SetCaptionStyle before. False when a window could not be
    // made.
    bool Create(const wxString& text, long style, const wxRect& rect, wxWindow* parent, wxWindowID id);

    // Shows the buttons of flags (making those that were never made) and
    // hides the others.
    void SetCaptionStyle(int flags);
    int GetCaptionStyle() const { return styleFlags_; }
    const wxString& GetCaptionText() const { return text_; }

    // The button of a control id, or null when it was never made.
    wxWindow* Button(int controlId) const;
    // Where the buttons sit in a strip of width.
    wxPoint ButtonPosition(int width) const;

private:
    struct ButtonKind {
        int id;
        int flag;
        int icon;
        long extraStyle;
    };
    static const std::array<ButtonKind, 4> kButtons;

    bool MakeButton(std::size_t index, bool afterStyleChange);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnButton(wxCommandEvent& event);

    std::array<CHoverImageButtonWithStyle*, 4> buttons_{};
    wxString text_;
    wxFont font_;
    int styleFlags_ = 0;
    long buttonStyle_ = 0;
};

} // namespace kx::app
