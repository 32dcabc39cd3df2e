/*
 * Asks for the machine and the unit, both left open at the start. The choices live in the controls
 * alone until OK, when DoDataExchange reads them and passes them to ApplyInitialSettings, whose
 * answer decides whether the dialog closes. Escape has its own key handler and ends with
 * wxID_CANCEL, so the caller can tell it from an applied choice.
 */
#include "dialogs/project/DlgInitialSettings.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/Utilities.h"
#include "dialogs/project/InitialSettings.h"
#include "kernel/KxKernelApp.h"

namespace kx {

CDlgInitialSettings::CDlgInitialSettings(wxWindow* parent, KxProject** defaultProject,
                                         const Library_ToolBase& machines, Preferences& preferences)
    : CKXDialog("IDD_INITIAL_SETTINGS", parent), m_defaultProject(defaultProject), m_machines(machines),
      m_preferences(preferences)
{
}

bool CDlgInitialSettings::OnInitDialog()
{
    if (auto* welcome = dynamic_cast<wxStaticText*>(FindWindow(XRCID("IDC_WELCOME"))))
        welcome->SetLabel(wxString::FromUTF8(FormatText(LoadStr(684), {GetVersionShort()})));
    if (auto* list = dynamic_cast<wxChoice*>(FindWindow(XRCID("IDC_MACHINE")))) {
        list->Clear();
        for (const std::string& name : InitialMachineNames(m_machines))
            list->Append(wxString::FromUTF8(name));
        // No machine is preselected, so an untouched list reaches ApplyInitialSettings as an empty
        // name.
        list->SetSelection(wxNOT_FOUND);
    }
    // Neither unit is set: the user has to choose one. A group always has
    // one button set, so a hidden first one stands for "none".
    if (auto* none = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("IDC_UNIT_NONE"))))
        none->SetValue(true);
    // Escape leaves without applying; there is no Cancel button it could
    // stand for, and it must not stand for OK.
    SetEscapeId(wxID_NONE);
    // The hook sees a key before the focused control does. Other keys have to be skipped, or
    // typing, Tab and Enter would stop working in the dialog.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    Bind(wxEVT_BUTTON, &CDlgInitialSettings::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgInitialSettings::OnHelp, this, wxID_HELP);
    Layout();
    // Fits the dialog after the welcome text and the machine names are in, since both affect the
    // size needed.
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    return CKXDialog::OnInitDialog();
}

bool CDlgInitialSettings::DoDataExchange()
{
    std::string machine;
    // GetSelection gives wxNOT_FOUND, which is -1, when nothing is chosen; the test keeps it from
    // being turned into a huge unsigned index.
    if (auto* list = dynamic_cast<wxChoice*>(FindWindow(XRCID("IDC_MACHINE"))); list && list->GetSelection() >= 0)
        machine = list->GetString(static_cast<unsigned>(list->GetSelection())).utf8_string();
    // Stays -1 while the hidden button is the one set; millimetres give 0 and inches 1.
    int unit = -1;
    auto* mm = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("IDC_UNIT_MM")));
    auto* inch = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("IDC_UNIT_INCH")));
    if (inch && inch->GetValue())
        unit = 1;
    else if (mm && mm->GetValue())
        unit = 0;
    return ApplyInitialSettings(machine, unit, m_defaultProject, m_machines, m_preferences);
}

void CDlgInitialSettings::OnOK(wxCommandEvent&)
{
    // On false the dialog stays open with its choices intact, ready for another try.
    if (DoDataExchange())
        EndModal(wxID_OK);
}

void CDlgInitialSettings::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
