/*
 * Shows three groups of radio buttons, for the reference and for the sides in Y and X, and keeps
 * the picks as numbers in one AlignState. A button's position in its name table is its value, so
 * ShowChoice and ChoiceOf translate between buttons and state in both directions. The state is
 * opened before the controls are set up from it; a click on a reference or on OK reads the buttons
 * back into it.
 */
#include "dialogs/operation/DlgAlign.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

// Serves as the help topic of the Help button.
constexpr int kTemplateId = 842;

// Each group's buttons by value; the hidden first one stands for none,
// which a radio group on screen cannot otherwise show.
constexpr const char* kReferences[] = {"IDC_REF_NONE", "IDC_REF_ZERO", "IDC_REF_SEGMENT", "IDC_REF_GEOMETRY",
                                       "IDC_REF_OPERATION"};
// The positions are the values callers get: 1 left, 2 centre, 3 right. Reordering the names would
// change what a choice means.
constexpr const char* kXSides[] = {"IDC_X_NONE", "IDC_X_LEFT", "IDC_X_CENTRE", "IDC_X_RIGHT"};
constexpr const char* kYSides[] = {"IDC_Y_NONE", "IDC_Y_BACK", "IDC_Y_CENTRE", "IDC_Y_FRONT"};

wxRadioButton* Radio(wxWindow* dialog, const char* name)
{
    return dynamic_cast<wxRadioButton*>(dialog->FindWindow(wxXmlResource::GetXRCID(name)));
}

template <std::size_t N>
void ShowChoice(wxWindow* dialog, const char* const (&names)[N], int value)
{
    // A value outside the table falls back to the hidden button: for the five references both -1
    // and 5 select index 0.
    if (value < 0 || value >= static_cast<int>(N))
        value = 0;
    if (wxRadioButton* button = Radio(dialog, names[value]))
        button->SetValue(true);
}

template <std::size_t N>
int ChoiceOf(wxWindow* dialog, const char* const (&names)[N])
{
    // Index 0 needs no test, since finding no other button set gives 0 anyway. With IDC_X_RIGHT
    // set the result is 3.
    for (std::size_t i = 1; i < N; ++i)
        if (wxRadioButton* button = Radio(dialog, names[i]); button && button->GetValue())
            return static_cast<int>(i);
    return 0;
}

} // namespace

CDlgAlign::CDlgAlign(Part* part, Operation_Base* operation, wxWindow* parent)
    : CKXDialog("IDD_ALIGN", parent), m_state(part, operation)
{
}

bool CDlgAlign::OnInitDialog()
{
    CKXDialog::OnInitDialog();
    m_operations = dynamic_cast<wxChoice*>(FindWindow(wxXmlResource::GetXRCID("IDC_OPERATIONS")));
    for (const char* name : kReferences)
        if (wxRadioButton* button = Radio(this, name))
            button->Bind(wxEVT_RADIOBUTTON, &CDlgAlign::OnReference, this);
    Bind(wxEVT_BUTTON, &CDlgAlign::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CKxKernelApp* app = TheKernelApp())
            app->ShowHelpTopic(this, kTemplateId);
    }, wxID_HELP);
    m_state.Open();
    SetTitle(wxString::FromUTF8(m_state.Caption(GetTitle().utf8_string())));
    for (const char* name : {"IDC_REF_SEGMENT", "IDC_REF_GEOMETRY"})
        if (wxRadioButton* button = Radio(this, name))
            button->Enable(m_state.PartReferencesEnabled());
    // Appended in the order of Entries, because the position in the list is later handed to
    // ChooseEntry as it is.
    if (m_operations)
        for (const AlignState::Entry& entry : m_state.Entries())
            m_operations->Append(wxString::FromUTF8(entry.name));
    if (wxRadioButton* button = Radio(this, "IDC_REF_OPERATION"))
        button->Enable(m_state.OperationReferenceEnabled());
    TransferDataToWindow();
    return true;
}

bool CDlgAlign::TransferDataToWindow()
{
    ShowChoice(this, kReferences, m_state.reference);
    ShowChoice(this, kYSides, m_state.yChoice);
    ShowChoice(this, kXSides, m_state.xChoice);
    if (m_operations) {
        // 4 is the position of IDC_REF_OPERATION in kReferences; the list is of use with that
        // reference alone.
        m_operations->Enable(m_state.reference == 4);
        if (m_state.reference == 4 && m_operations->GetSelection() == wxNOT_FOUND && m_operations->GetCount() > 0)
            m_operations->SetSelection(0);
    }
    return true;
}

bool CDlgAlign::TransferDataFromWindow()
{
    m_state.reference = ChoiceOf(this, kReferences);
    m_state.yChoice = ChoiceOf(this, kYSides);
    m_state.xChoice = ChoiceOf(this, kXSides);
    if (m_operations) {
        m_operations->Enable(m_state.reference == 4);
        // The first operation is preselected when the list comes into use; a selection already
        // made is kept.
        if (m_state.reference == 4 && m_operations->GetSelection() == wxNOT_FOUND && m_operations->GetCount() > 0)
            m_operations->SetSelection(0);
        m_state.ChooseEntry(m_operations->GetSelection());
    }
    return true;
}

void CDlgAlign::OnReference(wxCommandEvent& event)
{
    event.Skip();
    // Reading the buttons also enables or disables the list, so it follows the click at once and
    // not only at OK.
    TransferDataFromWindow();
}

void CDlgAlign::OnOk(wxCommandEvent&)
{
    // The side buttons and the list have no handler of their own, so their latest state has to be
    // fetched here before CanConfirm judges it.
    TransferDataFromWindow();
    if (m_state.CanConfirm()) {
        EndModal(wxID_OK);
        return;
    }
    // The event is not skipped and EndModal not called, so the dialog stays open for another
    // choice.
    wxMessageDialog box(this, wxString::FromUTF8(LoadStr(165)), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(),
                        wxOK | wxICON_WARNING);
    box.ShowModal();
}

} // namespace kx
