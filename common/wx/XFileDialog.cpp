#include "common/wx/XFileDialog.h"

#include <wx/filename.h>

namespace kx {

XFileDialog::XFileDialog(bool open, const wxString& defaultExtension, const wxString& fileName,
                         long flags, const wxString& filter, wxWindow* parent)
    : wxFileDialog(parent, wxString(), wxFileName(fileName).GetPath(),
                   wxFileName(fileName).GetFullName(), WxWildcard(filter),
                   (open ? wxFD_OPEN : wxFD_SAVE) |
                       (flags & (wxFD_OVERWRITE_PROMPT | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE))),
      m_defaultExtension(defaultExtension)
{
}

wxString XFileDialog::GetPathName() const
{
    return WithDefaultExtension(GetPath(), m_defaultExtension);
}

wxString XFileDialog::WithDefaultExtension(const wxString& path, const wxString& extension)
{
    wxFileName name(path);
    if (path.empty() || name.HasExt() || extension.empty())
        return path;
    name.SetExt(extension);
    return name.GetFullPath();
}

wxString XFileDialog::WxWildcard(const wxString& filter)
{
    wxString wildcard = filter;
    while (wildcard.EndsWith("|"))
        wildcard.RemoveLast();
    return wildcard;
}

} // namespace kx
