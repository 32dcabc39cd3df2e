#include "dialogs/project/DlgViewViewpoint.h"

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/project/ViewpointValues.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

// The fields and the text each stands for.
std::string* Field0(ViewpointTexts& t) { return &t.rotation[0]; }
std::string* Field1(ViewpointTexts& t) { return &t.rotation[1]; }
std::string* Field2(ViewpointTexts& t) { return &t.rotation[2]; }
std::string* Field3(ViewpointTexts& t) { return &t.panning[0]; }
std::string* Field4(ViewpointTexts& t) { return &t.panning[1]; }
std::string* Field5(ViewpointTexts& t) { return &t.zooming; }

struct NamedField {
    const char* name;
    std::string* (*at)(ViewpointTexts&);
};
constexpr NamedField kFields[] = {
    {"IDC_VIEWPOINT_ROTATION_X", Field0}, {"IDC_VIEWPOINT_ROTATION_Y", Field1},
    {"IDC_VIEWPOINT_ROTATION_Z", Field2}, {"IDC_VIEWPOINT_PANNING_X", Field3},
    {"IDC_VIEWPOINT_PANNING_Y", Field4},  {"IDC_VIEWPOINT_ZOOMING", Field5},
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
