#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/button.h> // the wxBU_* alignment bits
#include <wx/control.h>
#include <wx/string.h>

class wxDC;

// Buttons that show an image and are drawn here, with the desktop theme's
// button face (wxRendererNative):
// - CImageButtonWithStyle: a push button with an image, placed by the style
//   bits wxBU_LEFT, wxBU_RIGHT, wxBU_TOP, wxBU_BOTTOM (centred otherwise);
// - CHoverImageButtonWithStyle: a flat image button that shows its face only
//   while the pointer is over it and never a focus rectangle;
// - CComboButton: a split button; its main part is an ordinary button click
//   (wxEVT_BUTTON with the button's id) acting on the chosen entry, its
//   rightmost kArrowWidth pixels drop down a menu of choices.
// Templates hold an "unknown" placeholder that the dialog replaces with the
// button (wxXmlResource::AttachUnknownControl).
namespace kx {

// Where an image of size image goes in area for the button style.
wxPoint PlaceImage(const wxRect& area, const wxSize& image, long style);

class CImageButtonWithStyle : public wxControl {
public:
    CImageButtonWithStyle() = default;
    CImageButtonWithStyle(wxWindow* parent, wxWindowID id, const wxBitmap& image = wxNullBitmap,
                          const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& image = wxNullBitmap,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

    void SetImage(const wxBitmap& image);
    const wxBitmap& GetImage() const { return m_image; }
    // Text drawn on the face, left of the rightmost kArrowWidth pixels.
    void SetCaption(const wxString& caption);
    const wxString& GetCaption() const { return m_caption; }

    // Draws the whole button as it looks now; painting goes through here.
    void Render(wxDC& dc);

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return IsEnabled(); }

protected:
    // wxCONTROL_* flags of the button's state.
    int DrawState() const;
    // Draws the face for state and gives the rectangle the image goes into.
    virtual bool DrawThemedBackground(wxDC& dc, const wxRect& rect, int state, wxRect& content);
    virtual void DrawFocus(wxDC& dc, const wxRect& rect);
    virtual void DrawBitmap(wxDC& dc, const wxRect& rect);
    // The whole drawing; the split button has its own.
    virtual void DrawThemed(wxDC& dc, const wxRect& rect, int state);

    // What a click on the button's main part does: wxEVT_BUTTON.
    void Click();
    virtual void OnLeftDown(wxMouseEvent& event);

    wxSize DoGetBestSize() const override;

    bool m_pressed = false;
    bool m_hot = false;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);

    wxString m_caption;
    wxBitmap m_image;
};

class CHoverImageButtonWithStyle : public CImageButtonWithStyle {
public:
    using CImageButtonWithStyle::CImageButtonWithStyle;

protected:
    bool DrawThemedBackground(wxDC& dc, const wxRect& rect, int state, wxRect& content) override;
    void DrawFocus(wxDC& dc, const wxRect& rect) override;
};

class CComboButton : public CImageButtonWithStyle {
public:
    // Width of the part that drops the menu down.
    static constexpr int kArrowWidth = 12;
    // Command id of the first menu entry; entry i has kFirstChoiceId + i.
    static constexpr int kFirstChoiceId = 100;

    using CImageButtonWithStyle::CImageButtonWithStyle;

    void SetChoices(const std::vector<wxString>& choices) { m_choices = choices; }
    const std::vector<wxString>& GetChoices() const { return m_choices; }
    // The entry the main part acts on; -1 for none.
    int GetChosenIndex() const { return m_chosen; }
    void SetChosenIndex(int index) { m_chosen = index; }
    bool IsMenuOpen() const { return m_menuOpen; }

    // Drops the menu of choices down below the button and takes the entry
    // picked; nothing when the menu is open already or there are no
    // choices. Picking an entry sends no event.
    void ShowDropDown();

protected:
    void DrawThemed(wxDC& dc, const wxRect& rect, int state) override;
    void DrawBitmap(wxDC& dc, const wxRect& rect) override;
    void OnLeftDown(wxMouseEvent& event) override;

private:
    int m_chosen = -1;
    std::vector<wxString> m_choices;
    bool m_menuOpen = false;
};

} // namespace kx
