#pragma once

#include <functional>

#include <wx/toolbar.h>

namespace kx::app {

// The main window's tool bar: flat buttons in a small or a large form. Both
// forms hold the same entries; switching between them gives every button
// its picture in the other size.
class CKxToolBar : public wxToolBar {
public:
    // The picture of a command's button at a size.
    using ImageSource = std::function<wxBitmapBundle(int command, const wxSize& size)>;

    CKxToolBar(wxWindow* parent, wxWindowID id, long style, const wxString& name);

    // The small and the large button set and the string of the bar's title.
    void SetToolbarResources(int smallId, int largeId, int titleId);
    void SetImageSource(ImageSource source) { images_ = std::move(source); }

    bool large = false;

    // The size of the pictures of the form in use: 32 x 32 large, 16 x 15
    // small; none before the resources are set.
    wxSize ImageSize() const;
    // Gives the bar the pictures of the form in use and its title.
    void ApplyButtonSize();

    // A tool's picture in the form in use.
    wxBitmapBundle ImageOf(int command) const;

private:
    int smallToolbarId_ = 0;
    int largeToolbarId_ = 0;
    int titleStringId_ = 0;
    ImageSource images_;
};

} // namespace kx::app
