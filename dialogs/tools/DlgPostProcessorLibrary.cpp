/*
 * Supplies the postprocessor side of the tool library dialog. CDlgToolLibrary runs the buttons and
 * calls back here to create or copy a postprocessor, to open its sheet, to add it to the library
 * and to warn before an edit. The casts down to PostProcessor rest on the constructor, which
 * accepts no other kind of library.
 */
#include "dialogs/tools/DlgPostProcessorLibrary.h"

#include <wx/listbox.h>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/tools/PostProcessorSheet.h"
#include "model/Library_PostProcessor.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

// CDlgToolLibrary keeps a reference to this, so it must outlive the dialog; a temporary in the
// constructor call would not.
constexpr ToolLibraryDialogKind kPostProcessorLibraryDialog{
    "IDD_POSTPROCESSOR_LIBRARY", CDlgPostProcessorLibrary::kTemplateId, "ShowWarningOnOpenPPLib", 541, 411, 412, 413,
    419, 285, true};

constexpr unsigned kStrWarning = 275;
constexpr unsigned kStrNotUsedInProject = 686;

} // namespace

CDlgPostProcessorLibrary::CDlgPostProcessorLibrary(Library_PostProcessor& library, wxWindow* owner,
                                                   std::string preselected)
    : CDlgToolLibrary(kPostProcessorLibraryDialog, library, std::move(preselected), owner)
{
}

void CDlgPostProcessorLibrary::SelectListBoxString(const std::string& text)
{
    wxListBox* list = List();
    const int index = list ? list->FindString(wxString::FromUTF8(text), true) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return;
    list->SetSelection(index);
    // For index 10 row 6 becomes the first one, with rows 6 to 9 above the selection. Indexes 0 to
    // 9 do not scroll.
    if (index >= 10)
        list->SetFirstItem(index - 4);
}

bool CDlgPostProcessorLibrary::RunSettings(ToolBase& tool, std::string& fileTitle, int mode)
{
    // The last step of a new entry, the name check, is left to AddNew; the sheet just learns from
    // mode 1 that the tool is new.
    CPostProcessorSheet sheet(static_cast<PostProcessor&>(tool), &fileTitle, mode == 1, this, 0);
    return sheet.DoModal() == wxID_OK;
}

std::unique_ptr<ToolBase> CDlgPostProcessorLibrary::NewTool() const
{
    auto post = std::make_unique<PostProcessor>();
    post->SetDefaults();
    return post;
}

std::unique_ptr<ToolBase> CDlgPostProcessorLibrary::CopyOf(const ToolBase& tool) const
{
    auto post = std::make_unique<PostProcessor>();
    post->CopyFrom(static_cast<const PostProcessor&>(tool));
    return post;
}

bool CDlgPostProcessorLibrary::AddToLibrary(ToolBase* tool, const std::string& fileTitle)
{
    return static_cast<Library_PostProcessor&>(m_library).Add(static_cast<PostProcessor*>(tool), fileTitle);
}

void CDlgPostProcessorLibrary::BeforeEdit(ToolBase& tool)
{
    if (!static_cast<PostProcessor&>(tool).IsUsedInProject())
        ShowMessage(LoadStr(kStrNotUsedInProject), LoadStr(kStrWarning), kMsgOk | kMsgIconWarning);
}

} // namespace kx
