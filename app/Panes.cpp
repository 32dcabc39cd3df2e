#include "app/Panes.h"

namespace kx::app {

CLeftPaneWnd::CLeftPaneWnd(wxWindow* parent)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE),
      tree_(new wxPanel(this, wxID_ANY)), list_(new wxPanel(this, wxID_ANY))
{
    SetMinimumPaneSize(1);
    SplitHorizontally(tree_, list_);
}

} // namespace kx::app
