#include "common/wx/KXDialog.h"

#include <algorithm>
#include <vector>

#include <wx/sizer.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "common/wx/ContextHelp.h"
#include "common/wx/DialogTemplates.h"
#include "common/wx/TemplatePictures.h"
#include "common/wx/WindowPlacement.h"

namespace kx {

CKXDialog::CKXDialog()
{
    BindDialogHelp(*this);
}

CKXDialog::CKXDialog(const wxString& templateName, wxWindow* parent)
    : m_templateName(templateName), m_templateParent(parent)
{
    BindDialogHelp(*this);
}

CKXDialog::~CKXDialog()
{
    RememberPlacement();
}

int CKXDialog::DoModal()
{
    if (!GetHandle() && (m_templateName.empty() || !MakeFromTemplate(m_templateName, m_templateParent)))
        return -1;
    m_placementUnsaved = true;
    const int result = ShowModal();
    RememberPlacement();
    return result;
}

bool CKXDialog::Create(const wxString& templateName, wxWindow* parent)
{
    if (GetHandle() || !MakeFromTemplate(templateName, parent))
        return false;
    m_templateName = templateName;
    m_templateParent = parent;
    m_placementUnsaved = true;
    return true;
}

bool CKXDialog::Destroy()
{
    RememberPlacement();
    return wxDialog::Destroy();
}

bool CKXDialog::OnInitDialog()
{
    if (m_placementName)
        RestoreWindowPlacement(this, m_placementName);
    return true;
}

bool CKXDialog::MakeFromTemplate(const wxString& templateName, wxWindow* parent)
{
    wxXmlResource* resources = FindTemplate(templateName, "wxDialog");
    if (!resources || !resources->LoadDialog(this, parent, templateName))
        return false;
    ShowTemplatePictures(this);
    // The font changes the size of every control, so the layout the template
    // loader computed is redone, and a centred template is centred again.
    ApplyDialogFont(this);
    if (wxSizer* sizer = GetSizer()) {
        SetMinSize(wxDefaultSize);
        sizer->SetSizeHints(this);
    }
    const wxXmlNode* node = resources->GetResourceNode(templateName);
    for (const wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext())
        if (child->GetName() == "centered" && child->GetNodeContent().Trim().Trim(false) == "1")
            Centre();
    OnInitDialog();
    // GTK measures a control with its final font only once it is on
    // screen: the first showing grows the dialog where its contents no
    // longer fit, or they would overlap.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !m_grownToFit) {
            m_grownToFit = true;
            CallAfter([this] { GrowToFitContents(); });
        }
    });
    // The first layout on screen already sees the controls' new measures: the
    // window grows before it, so that no control is laid out smaller than
    // its own borders (the layout of the grown size follows at once).
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (!IsShown() || !GrowToFit())
            event.Skip();
    });
    return true;
}

void CKXDialog::GrowToFitContents()
{
    wxSizer* sizer = GetSizer();
    if (!sizer)
        return;
    std::vector<wxWindow*> pending{this};
    while (!pending.empty()) {
        wxWindow* window = pending.back();
        pending.pop_back();
        window->InvalidateBestSize();
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel())
                pending.push_back(child);
    }
    if (GrowToFit())
        Layout();
}

void CKXDialog::LayoutGrown()
{
    GrowToFit();
    Layout();
}

bool CKXDialog::GrowToFit()
{
    wxSizer* sizer = GetSizer();
    if (!sizer)
        return false;
    const wxSize needed = sizer->GetMinSize();
    const wxSize client = GetClientSize();
    if (needed.x <= client.x && needed.y <= client.y)
        return false;
    SetMinClientSize(wxSize(std::max(needed.x, GetMinClientSize().x), std::max(needed.y, GetMinClientSize().y)));
    SetClientSize(wxSize(std::max(needed.x, client.x), std::max(needed.y, client.y)));
    return true;
}

void CKXDialog::RememberPlacement()
{
    if (!m_placementUnsaved || !GetHandle())
        return;
    m_placementUnsaved = false;
    if (m_placementName)
        SaveWindowPlacement(this, m_placementName);
}

} // namespace kx
