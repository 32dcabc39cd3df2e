/*
 * A black panel that counts each redraw asked of it.
 */
#include "app/Panes.h"

namespace kx::app {

CKxDrawFrame::CKxDrawFrame(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    SetBackgroundColour(*wxBLACK);
}

void CKxDrawFrame::RedrawViews()
{
    ++redraws_;
    Refresh();
}

} // namespace kx::app
