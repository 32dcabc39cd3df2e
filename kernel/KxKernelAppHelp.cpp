#include "kernel/KxKernelApp.h"

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/window.h>

#include "common/FileBase.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/HelpWindow.h"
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
        // The library reads the book as it likes: a pipe or a device in its
        // place would keep it waiting for ever.
        if (FileBase probe(book); !probe.OpenReadBinary()) {
            ShowMessage(FileBase::AccessProblemText(book, probe.LastError()), LoadStr(180), kMsgOk | kMsgIconError);
            return nullptr;
        }
        help_.reset();
        auto help = std::make_unique<CHelpController>();
        if (!help->AddBook(wxString::FromUTF8(book))) {
            ReportHelpProblem(book, 176, contextId);
            return nullptr;
        }
        help_ = std::move(help);
        helpBook_ = book;
    }
    // help_ holds the controller made just above.
    auto& help = static_cast<CHelpController&>(*help_);
    if (contextId == kHelpContents)
        return help.ShowContents(owner) ? help.GetFrame() : nullptr;
    if (help.GetHelpData()->FindPageById(contextId).empty()) {
        ReportHelpProblem(book, 178, contextId);
        return nullptr;
    }
    return help.ShowPage(owner, contextId) ? help.GetFrame() : nullptr;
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
