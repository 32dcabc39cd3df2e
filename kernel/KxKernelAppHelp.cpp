#include "kernel/KxKernelApp.h"

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/window.h>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The help topic of a dialog: its template id above the resource help-id
// base.
constexpr int kHelpIdBase = 0x20000;

void ReportHelpProblem(const std::string& book, unsigned reason, int contextId)
{
    std::string text = FormatText(LoadStr(173), {book});
    text += FormatText(LoadStr(reason), {contextId});
    ShowMessage(text, LoadStr(180), kMsgOk | kMsgIconError);
}

} // namespace

wxWindow* CKxKernelApp::ShowHelpTopic(wxWindow* owner, int dialogId)
{
    return ShowHelpContext(owner, dialogId + kHelpIdBase);
}

wxWindow* CKxKernelApp::ShowHelpContext(wxWindow* owner, int contextId)
{
    const std::string book = HelpBookPath();
    if (!FileExists(book)) {
        ReportHelpProblem(book, 174, contextId);
        return nullptr;
    }
    // Help windows need the main program's GUI; a kernel loaded without one
    // shows none.
    if (!wxTheApp)
        return nullptr;
    // Books are zip archives: the file system must read into them.
    static const bool zipHandler = [] {
        if (!wxFileSystem::HasHandlerForPath("book.htb#zip:index.html"))
            wxFileSystem::AddHandler(new wxZipFSHandler);
        return true;
    }();
    (void)zipHandler;
    if (!help_ || helpBook_ != book) {
        help_ = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, owner);
        helpBook_ = book;
        if (!help_->AddBook(wxString::FromUTF8(book))) {
            help_.reset();
            ReportHelpProblem(book, 176, contextId);
            return nullptr;
        }
    }
    if (contextId == kHelpContents)
        return help_->DisplayContents() ? help_->GetFrame() : nullptr;
    if (help_->GetHelpData()->FindPageById(contextId).empty()) {
        ReportHelpProblem(book, 178, contextId);
        return nullptr;
    }
    if (!help_->Display(contextId))
        return nullptr;
    return help_->GetFrame();
}

void SetCompactPathText(std::string& path, wxWindow* dialog, int controlId)
{
    wxWindow* control = dialog ? dialog->FindWindow(controlId) : nullptr;
    if (!control)
        return;
    const int width = control->GetSize().GetWidth();
    path = CompactPath(path, [&](const std::string& text) {
        return control->GetTextExtent(wxString::FromUTF8(text)).GetWidth() < width;
    });
}

} // namespace kx
