#pragma once

#include <wx/arrstr.h>
#include <wx/textctrl.h>

// An edit box that takes the name of a file dropped on it.
namespace kx {

class CFileAcceptEdit : public wxTextCtrl {
public:
    // Longest file name taken from a drop, in characters.
    static constexpr std::size_t kMaxDroppedName = 511;

    CFileAcceptEdit() = default;
    CFileAcceptEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0);

    // A drop of files: the text becomes the first name. False, and the text
    // unchanged, when there is none.
    bool OnDropFiles(const wxArrayString& files);
};

} // namespace kx
