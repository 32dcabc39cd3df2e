#pragma once

#include <wx/filedlg.h>

// The file open and save dialog of the kernel.
namespace kx {

class XFileDialog : public wxFileDialog {
public:
    // open: an open dialog titled "Open", else a save dialog titled "Save
    // As" (SetMessage names the task). fileName may hold a folder.
    // flags: wxFD_OVERWRITE_PROMPT, wxFD_FILE_MUST_EXIST, wxFD_MULTIPLE.
    // The overwrite question is the program's own (ShowModal), never the
    // desktop's.
    // filter: "text|patterns|text|patterns||" (the trailing empty pair may
    // be left out); patterns are separated by ';'.
    XFileDialog(bool open, const wxString& defaultExtension = wxString(),
                const wxString& fileName = wxString(), long flags = 0,
                const wxString& filter = wxString(), wxWindow* parent = nullptr);

    // The chosen file, with the default extension added when its name has
    // none.
    wxString GetPathName() const;

    // With wxFD_OVERWRITE_PROMPT, a chosen file that exists is taken only
    // after Yes to the question that names the file a write replaces: the
    // name with the default extension added, behind a symbolic link its
    // target. No offers the chooser again. The desktop's own question named
    // the link and the name as typed.
    int ShowModal() override;

    // filter in the form wx takes: without the closing empty pair; with
    // anyCase each letter of the patterns matches in either case ("*.dxf"
    // as "*.[dD][xX][fF]"), so that an open dialog lists FILE.DXF too.
    // Only for open dialogs: a save dialog takes the extension it adds from
    // the pattern.
    static wxString WxWildcard(const wxString& filter, bool anyCase = false);
    // path with .extension added when its name has no extension.
    static wxString WithDefaultExtension(const wxString& path, const wxString& extension);

private:
    wxString m_defaultExtension;
    bool m_askBeforeReplace;
};

} // namespace kx
