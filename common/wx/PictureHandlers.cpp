/*
 * Registers wxImage's format handlers one at a time, each only if no handler answers for its
 * bitmap type yet, so a repeated call adds nothing.
 */
#include "common/wx/PictureHandlers.h"

#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/imaggif.h>
#include <wx/imagiff.h>
#include <wx/imagjpeg.h>
#include <wx/imagpcx.h>
#include <wx/imagpng.h>
#include <wx/imagpnm.h>
#include <wx/imagtga.h>
#include <wx/imagtiff.h>
#include <wx/imagxpm.h>

namespace kx {

namespace {

template <class Handler>
void AddOnce(wxBitmapType type)
{
    // wxImage owns the handler from here on and deletes it at its clean-up.
    if (wxImage::FindHandler(type) == nullptr)
        wxImage::AddHandler(new Handler);
}

} // namespace

void AddPictureHandlers()
{
    AddOnce<wxBMPHandler>(wxBITMAP_TYPE_BMP);
    AddOnce<wxPNGHandler>(wxBITMAP_TYPE_PNG);
    AddOnce<wxJPEGHandler>(wxBITMAP_TYPE_JPEG);
    AddOnce<wxGIFHandler>(wxBITMAP_TYPE_GIF);
    AddOnce<wxTIFFHandler>(wxBITMAP_TYPE_TIFF);
    AddOnce<wxPNMHandler>(wxBITMAP_TYPE_PNM);
    AddOnce<wxPCXHandler>(wxBITMAP_TYPE_PCX);
    AddOnce<wxIFFHandler>(wxBITMAP_TYPE_IFF);
    // The lookup goes by type, so the icon, cursor and animation handlers are registered
    // separately although they derive from the BMP one.
    AddOnce<wxICOHandler>(wxBITMAP_TYPE_ICO);
    AddOnce<wxCURHandler>(wxBITMAP_TYPE_CUR);
    AddOnce<wxANIHandler>(wxBITMAP_TYPE_ANI);
    AddOnce<wxTGAHandler>(wxBITMAP_TYPE_TGA);
    AddOnce<wxXPMHandler>(wxBITMAP_TYPE_XPM);
}

} // namespace kx
