/*
 * Connects the Export and Import buttons to ExportSettings and ImportSettings. For each click an
 * ExchangeWindows is built, through which those functions can ask for a file, have a new project
 * started and have the main window refilled. The main window is reached by messages to its linked
 * target, so this code needs nothing of its class.
 */
#include "dialogs/project/DlgImportExport.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "common/MessageTarget.h"
#include "common/wx/MessageTargetLink.h"
#include "common/wx/WxUserInterface.h"
#include "common/wx/XFileDialog.h"
#include "dialogs/project/SettingsExchange.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

// The main window's messages: start a new project, refill the tree.
constexpr std::uint32_t kMsgFileNew = WM_APP + 2;
constexpr std::uint32_t kMsgRefillTree = WM_APP + 3;

// Lives on the stack of one button handler; the dialog pointer is borrowed and serves as the
// parent of the file chooser.
class ExchangeWindows : public ISettingsExchangeWindows {
public:
    explicit ExchangeWindows(wxWindow* dialog) : dialog_(dialog) {}

    bool ChooseFile(bool save, std::string& path) override
    {
        // The first argument is the opposite of save, and the overwrite question is asked only
        // when saving. On a cancelled choice path stays untouched.
        XFileDialog chooser(!save, "reg", wxString(), save ? wxFD_OVERWRITE_PROMPT : 0,
                            kSettingsFileFilter, dialog_);
        if (chooser.ShowModal() != wxID_OK)
            return false;
        path = chooser.GetPathName().utf8_string();
        return true;
    }

    bool StartNewProject() override
    {
        IMessageTarget* main = LinkedMessageTarget(GetMessageOwnerWindow());
        // Without a linked main window there is nobody to ask, which counts as success; otherwise
        // an answer of 0 makes this false.
        return !main || main->SendMessage(kMsgFileNew, 0, 0) != 0;
    }

    void RefillMainWindow() override
    {
        if (IMessageTarget* main = LinkedMessageTarget(GetMessageOwnerWindow()))
            main->SendMessage(kMsgRefillTree, 0, 0);
    }

private:
    wxWindow* dialog_;
};

} // namespace

CDlgImportExport::CDlgImportExport(wxWindow* parent, Preferences& preferences, KxProject** defaultProject)
    : CKXDialog("IDD_IMPORT_EXPORT", parent), m_preferences(preferences), m_defaultProject(defaultProject)
{
}

int CDlgImportExport::CheckRegistryFile(const std::string& path)
{
    // The kx:: is needed: the plain name would find this member first and call it again without
    // end.
    return kx::CheckRegistryFile(path);
}

bool CDlgImportExport::OnInitDialog()
{
    // The base class runs first here and its result is kept for the return, while the text and the
    // size are still adjusted below.
    const bool placed = CKXDialog::OnInitDialog();
    if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(XRCID("IDC_EXPORT_TEXT"))))
        text->SetLabel(text->GetLabel() + kSettingsRegistryKey + "\n\n" + wxString::FromUTF8(SettingsStoreText()));
    Bind(wxEVT_BUTTON, &CDlgImportExport::OnExport, this, XRCID("IDC_EXPORT"));
    Bind(wxEVT_BUTTON, &CDlgImportExport::OnImport, this, XRCID("IDC_IMPORT"));
    Bind(wxEVT_BUTTON, &CDlgImportExport::OnHelp, this, wxID_HELP);
    Layout();
    // Comes after the longer text is set, so that the fitted size has room for it.
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    return placed;
}

void CDlgImportExport::OnExport(wxCommandEvent&)
{
    ExchangeWindows windows(this);
    ExportSettings(windows, m_preferences, m_defaultProject);
}

void CDlgImportExport::OnImport(wxCommandEvent&)
{
    ExchangeWindows windows(this);
    ImportSettings(windows, m_preferences, m_defaultProject);
}

void CDlgImportExport::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
