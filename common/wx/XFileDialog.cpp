/*
 * Runs the file chooser and settles the path its caller receives. The constructor translates name,
 * flags and filter into what wxFileDialog takes, and keeps the default extension and the overwrite
 * flag for itself. ShowModal tests the same extended path that GetPathName later returns, so the
 * question and the result concern one file.
 */
#include "common/wx/XFileDialog.h"

#include <cctype>
#include <filesystem>
#include <string>

#include <wx/filename.h>
#include <wx/stockitem.h>

#include "common/ReplacedFile.h"
#include "common/Texts.h"
#include "common/UserInterface.h"

namespace kx {

namespace {

constexpr unsigned kIdWarningCaption = 275;
constexpr unsigned kIdReplaceQuestion = 817;

} // namespace

XFileDialog::XFileDialog(bool open, const wxString& defaultExtension, const wxString& fileName,
                         long flags, const wxString& filter, wxWindow* parent)
    // Titled as the desktop titles its own until the caller names the task.
    : wxFileDialog(parent, wxGetStockLabel(open ? wxID_OPEN : wxID_SAVEAS, wxSTOCK_WITHOUT_ELLIPSIS),
                   wxFileName(fileName).GetPath(),
                   wxFileName(fileName).GetFullName(), WxWildcard(filter, open),
                   (open ? wxFD_OPEN : wxFD_SAVE) | (flags & (wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE))),
      m_defaultExtension(defaultExtension), m_askBeforeReplace(!open && (flags & wxFD_OVERWRITE_PROMPT) != 0)
{
}

int XFileDialog::ShowModal()
{
    for (;;) {
        const int result = wxFileDialog::ShowModal();
        if (result != wxID_OK || !m_askBeforeReplace)
            return result;
        // With default extension "dxf", a typed "plan" is looked up as "plan.dxf".
        const std::string path = GetPathName().utf8_string();
        // With an error code, exists does not throw; a failed lookup counts as no file, and the
        // choice is returned without a question.
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored))
            return result;
        if (ShowMessage(FormatText(LoadStr(kIdReplaceQuestion), {ReplacedFile(path)}), LoadStr(kIdWarningCaption),
                        kMsgYesNo | kMsgIconQuestion) == kButtonYes)
            return result;
    }
}

wxString XFileDialog::GetPathName() const
{
    return WithDefaultExtension(GetPath(), m_defaultExtension);
}

wxString XFileDialog::WithDefaultExtension(const wxString& path, const wxString& extension)
{
    wxFileName name(path);
    // An empty path stays empty, so no choice never turns into a bare extension.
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
    // The filter opens with a description, hence false: "DXF|*.dxf" becomes "DXF|*.[dD][xX][fF]",
    // its description untouched.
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
