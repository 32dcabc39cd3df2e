/*
 * Shows a view's rotation, panning and zoom as text and takes the text back on OK. Both directions
 * run through a ViewpointTexts and the kFields table; the conversion between text and view is left
 * to ViewpointTextsOf and ApplyViewpointTexts. The view is not touched while the user types.
 */
#include "dialogs/project/DlgViewViewpoint.h"

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/project/ViewpointValues.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

// The fields and the text each stands for.
struct NamedField {
    const char* name;
    // Returns the address of the field's string inside the given texts, so one accessor serves
    // both for filling the control and for storing what was typed.
    std::string* (*at)(ViewpointTexts&);
};
constexpr NamedField kFields[] = {
    {"IDC_VIEWPOINT_ROTATION_X", [](ViewpointTexts& t) { return &t.rotation[0]; }},
    {"IDC_VIEWPOINT_ROTATION_Y", [](ViewpointTexts& t) { return &t.rotation[1]; }},
    {"IDC_VIEWPOINT_ROTATION_Z", [](ViewpointTexts& t) { return &t.rotation[2]; }},
    {"IDC_VIEWPOINT_PANNING_X", [](ViewpointTexts& t) { return &t.panning[0]; }},
    {"IDC_VIEWPOINT_PANNING_Y", [](ViewpointTexts& t) { return &t.panning[1]; }},
    {"IDC_VIEWPOINT_ZOOMING", [](ViewpointTexts& t) { return &t.zooming; }},
};

} // namespace

CDlgViewViewpoint::CDlgViewViewpoint(Drawing_Scene& view, wxWindow* parent)
    : CKXDialog(kTemplateName, parent), m_view(view)
{
}

bool CDlgViewViewpoint::OnInitDialog()
{
    ViewpointTexts texts = ViewpointTextsOf(m_view);
    for (const NamedField& field : kFields)
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(field.name))))
            edit->ChangeValue(wxString::FromUTF8(*field.at(texts)));
    Bind(wxEVT_BUTTON, &CDlgViewViewpoint::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgViewViewpoint::OnHelp, this, wxID_HELP);
    return CKXDialog::OnInitDialog();
}

void CDlgViewViewpoint::OnOK(wxCommandEvent&)
{
    // Starts from fresh texts, not from those shown at opening; a field whose control is not found
    // keeps its initial value here.
    ViewpointTexts texts;
    for (const NamedField& field : kFields)
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(field.name))))
            *field.at(texts) = edit->GetValue().utf8_string();
    ApplyViewpointTexts(m_view, texts);
    EndModal(wxID_OK);
}

void CDlgViewViewpoint::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
