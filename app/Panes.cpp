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

CLeftPaneWnd::CLeftPaneWnd(wxWindow* parent)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE),
      tree_(new wxPanel(this, wxID_ANY)), list_(new wxPanel(this, wxID_ANY))
{
    SetMinimumPaneSize(1);
    SplitHorizontally(tree_, list_);
}

} // namespace kx::app
