/*
 * Lets a text box accept dropped files by giving it a drop target that passes the names to the
 * box's own OnDropFiles.
 */
#include "common/wx/FileAcceptEdit.h"

#include <wx/dnd.h>

namespace kx {
namespace {

class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(CFileAcceptEdit* edit) : edit_(edit) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        return edit_->OnDropFiles(files);
    }

private:
    // Not owned; the box owns this drop target, so the pointer lasts as long as the target does.
    CFileAcceptEdit* edit_;
};

} // namespace

CFileAcceptEdit::CFileAcceptEdit(wxWindow* parent, wxWindowID id, const wxString& value,
                                 const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, id, value, pos, size, style);
}

bool CFileAcceptEdit::Create(wxWindow* parent, wxWindowID id, const wxString& value,
                             const wxPoint& pos, const wxSize& size, long style)
{
    if (!wxTextCtrl::Create(parent, id, value, pos, size, style))
        return false;
    // The window takes ownership of the target and deletes it.
    SetDropTarget(new FileDrop(this));
    return true;
}

bool CFileAcceptEdit::OnDropFiles(const wxArrayString& files)
{
    if (files.empty() || files[0].empty())
        return false;
    // Of several files only the first counts; a name of 600 characters keeps its first 511.
    // SetValue also sends wxEVT_TEXT.
    SetValue(files[0].Left(kMaxDroppedName));
    return true;
}

} // namespace kx
