#pragma once

#include <wx/bitmap.h>

#include "common/wx/KXDialog.h"

// The window-layout dialog: eight arrangements of the four views, each a
// radio button with a picture beside it; a click on a picture picks it too.
namespace kx::app {

class CDlgWindowLayout : public CKXDialog {
public:
    // layoutCode: one of the draw frame's codes 0 to 7.
    CDlgWindowLayout(wxWindow* parent, int layoutCode);

    // The chosen layout: the one given until OK takes the selected one.
    int layoutCode;

    // One row of the dialog's table: a layout, its radio button and the
    // picture beside it.
    struct Choice {
        int radio;
        int picture;
        int layoutCode;
    };
    static const Choice kChoices[8];

    // The picture of a layout: the views as the draw frame places them.
    static wxBitmap LayoutPicture(int layoutCode);

protected:
    bool OnInitDialog() override;
    bool TransferDataFromWindow() override;

private:
    void OnPictureReleased(wxMouseEvent& event);
};

} // namespace kx::app
