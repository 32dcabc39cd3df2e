#include "common/wx/XFileDialog.h"

#include <cctype>

#include <wx/filename.h>
#include <wx/stockitem.h>

namespace kx {

XFileDialog::XFileDialog(bool open, const wxString& defaultExtension, const wxString& fileName,
                         long flags, const wxString& filter, wxWindow* parent)
    // Titled as the desktop titles its own until the caller names the task.
    : wxFileDialog(parent, wxGetStockLabel(open ? wxID_OPEN : wxID_SAVEAS, wxSTOCK_WITHOUT_ELLIPSIS),
                   wxFileName(fileName).GetPath(),
                   wxFileName(fileName).GetFullName(), WxWildcard(filter, open),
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

wxString XFileDialog::WxWildcard(const wxString& filter, bool anyCase)
{
    wxString wildcard = filter;
    while (wildcard.EndsWith("|"))
        wildcard.RemoveLast();
    if (!anyCase)
        return wildcard;
    // Fields alternate: a description, then its patterns.
    wxString out;
    bool patterns = false;
    for (const wxUniChar c : wildcard) {
        if (c == '|') {
            patterns = !patterns;
            out += c;
        } else if (const char letter = c.IsAscii() ? static_cast<char>(c.GetValue()) : '\0';
                   patterns && std::isalpha(static_cast<unsigned char>(letter))) {
            out << '[' << static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))
                << static_cast<char>(std::toupper(static_cast<unsigned char>(letter))) << ']';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kx
