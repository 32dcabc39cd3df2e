/*
 * Builds bitmap bundles from built-in bitmaps and walks a window's child tree to fill its named
 * picture slots with them.
 */
#include "common/wx/TemplatePictures.h"

#include <wx/statbmp.h>
#include <wx/window.h>

#include "common/wx/TransBmp.h"

namespace kx {

wxBitmapBundle BuiltinPicture(const wxString& name)
{
    CTransBmp normal, twice;
    if (!normal.LoadBitmap("IDB_" + name))
        return {};
    if (!twice.LoadBitmap("IDB_" + name + "_2X"))
        return wxBitmapBundle(normal);
    return wxBitmapBundle::FromBitmaps(normal, twice);
}

void ShowTemplatePictures(wxWindow* window)
{
    static const wxString kSlot = "IDC_PICTURE_";
    for (wxWindow* child : window->GetChildren()) {
        auto* slot = dynamic_cast<wxStaticBitmap*>(child);
        // A slot named IDC_PICTURE_OPEN asks for PICTURE_OPEN, which loads IDB_PICTURE_OPEN and
        // IDB_PICTURE_OPEN_2X.
        if (slot && slot->GetName().StartsWith(kSlot))
            slot->SetBitmap(BuiltinPicture("PICTURE_" + slot->GetName().Mid(kSlot.length())));
        else
            ShowTemplatePictures(child);
    }
}

} // namespace kx
