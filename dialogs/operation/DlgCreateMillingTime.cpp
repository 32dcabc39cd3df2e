/*
 * Has the part estimate its machining time once, in the constructor, and later formats the stored
 * figures into the dialog's labels. The figures do not follow changes made to the part afterwards,
 * but the correction factor is read from the part's machine only when the dialog opens, so the
 * part must still exist then.
 */
#include "dialogs/operation/DlgCreateMillingTime.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/operation/MillingTimeTexts.h"
#include "kernel/KxKernelApp.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

CDlgCreateMillingTime::CDlgCreateMillingTime(Part* part, int view, bool chain, wxWindow* owner)
    : CKXDialog(kTemplateName, owner), m_part(part), m_view(view)
{
    int operations = 0;
    // Only an answer of exactly 1 sets the flag; the same call fills the figures.
    m_flag = part->CalculateMachiningTime(view, &operations, &m_length, &m_time, &m_realTime, chain) == 1;
    m_operations = static_cast<unsigned>(operations);
}

bool CDlgCreateMillingTime::OnInitDialog()
{
    auto set = [this](const char* name, const std::string& text) {
        if (auto* control = dynamic_cast<wxStaticText*>(FindWindow(XRCID(name))))
            control->SetLabel(wxString::FromUTF8(text));
    };
    // Without preferences the length is shown in mm with a factor of 1.0.
    const Preferences* prefs = ThePreferences();
    set("IDC_OPERATION_COUNT", std::to_string(m_operations));
    set("IDC_TOOLPATH_LENGTH", FormatMillingLength(m_length, prefs ? prefs->GetUnitFactor() : 1.0,
                                                   prefs ? prefs->GetUnitString() : std::string("mm")));
    set("IDC_CORRECTION", FormatCorrectionFactor(m_part->GetMachine()->GetMillingTimeCorrectionFactor()));
    set("IDC_THEORETICAL_TIME", FormatMillingMinutes(m_time));
    set("IDC_REAL_TIME", FormatMillingMinutes(m_realTime));
    if (wxWindow* help = FindWindow(XRCID("wxID_HELP")))
        help->Bind(wxEVT_BUTTON, &CDlgCreateMillingTime::OnHelp, this);
    // The labels have new texts by now, so the dialog is sized again to hold them.
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

void CDlgCreateMillingTime::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
