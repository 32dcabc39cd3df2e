/*
 * Runs the list dialog that the tool libraries share. The list holds names, and Edit, Copy and
 * Remove find their entry again by the selected name. Add and Copy build a tool outside the
 * library and pass it to AddNew, which repeats the settings dialog until the name and file title
 * are free, then gives the tool to the library. After a change Refill rebuilds the list, and an
 * added or edited entry is selected by its present name.
 */
#include "dialogs/tools/DlgToolLibrary.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gdicmn.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/ToolLibraryControls.h"
#include "files/File_ToolBase.h"
#include "kernel/KxKernelApp.h"
#include "model/Library_ToolBase.h"
#include "model/ToolBase.h"

namespace kx {

void FocusWithTextSelected(wxWindow* dialog, const char* controlName)
{
    wxWindow* control = dialog->FindWindow(XRCID(controlName));
    if (!control)
        return;
    control->SetFocus();
    // Controls other than edit fields, such as a button or a choice, just take the focus.
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        text->SelectAll();
}

CDlgToolLibrary::CDlgToolLibrary(const ToolLibraryDialogKind& kind, Library_ToolBase& library,
                                 std::string preselected, wxWindow* owner)
    : CKXDialog(kind.templateName, owner), m_library(library), m_kind(kind), m_preselected(std::move(preselected))
{
}

bool CDlgToolLibrary::OnInitDialog()
{
    // The list must be filled before Select can find the name. This waits for OnInitDialog because
    // Select is virtual, and a call from the base constructor would not reach an override.
    Refill();
    if (!m_preselected.empty())
        Select(m_preselected);
    // The box is ticked when the stored value is 1, and also when none is stored yet.
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("IDC_LIBRARY_WARNING"))))
        box->SetValue(KernelProfile().GetInt("Settings", m_kind.warningValue, 1) == 1);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CDlgToolLibrary::OnDone, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgToolLibrary::OnHelp, this, wxID_HELP);
    Bind(wxEVT_BUTTON, &CDlgToolLibrary::OnEdit, this, XRCID("IDC_LIBRARY_EDIT"));
    Bind(wxEVT_BUTTON, &CDlgToolLibrary::OnRemove, this, XRCID("IDC_LIBRARY_REMOVE"));
    Bind(wxEVT_BUTTON, &CDlgToolLibrary::OnAdd, this, XRCID("IDC_LIBRARY_ADD"));
    Bind(wxEVT_BUTTON, &CDlgToolLibrary::OnCopy, this, XRCID("IDC_LIBRARY_COPY"));
    Bind(wxEVT_LISTBOX_DCLICK, &CDlgToolLibrary::OnEdit, this, XRCID("IDC_LIBRARY_LIST"));
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

wxListBox* CDlgToolLibrary::List() const
{
    return dynamic_cast<wxListBox*>(FindWindow(XRCID("IDC_LIBRARY_LIST")));
}

std::string CDlgToolLibrary::SelectedName() const
{
    wxListBox* list = List();
    const int selected = list ? list->GetSelection() : wxNOT_FOUND;
    return selected == wxNOT_FOUND ? std::string() : list->GetString(selected).utf8_string();
}

void CDlgToolLibrary::Refill()
{
    wxListBox* list = List();
    if (!list)
        return;
    FillListBox(m_library, *list);
    // The list is as wide as its longest name, up to most of the screen: a
    // cutter's name tells its shape and size at its end.
    int widest = 0;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        widest = std::max(widest, list->GetTextExtent(list->GetString(i)).x);
    constexpr int kRoomBesideText = 40; // the scroll bar and the row's margins
    const int most = wxGetDisplaySize().x * 2 / 3;
    // On a display 1920 wide the limit is 1280: a longest name of 300 asks for 340, while one of
    // 1500 is held at 1280.
    const int wanted = std::min(widest + kRoomBesideText, most);
    // The minimum width only grows, so removing the longest name does not shrink the dialog.
    if (wanted > list->GetMinSize().x) {
        list->SetMinSize(wxSize(wanted, list->GetMinSize().y));
        if (GetSizer())
            GetSizer()->SetSizeHints(this);
    }
}

void CDlgToolLibrary::Select(const std::string& name)
{
    wxListBox* list = List();
    if (!list)
        return;
    const int index = list->FindString(wxString::FromUTF8(name), true);
    if (index == wxNOT_FOUND)
        return;
    list->SetSelection(index);
    list->EnsureVisible(index);
}

void CDlgToolLibrary::Tell(unsigned message)
{
    ShowMessage(LoadStr(message), LoadStr(m_kind.caption), kMsgOk | kMsgIconWarning);
}

void CDlgToolLibrary::OnDone(wxCommandEvent&)
{
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("IDC_LIBRARY_WARNING"))))
        KernelProfile().WriteInt("Settings", m_kind.warningValue, box->GetValue() ? 1 : 0);
    EndModal(wxID_OK);
}

void CDlgToolLibrary::OnEdit(wxCommandEvent&)
{
    const std::string name = SelectedName();
    // The entry is found by name, so nothing here relies on the list and the library having the
    // same order.
    const int index = name.empty() ? -1 : m_library.IndexOfName(name);
    if (index < 0)
        return;
    File_ToolBase* entry = m_library.GetEntry(index);
    std::string fileTitle = entry->GetFileTitle();
    BeforeEdit(*entry->GetTool());
    if (RunSettings(*entry->GetTool(), fileTitle, 0)) {
        // The settings may have renamed the tool, so the list is rebuilt and the selection follows
        // the new name, not the one read above.
        Refill();
        Select(entry->GetTool()->GetName());
    }
}

void CDlgToolLibrary::OnRemove(wxCommandEvent&)
{
    const std::string name = SelectedName();
    if (name.empty())
        return;
    // The second button is the default, so pressing Enter by habit does not remove the entry.
    if (ShowMessage(FormatText(LoadStr(m_kind.removeQuestion), {name}), LoadStr(275),
                    kMsgYesNo | kMsgIconQuestion | kMsgDefaultButton2) != kButtonYes)
        return;
    if (m_library.Remove(name))
        Refill();
    else
        Tell(m_kind.inUse);
}

void CDlgToolLibrary::OnAdd(wxCommandEvent&)
{
    std::unique_ptr<ToolBase> tool = NewTool();
    std::string name = m_library.GetDefaultEntryName();
    // One string serves as both name and file title, so it must be free as both. Making it unique
    // as a name can produce a file title in use, and the other way round, hence the loop tests
    // both again after each change.
    while (m_library.ContainsName(name) || m_library.ContainsFileTitle(name)) {
        if (m_library.ContainsName(name))
            m_library.MakeUniqueName(name);
        else
            m_library.MakeUniqueFileTitle(name);
    }
    tool->SetName(name);
    AddNew(std::move(tool), name);
}

void CDlgToolLibrary::OnCopy(wxCommandEvent&)
{
    const std::string name = SelectedName();
    const int index = name.empty() ? -1 : m_library.IndexOfName(name);
    if (index < 0)
        return;
    const File_ToolBase* entry = m_library.GetEntry(index);
    std::unique_ptr<ToolBase> tool = CopyOf(*entry->GetTool());
    std::string copyName = name;
    // Unlike in OnAdd, the name and the file title differ here and are made unique separately,
    // each from the original's own.
    m_library.MakeUniqueName(copyName);
    tool->SetName(copyName);
    std::string fileTitle = entry->GetFileTitle();
    m_library.MakeUniqueFileTitle(fileTitle);
    AddNew(std::move(tool), fileTitle);
}

void CDlgToolLibrary::AddNew(std::unique_ptr<ToolBase> tool, std::string fileTitle)
{
    // tool and fileTitle live outside the loop, so after a clash the dialog reopens with what was
    // entered. Cancel ends the loop, and the unique_ptr frees the tool.
    while (RunSettings(*tool, fileTitle, 1)) {
        const bool nameInUse = m_library.ContainsName(tool->GetName());
        const bool fileInUse = m_library.ContainsFileTitle(fileTitle);
        if (nameInUse || fileInUse) {
            // If just one is in use, that one is reported. If both are, fileInUseFirst decides:
            // true reports the file title, false the name.
            Tell(fileInUse && (m_kind.fileInUseFirst || !nameInUse) ? m_kind.fileInUse : m_kind.nameInUse);
            continue;
        }
        tool->SetModified();
        ToolBase* added = tool.get();
        if (AddToLibrary(added, fileTitle)) {
            // The library owns the tool from here, so the unique_ptr must let go or it would be
            // deleted twice. added keeps the pointer for Select. When adding fails, the unique_ptr
            // still owns the tool and frees it on return.
            tool.release();
            Refill();
            Select(added->GetName());
        } else {
            Tell(m_kind.addFailed);
        }
        return;
    }
}

void CDlgToolLibrary::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, m_kind.templateId);
}

} // namespace kx
