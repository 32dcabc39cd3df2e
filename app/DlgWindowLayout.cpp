/*
 * Lets the user pick one of eight view layouts by radio button or by picture. The table kChoices
 * ties each radio button and picture to a layout code, and the setup, the picture clicks and the
 * reading back on OK all walk it. The pictures are drawn at run time from kPlaces instead of being
 * loaded. A click only moves the radio selection; layoutCode changes in TransferDataFromWindow.
 */
#include "app/DlgWindowLayout.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>

#include "app/AppTemplates.h"
#include "app/KxApp.h"

namespace kx::app {

namespace {

constexpr char kTemplateName[] = "IDD_WINDOW_LAYOUT";
// Help on the dialog: the help base of dialogs plus its template number.
constexpr std::uint32_t kHelpContext = 0x20000 + 2051;

constexpr int kPictureWidth = 60;
constexpr int kPictureHeight = 40;

// Where each view lies in a layout, in twelfths of the view area (left,
// top, right, bottom); a view without a place is left out. Codes 6 and 7
// are the layouts 1 and 2 with fixed viewpoints.
struct Place {
    int left, top, right, bottom;
};
constexpr Place kNone{0, 0, 0, 0};
// The first index is the layout 0 to 5, the second the view. Equal left and right edges, as in
// kNone, mark a view that is not drawn.
constexpr Place kPlaces[6][4] = {
    {{0, 0, 12, 12}, kNone, kNone, kNone},
    {{6, 0, 12, 6}, {0, 0, 6, 6}, {0, 6, 6, 12}, {6, 6, 12, 12}},
    {{3, 0, 12, 12}, {0, 0, 3, 4}, {0, 4, 3, 8}, {0, 8, 3, 12}},
    {{0, 0, 6, 12}, {6, 0, 12, 12}, kNone, kNone},
    {{0, 0, 12, 6}, {0, 6, 12, 12}, kNone, kNone},
    {{0, 0, 4, 12}, {4, 0, 8, 12}, {8, 0, 12, 12}, kNone},
};
// The fixed viewpoints of codes 6 and 7, by view: default, top, front, right.
const char* const kFixedViewpoints[4] = {"", "T", "F", "R"};

} // namespace

// Each row holds radio id, picture id and layout code. The rows do not follow the codes: the
// second one, radio 1118, stands for layout 3.
const CDlgWindowLayout::Choice CDlgWindowLayout::kChoices[8] = {
    {1115, 1009, 0}, {1118, 1010, 3}, {1120, 1011, 5}, {1119, 1012, 4},
    {1116, 1013, 1}, {1117, 1014, 2}, {1121, 1015, 6}, {1122, 1016, 7},
};

CDlgWindowLayout::CDlgWindowLayout(wxWindow* parent, int code)
    : CKXDialog(kTemplateName, parent), layoutCode(code)
{
    UseAppTemplates();
}

wxBitmap CDlgWindowLayout::LayoutPicture(int code)
{
    // Codes 6 and 7 borrow the places of layouts 1 and 2 and differ only in the letters drawn into
    // the panes.
    const bool fixed = code == 6 || code == 7;
    const int arrangement = code == 6 ? 1 : code == 7 ? 2 : code;
    wxBitmap picture(kPictureWidth, kPictureHeight);
    wxMemoryDC dc(picture);
    dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
    dc.Clear();
    // A code outside the table gives a plain grey picture and must not reach kPlaces.
    if (arrangement < 0 || arrangement > 5)
        return picture;
    dc.SetPen(wxPen(*wxBLACK));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, 9)).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(*wxBLACK);
    // Leaves a one-pixel grey rim on every side, so the panes share 58 by 38 pixels.
    const int w = kPictureWidth - 2;
    const int h = kPictureHeight - 2;
    for (int view = 0; view < 4; ++view) {
        const Place& p = kPlaces[arrangement][view];
        if (p.right == p.left)
            continue;
        // Both corners belong to the rectangle, hence the 1 added only at the left and top. In
        // layout 1 the right-hand pane starts at 1 + 6 * 58 / 12 = 30 and its left neighbour ends
        // at 6 * 58 / 12 = 29, so they touch without overlapping.
        const wxRect rect(wxPoint(1 + p.left * w / 12, 1 + p.top * h / 12),
                          wxPoint(p.right * w / 12, p.bottom * h / 12));
        dc.DrawRectangle(rect);
        // View 0 has an empty string here and stays without a letter.
        if (fixed && *kFixedViewpoints[view]) {
            const wxString letter(kFixedViewpoints[view]);
            const wxSize size = dc.GetTextExtent(letter);
            dc.DrawText(letter, rect.GetLeft() + (rect.GetWidth() - size.GetWidth()) / 2,
                        rect.GetTop() + (rect.GetHeight() - size.GetHeight()) / 2);
        }
    }
    // A bitmap must not stay selected in a device context when it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

bool CDlgWindowLayout::OnInitDialog()
{
    for (const Choice& choice : kChoices) {
        if (auto* picture = dynamic_cast<wxStaticBitmap*>(FindWindow(choice.picture))) {
            picture->SetBitmap(LayoutPicture(choice.layoutCode));
            picture->Bind(wxEVT_LEFT_UP, &CDlgWindowLayout::OnPictureReleased, this);
        }
        // Every button is set, not just the matching one, so the template's own preselection does
        // not count.
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(choice.radio)))
            radio->SetValue(choice.layoutCode == layoutCode);
    }
    // A release over a picture that has no window of its own reaches the
    // dialog.
    Bind(wxEVT_LEFT_UP, &CDlgWindowLayout::OnPictureReleased, this);
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (HasApp())
                TheApp().Guarded([&] {
                    TheApp().project.ShowHelp(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)),
                                              kHelpContext);
                });
        });
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

bool CDlgWindowLayout::TransferDataFromWindow()
{
    // With no button selected layoutCode keeps its earlier value.
    for (const Choice& choice : kChoices)
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(choice.radio)); radio && radio->GetValue())
            layoutCode = choice.layoutCode;
    return CKXDialog::TransferDataFromWindow();
}

void CDlgWindowLayout::OnPictureReleased(wxMouseEvent& event)
{
    event.Skip();
    // The event comes from a picture or from the dialog itself, and its position is relative to
    // that sender. Screen coordinates make both comparable with the pictures' rectangles.
    const wxPoint where = static_cast<wxWindow*>(event.GetEventObject())->ClientToScreen(event.GetPosition());
    for (const Choice& choice : kChoices) {
        wxWindow* picture = FindWindow(choice.picture);
        if (!picture || !picture->GetScreenRect().Contains(where))
            continue;
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(choice.radio)))
            radio->SetValue(true);
        return;
    }
}

} // namespace kx::app
