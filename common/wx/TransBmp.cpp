/*
 * Loads a bitmap from the XRC resources and draws it plain or through a mask, which is built at
 * the first transparent draw and cached until the next load.
 */
#include "common/wx/TransBmp.h"

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/window.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

namespace kx {

bool CTransBmp::LoadBitmap(const wxString& name)
{
    wxXmlResource* builtin = wxXmlResource::Get();
    const wxXmlNode* node = builtin->GetResourceNode(name);
    // A resource of another class under this name counts as missing.
    if (!node || node->GetAttribute("class") != "wxBitmap")
        return false;
    const wxBitmap loaded = builtin->LoadBitmap(name);
    if (!loaded.IsOk())
        return false;
    // Reached only after a good load, so a failed one leaves the old picture and mask in place.
    wxBitmap::operator=(loaded);
    m_masked = wxNullBitmap;
    return true;
}

void CTransBmp::Draw(wxDC* dc, int x, int y) const
{
    if (dc && IsOk())
        dc->DrawBitmap(*this, x, y, false);
}

void CTransBmp::DrawTransparent(wxDC* dc, int x, int y)
{
    if (!dc || !IsOk())
        return;
    if (!m_masked.IsOk()) {
        wxImage image = ConvertToImage();
        if (!image.IsOk())
            return;
        image.SetMaskColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
        m_masked = wxBitmap(image);
    }
    dc->DrawBitmap(m_masked, x, y, true);
}

void CTransBmp::DrawTransparentAtControl(wxDC* dc, wxWindow* dialog, int controlId)
{
    wxWindow* control = dialog ? dialog->FindWindow(controlId) : nullptr;
    if (!control)
        return;
    // Going through screen coordinates also works for a control nested inside another window.
    const wxPoint at = dialog->ScreenToClient(control->GetScreenPosition());
    DrawTransparent(dc, at.x, at.y);
}

} // namespace kx
