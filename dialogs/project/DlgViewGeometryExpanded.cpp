/*
 * Fills and runs the one-window form of the geometry information. OnInitDialog sets the section
 * captions and adds the switch button, and m_link joins that button and the close button to the
 * project. UpdateFromProject can run again and again: it computes a new GeometryInformation from
 * the project and copies its texts into the controls. Those controls are found by names put
 * together from kSections and kColumns, so the two tables tie the template's names to the order of
 * the values.
 */
#include "dialogs/project/DlgViewGeometryExpanded.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/wx/DialogTemplates.h"
#include "common/wx/ImageButtonWithStyle.h"
#include "dialogs/project/GeometryInformation.h"
#include "dialogs/project/ViewGeometrySheet.h"
#include "kernel/KxKernelApp.h"
#include "model/ActiveView.h"
#include "model/Preferences.h"

namespace kx {

namespace {

struct Section {
    const char* name;
    unsigned caption;
};
// After GENERAL, which has no value rows, the entries must keep the order of
// GeometryInformation::Section, because UpdateFromProject reads entry s + 1 for section s. For
// example k2D is 3 and takes entry 4, "2D".
constexpr Section kSections[] = {{"GENERAL", 221}, {"ORIGINAL", 222}, {"TRANSFORMED", 223},
                                 {"PART", 224},    {"2D", 769},       {"BITMAP", 238}};
// Same order as GeometryInformation::Values: minimum at 0 to 2, maximum at 3 to 5, delta at 6 to
// 8.
constexpr const char* kColumns[9] = {"MIN_X", "MIN_Y", "MIN_Z", "MAX_X", "MAX_Y", "MAX_Z", "DELTA_X", "DELTA_Y",
                                     "DELTA_Z"};

wxWindow* SectionPanel(wxWindow* dialog, const char* name)
{
    return dialog->FindWindow(XRCID((std::string("IDC_GEOM_SECTION_") + name).c_str()));
}

} // namespace

CDlgViewGeometryExpanded::CDlgViewGeometryExpanded(IGeometryInfoOwner& project, wxWindow* parent)
    : m_link(project), m_parent(parent)
{
}

bool CDlgViewGeometryExpanded::Create()
{
    return CKXDialog::Create(kTemplateName, m_parent);
}

bool CDlgViewGeometryExpanded::OnInitDialog()
{
    for (const Section& section : kSections)
        if (wxWindow* panel = SectionPanel(this, section.name))
            if (auto* frame = dynamic_cast<wxStaticBoxSizer*>(panel->GetSizer()))
                frame->GetStaticBox()->SetLabel(wxString::FromUTF8(LoadStr(section.caption)));
    // The switch button is placed in the row that holds the close button, and m_link needs both,
    // so without a close button neither is set up.
    if (wxWindow* close = FindWindow(wxID_OK)) {
        auto* button = new CHoverImageButtonWithStyle(this, XRCID("IDC_GEOM_SWITCH"), GeometryInfoSwitchImage(),
                                                      wxDefaultPosition, wxSize(24, 24), wxBU_LEFT | wxBU_BOTTOM);
        button->SetToolTip(wxString::FromUTF8(LoadStr(1015)));
        if (wxSizer* row = close->GetContainingSizer())
            row->Add(button, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
        m_link.Attach(this, close, button);
    }
    // Escape comes as the close button, there being no Cancel.
    SetEscapeId(wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgViewGeometryExpanded::OnHelp, this, wxID_HELP);
    KeepContentShown(this);
    return CKXDialog::OnInitDialog();
}

void CDlgViewGeometryExpanded::SetButtonTexts(const wxString& close, const wxString& help)
{
    if (wxWindow* button = FindWindow(wxID_OK))
        button->SetLabel(close);
    if (wxWindow* button = FindWindow(wxID_HELP))
        button->SetLabel(help);
    Layout();
}

void CDlgViewGeometryExpanded::UpdateFromProject(const KxProject& project)
{
    const Preferences* preferences = ThePreferences();
    // Without preferences, lengths show two decimals and no scaling, and the unit label keeps its
    // text.
    const GeometryInformation info(project, ActiveViewIndex(), preferences ? preferences->GetDecimals() : 2,
                                   preferences ? preferences->GetUnitFactor() : 1.0);
    if (preferences)
        SetGeometryText(this, "IDC_GEOM_UNIT", "[" + preferences->GetUnitString() + "]");
    ShowGeometryFileData(this, info);
    for (int s = 0; s < GeometryInformation::kSectionCount; ++s) {
        const std::string prefix = std::string("IDC_GEOM_") + kSections[s + 1].name + "_";
        for (int i = 0; i < 9; ++i)
            SetGeometryText(this, (prefix + kColumns[i]).c_str(), info.sections[s][i]);
    }
    ShowGeometryRowLabels(this, "IDC_GEOM_PART_", info.rotary);
    // A section without data goes, and the window fits what is left: the
    // bitmap section then lies where the 2D section was.
    bool changed = false;
    // Show stands before "|| changed" so that it runs even when changed is already true. It
    // returns true only if the visibility really changed, so a plain refill does not resize the
    // window.
    if (wxWindow* panel = SectionPanel(this, "2D"))
        changed = panel->Show(info.has2D) || changed;
    if (wxWindow* panel = SectionPanel(this, "BITMAP"))
        changed = panel->Show(info.hasBitmap) || changed;
    if (changed && GetSizer()) {
        // The minimum size left by an earlier fit is lifted first; otherwise it could keep the
        // window tall after a section has gone.
        SetMinSize(wxDefaultSize);
        GetSizer()->SetSizeHints(this);
    }
    Layout();
}

void CDlgViewGeometryExpanded::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
