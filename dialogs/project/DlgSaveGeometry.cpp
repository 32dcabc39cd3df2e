/*
 * Asks which transformations of a part its saved geometry keeps and takes the others out of the
 * part. The table of check boxes drives both directions: OnInitDialog enables the boxes from what
 * the part has, and OnOK reads them back. The part is changed only in OnOK and must not be null.
 */
#include "dialogs/project/DlgSaveGeometry.h"

#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

// The check boxes and the member of the choice each stands for.
struct Box {
    const char* name;
    bool GeometryTransformations::*member;
};
constexpr Box kBoxes[] = {
    {"IDC_SAVE_ROTATION", &GeometryTransformations::rotation},
    {"IDC_SAVE_SCALE", &GeometryTransformations::scale},
    {"IDC_SAVE_MIRROR", &GeometryTransformations::mirror},
    {"IDC_SAVE_CENTRE", &GeometryTransformations::centre},
    {"IDC_SAVE_TRANSLATION", &GeometryTransformations::translation},
    {"IDC_SAVE_SUPPORT_BLOCKS", &GeometryTransformations::supportBlocks},
};

} // namespace

CDlgSaveGeometry::CDlgSaveGeometry(wxWindow* parent, Part* part)
    : CKXDialog(kTemplateName, parent), m_part(part)
{
}

int CDlgSaveGeometry::DoModal()
{
    // Nothing to leave out: the user goes straight on to the file.
    if (!TransformationsOf(*m_part).Any())
        return wxID_OK;
    // The early OK above bypasses OnInitDialog and OnOK, so the part stays untouched.
    return CKXDialog::DoModal();
}

bool CDlgSaveGeometry::OnInitDialog()
{
    const GeometryTransformations has = TransformationsOf(*m_part);
    for (const Box& box : kBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(box.name)))) {
            check->SetValue(false);
            check->Enable(has.*box.member);
        }
    Bind(wxEVT_BUTTON, &CDlgSaveGeometry::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgSaveGeometry::OnHelp, this, wxID_HELP);
    return CKXDialog::OnInitDialog();
}

void CDlgSaveGeometry::OnOK(wxCommandEvent&)
{
    // For a part with rotation and scale where only scale is ticked, rotation is false here and is
    // taken out. A disabled box counts as not chosen.
    GeometryTransformations included;
    for (const Box& box : kBoxes)
        if (auto* check = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(box.name))))
            included.*box.member = check->IsEnabled() && check->GetValue();
    LeaveOutTransformations(*m_part, included);
    EndModal(wxID_OK);
}

void CDlgSaveGeometry::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kTemplateId);
}

} // namespace kx
