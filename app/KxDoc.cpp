/*
 * Carries out New, Open, Save and Save As on the application's project object and keeps the
 * document's path, folder and modified flag in step with it. Opening probes the file, lets the
 * project load it and then updates path, folder and panes. Every save through DoSave settles a
 * file name first and then runs SaveProject, which clears the modified flag only on success. The
 * frame may be absent, so each use of it is tested.
 */
#include "app/KxDoc.h"

#include <filesystem>
#include <optional>

#include <wx/app.h>
#include <wx/utils.h>

#include "app/AppTexts.h"
#include "app/KxApp.h"
#include "app/DrawFrame.h"
#include "app/KxMainFrame.h"
#include "app/LeftPane.h"
#include "common/FileBase.h"
#include "common/UserInterface.h"
#include "common/wx/XFileDialog.h"

namespace kx::app {

namespace {

// Counted from 1, while the dialog counts its filters from 0: the value 2 is index 1 there, hence
// the - 1 and + 1 in ChooseSaveFile.
constexpr int kFilterWithToolpaths = 2;

// The wait cursor, where there is a screen to show it on (a batch run has
// none).
class BusyCursor {
public:
    BusyCursor()
    {
        if (wxTheApp)
            cursor_.emplace();
    }

private:
    // Stays empty without an application object; otherwise the cursor lasts until the end of the
    // scope that holds the BusyCursor, early returns included.
    std::optional<wxBusyCursor> cursor_;
};

} // namespace

// The project's state is latched: once it has reported a change, modified_ stays true until a new,
// opened or saved project clears it.
bool CKxDoc::IsModified()
{
    if (TheApp().project.IsModified()) {
        modified_ = true;
        return true;
    }
    return modified_;
}

std::string CKxDoc::GetTitle() const
{
    if (path_.empty())
        return GetDocString(DocString::FileNewName);
    return std::filesystem::path(path_).filename().string();
}

void CKxDoc::SetPathName(const std::string& path)
{
    path_ = path;
    UpdateFrameTitle();
}

void CKxDoc::UpdateFrameTitle()
{
    if (CKxMainFrame* frame = TheApp().MainFrame())
        frame->OnUpdateFrameTitle();
}

bool CKxDoc::OnNewDocument()
{
    SetPathName({});
    TheApp().project.New();
    modified_ = false;
    InitialUpdate();
    return true;
}

bool CKxDoc::OnOpenDocument(const std::string& file)
{
    BusyCursor wait;
    {
        // The file base refuses a FIFO or a device, which would keep the
        // probe waiting for ever.
        FileBase probe(file);
        // The probe gives a message that names the file, and it fails before the current project
        // is touched. It is out of scope before the kernel loads the file.
        if (!probe.OpenReadBinary()) {
            ShowMessage(FormatText(AppStr(60007), {file}), AppStr(60002), kMsgOk | kMsgIconError);
            return false;
        }
    }
    const bool loaded = TheApp().project.Load(file);
    // Cleared after a failed load as well, as the former project's changes no longer belong to
    // this document.
    modified_ = false;
    if (!loaded) {
        // The kernel may hold another model now (it replaces the model
        // before it reads): a later Save must not write it over this file.
        SetPathName({});
        if (CKxMainFrame* frame = TheApp().MainFrame()) {
            frame->RefreshTree();
            frame->FillNCFileList();
        }
        return false;
    }
    SetPathName(file);
    TakeProjectFolder(file);
    InitialUpdate();
    return true;
}

void CKxDoc::TakeProjectFolder(const std::string& file)
{
    std::error_code error;
    // A bare file name has no parent folder of its own, so it is made absolute first: part.x in
    // /work gives /work. On an error the former folder stays.
    const std::filesystem::path folder = std::filesystem::absolute(file, error).parent_path();
    if (error)
        return;
    projectFolder_ = folder.string();
    // As after opening: the current folder, which the preferences store at
    // exit when they remember the last used directory.
    std::filesystem::current_path(folder, error);
}

void CKxDoc::InitialUpdate()
{
    // The NC programs listed are the project's: a new or opened project
    // shows its own.
    if (CKxMainFrame* frame = TheApp().MainFrame()) {
        frame->RefreshTree();
        frame->FillNCFileList();
        frame->DrawFrame()->OnInitialUpdate();
    }
}

bool CKxDoc::SaveModified()
{
    if (!IsModified())
        return true;
    const int answer = ShowMessage(FormatText(AppStr(60006), {GetTitle()}), AppStr(60002),
                                   kMsgYesNoCancel | kMsgIconQuestion);
    if (answer == kButtonCancel)
        return false;
    // Without a path, Yes leads to the file dialog; cancelling that returns false too, so the
    // caller keeps the project open.
    if (answer == kButtonYes)
        return DoSave(path_);
    return true;
}

bool CKxDoc::CanCloseFrame()
{
    return SaveModified();
}

// An empty file name asks for one, any other is used as it is. With replace false the document
// keeps its path, though SaveProject still clears the modified flag and renames the tree root.
bool CKxDoc::DoSave(const std::string& file, bool replace)
{
    std::string name = file;
    // The project's setting is the starting value; the chooser may change it, and SaveProject
    // writes it back to the project.
    bool withToolpaths = TheApp().project.GetSaveToolpaths();
    if (name.empty() && !ChooseSaveFile(name, withToolpaths))
        return false;
    BusyCursor wait;
    if (!SaveProject(name, withToolpaths))
        return false;
    TakeProjectFolder(name);
    if (replace)
        SetPathName(name);
    return true;
}

bool CKxDoc::ChooseSaveFile(std::string& file, bool& withToolpaths)
{
    if (chooseSaveFile_)
        return chooseSaveFile_(file, withToolpaths);
    XFileDialog dialog(false, wxString::FromUTF8(AppStr(276)), wxString(), wxFD_OVERWRITE_PROMPT,
                       wxString::FromUTF8(AppStr(275)), TheApp().MainFrame());
    dialog.SetDirectory(wxString::FromUTF8(projectFolder_.empty() ? wxGetCwd().utf8_string() : projectFolder_));
    if (withToolpaths)
        dialog.SetFilterIndex(kFilterWithToolpaths - 1);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    file = dialog.GetPathName().ToStdString(wxConvUTF8);
    withToolpaths = dialog.GetFilterIndex() + 1 == kFilterWithToolpaths;
    return true;
}

bool CKxDoc::SaveProject(const std::string& file, bool withToolpaths)
{
    CProjectProxy& project = TheApp().project;
    project.Validate();
    // Must come before Save, which takes no such argument. The setting stays changed even when
    // saving fails.
    project.SetSaveToolpaths(withToolpaths);
    if (!project.Save(file))
        return false;
    modified_ = false;
    if (CKxMainFrame* frame = TheApp().MainFrame())
        frame->SetTreeRootText(FileBase(file).GetTitleWithoutExtension());
    return true;
}

bool CKxDoc::LoadGeometryFile(const std::string& file)
{
    CKxApp& app = TheApp();
    const bool ok = app.project.LoadGeometry(true, file);
    CKxMainFrame* frame = app.MainFrame();
    // The tree states and status texts are brought up to date after a failure too; only the redraw
    // depends on success.
    app.project.UpdateTreeItemStates(frame ? frame->ActiveViewIndex() : 0);
    if (frame)
        frame->LeftPane()->UpdateStatusTexts();
    if (ok && frame)
        frame->RedrawViews();
    return ok;
}

void CKxDoc::OnFileSave()
{
    DoSave(path_);
}

void CKxDoc::OnFileSaveAs()
{
    DoSave({});
}

} // namespace kx::app
