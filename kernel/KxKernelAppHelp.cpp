#include "kernel/KxKernelApp.h"

#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/wfstream.h>
#include <wx/window.h>
#include <wx/zipstrm.h>

#include "common/AsciiCase.h"
#include "common/FileBase.h"
#include "common/HtmlNesting.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/HelpWindow.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The help topic of a dialog: its template id above the resource help-id
// base.
constexpr int kHelpIdBase = 0x20000;

// The help window's reader holds a book's project, contents, index and
// pages whole, and takes each nested element in a call of its own: a text
// longer or nested deeper than any of ours marks a damaged book.
constexpr std::size_t kMaxHelpTextBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxHelpNesting = 128;

bool IsHelpText(const std::string& name)
{
    for (const char* kind : {".hhp", ".hhc", ".hhk", ".htm", ".html"})
        if (EndsWithIgnoringCase(name, kind))
            return true;
    return false;
}

// Whether every text of the book is one the help window can read. The
// lengths are those read, not those the archive claims.
bool HelpTextsReadable(const std::string& book)
{
    wxFFileInputStream file(wxString::FromUTF8(book));
    if (!file.IsOk())
        return false;
    wxZipInputStream zip(file);
    std::string text;
    std::vector<char> buffer(64 * 1024);
    while (const std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()}) {
        if (!IsHelpText(entry->GetName().utf8_string()))
            continue;
        text.clear();
        for (;;) {
            const std::size_t got = zip.Read(buffer.data(), buffer.size()).LastRead();
            if (got == 0)
                break;
            if (got > kMaxHelpTextBytes - text.size())
                return false;
            text.append(buffer.data(), got);
        }
        if (HtmlNestingDepth(text) > kMaxHelpNesting)
            return false;
    }
    return true;
}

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
        if (!HelpTextsReadable(book) || !help->AddBook(wxString::FromUTF8(book))) {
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
