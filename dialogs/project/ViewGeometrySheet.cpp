/*
 * Fills a tabbed window with the file data and extents of a project's geometry and routes its
 * buttons and its closing to the owner. UpdateFromProject calls Fill on the pages; Fill builds a
 * fresh GeometryInformation, notes whether it holds the page's kind of data and shows it if the
 * page has a window. Four pages are permanent, while the 2D and bitmap pages pass through Follow,
 * whose flags tell the destructor whether it has to delete them. Create finds the close button,
 * adds the Help and switch buttons and only then attaches the owner link to them.
 */
#include "dialogs/project/ViewGeometrySheet.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/stockitem.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/wx/DialogTemplates.h"
#include "common/wx/ImageButtonWithStyle.h"
#include "kernel/KxKernelApp.h"
#include "model/ActiveView.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Sets a static text only when it changes, so that a refill after every
// redraw does not flicker.
void SetText(wxWindow* parent, const char* name, const wxString& text)
{
    // A name that the window does not have, or that belongs to another kind of control, is passed
    // over silently.
    if (auto* control = dynamic_cast<wxStaticText*>(parent->FindWindow(XRCID(name))))
        if (control->GetLabel() != text)
            control->SetLabel(text);
}

void SetText(wxWindow* parent, const char* name, const std::string& text)
{
    SetText(parent, name, wxString::FromUTF8(text));
}

} // namespace

void SetGeometryText(wxWindow* window, const char* name, const std::string& text)
{
    SetText(window, name, text);
}

void ShowGeometryFileData(wxWindow* window, const GeometryInformation& info)
{
    // A copy, because the path is shortened in place to fit its field while info keeps the full
    // one.
    std::string path = info.path;
    SetCompactPathText(path, window, XRCID("IDC_GEOM_FILEPATH"));
    SetText(window, "IDC_GEOM_FILEPATH", path);
    SetText(window, "IDC_GEOM_FILETYPE", info.type);
    SetText(window, "IDC_GEOM_FILESIZE", info.size);
    SetText(window, "IDC_GEOM_FACETS", info.facets);
    SetText(window, "IDC_GEOM_POINTS", info.points);
}

wxBitmap GeometryInfoSwitchImage()
{
    // Two stacked frames: one window above another.
    wxBitmap image(16, 16);
    wxMemoryDC dc(image);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(2, 1, 12, 6);
    dc.DrawRectangle(2, 9, 12, 6);
    // The bitmap has to leave the device context before it is read, or the conversion could miss
    // what was drawn.
    dc.SelectObject(wxNullBitmap);
    wxImage masked = image.ConvertToImage();
    // White becomes transparent, so only the black frames show on the button.
    masked.SetMaskColour(255, 255, 255);
    return wxBitmap(masked);
}

// The handlers read m_owner when an event arrives, not when they are bound, so a later Forget
// takes effect on all of them.
void GeometryInfoFormLink::Attach(wxTopLevelWindow* form, wxWindow* close, wxWindow* switchButton)
{
    auto hide = [this] {
        if (m_owner)
            m_owner->ShowHideGeometryInformation();
    };
    // The handler does not skip the event, so the button's usual handling, which would end the
    // dialog, does not follow.
    close->Bind(wxEVT_BUTTON, [hide](wxCommandEvent&) { hide(); });
    form->Bind(wxEVT_CLOSE_WINDOW, [this, hide](wxCloseEvent& event) {
        // A close that cannot be refused, or one after Forget, goes on to the default handling;
        // any other is vetoed and turned into a hide.
        if (!event.CanVeto() || !m_owner) {
            event.Skip();
            return;
        }
        event.Veto();
        hide();
    });
    switchButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_owner)
            m_owner->SwitchGeometryInfoWindow();
    });
    form->Bind(wxEVT_DESTROY, [this, form](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events of child windows travel up to the form as well; without this test each of
        // them would save the placement again.
        if (event.GetEventObject() == form && m_owner)
            m_owner->SaveGeometryInfoPlacement();
    });
}

// ---------------------------------------------------------------- pages

CGeomPageBase::CGeomPageBase(const wxString& templateName, unsigned captionId)
    : CKXPropertyPage(templateName, captionId),
      m_decimals(ThePreferences() ? ThePreferences()->GetDecimals() : 2)
{
}

// The unit factor is read anew on each call, whereas the decimals stay fixed. m_hasData is set
// even while the page has no window, which lets Follow decide on a tab before the page is ever
// shown.
void CGeomPageBase::Fill(const KxProject& project)
{
    const double factor = ThePreferences() ? ThePreferences()->GetUnitFactor() : 1.0;
    const GeometryInformation info(project, ActiveViewIndex(), m_decimals, factor);
    m_hasData = HasDataIn(info);
    if (GetHandle())
        ShowInformation(info);
}

bool CGeomPageBase::HasDataIn(const GeometryInformation&) const
{
    return true;
}

CGeomGeneralPage::CGeomGeneralPage() : CGeomPageBase("IDD_GEOM_GENERAL", 221) {}

void CGeomGeneralPage::ShowInformation(const GeometryInformation& info)
{
    ShowGeometryFileData(this, info);
}

CGeomValuesPage::CGeomValuesPage(const wxString& templateName, unsigned captionId,
                                 GeometryInformation::Section section)
    : CGeomPageBase(templateName, captionId), m_section(section)
{
}

void CGeomValuesPage::ShowInformation(const GeometryInformation& info)
{
    // The order must match that of the values in a section: minimum, maximum, then delta, each as
    // X, Y, Z. Index 5, for example, is the maximum Z.
    static const char* const kNames[9] = {"IDC_GEOM_MIN_X",   "IDC_GEOM_MIN_Y",   "IDC_GEOM_MIN_Z",
                                          "IDC_GEOM_MAX_X",   "IDC_GEOM_MAX_Y",   "IDC_GEOM_MAX_Z",
                                          "IDC_GEOM_DELTA_X", "IDC_GEOM_DELTA_Y", "IDC_GEOM_DELTA_Z"};
    const GeometryInformation::Values& values = info.sections[m_section];
    for (int i = 0; i < 9; ++i)
        SetText(this, kNames[i], values[i]);
    if (ThePreferences())
        SetText(this, "IDC_GEOM_UNIT", "[" + ThePreferences()->GetUnitString() + "]");
}

CGeomOriginalPage::CGeomOriginalPage() : CGeomValuesPage("IDD_GEOM_ORIGINAL", 222, GeometryInformation::kOriginal) {}

CGeomTransformedPage::CGeomTransformedPage()
    : CGeomValuesPage("IDD_GEOM_TRANSFORMED", 223, GeometryInformation::kTransformed)
{
}

CGeomPartPage::CGeomPartPage() : CGeomValuesPage("IDD_GEOM_PART", 224, GeometryInformation::kPart) {}

void ShowGeometryRowLabels(wxWindow* window, const char* prefix, bool rotary)
{
    const std::string p = prefix;
    // Each set of labels is three consecutive texts: 813 to 815 for a rotary part, 810 to 812
    // otherwise.
    const unsigned first = rotary ? 813 : 810;
    SetText(window, (p + "LABEL_X").c_str(), LoadStr(first));
    SetText(window, (p + "LABEL_Y").c_str(), LoadStr(first + 1));
    SetText(window, (p + "LABEL_Z").c_str(), LoadStr(first + 2));
    // Show tells whether the visibility changed. It stands before the || below so that it runs for
    // every column; the other way round, the first change would keep the remaining signs from
    // being switched. The layout is redone only after a real change.
    bool changed = false;
    for (const char* column : {"DEGREE_MIN", "DEGREE_MAX", "DEGREE_DELTA"})
        if (wxWindow* degree = window->FindWindow(XRCID((p + column).c_str())))
            changed = degree->Show(rotary) || changed;
    if (changed)
        window->Layout();
}

void CGeomPartPage::ShowInformation(const GeometryInformation& info)
{
    CGeomValuesPage::ShowInformation(info);
    ShowGeometryRowLabels(this, "IDC_GEOM_", info.rotary);
}

// This page and the bitmap page share one template and differ in caption, in section and in the
// data that brings them up.
CGeom2DPage::CGeom2DPage() : CGeomValuesPage("IDD_GEOM_VALUES", 769, GeometryInformation::k2D) {}

CGeomBitmapPage::CGeomBitmapPage() : CGeomValuesPage("IDD_GEOM_VALUES", 238, GeometryInformation::kBitmap) {}

// ---------------------------------------------------------------- sheet

CViewGeometrySheet::CViewGeometrySheet(IGeometryInfoOwner& project, wxWindow* owner, int startPage)
    : CKXPropertySheet(790, owner, static_cast<std::size_t>(std::max(startPage, 0))), m_link(project),
      m_owner(owner), m_startPage(startPage), m_2D(new CGeom2DPage), m_bitmap(new CGeomBitmapPage)
{
    // These take indexes 0 to 3, which start page numbers refer to, so their order matters. The 2D
    // and bitmap pages exist already but stay out of the list until they have data.
    AddPage(new CGeomGeneralPage);
    AddPage(new CGeomOriginalPage);
    AddPage(new CGeomTransformedPage);
    AddPage(new CGeomPartPage);
}

CViewGeometrySheet::~CViewGeometrySheet()
{
    // Out of the list they are ours, with or without a window.
    if (!m_2DInList)
        delete m_2D;
    if (!m_bitmapInList)
        delete m_bitmap;
}

bool CViewGeometrySheet::Create(int width)
{
    // Resizable: the toolkit keeps any other window at its natural size,
    // and the two forms share one width.
    if (!CKXPropertySheet::Create(m_owner, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, false))
        return false;
    // A window beside the views: closing only hides it, and there is
    // nothing to apply or cancel.
    auto* close = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
    for (int id : {wxID_CANCEL, wxID_APPLY})
        if (wxWindow* button = FindWindow(id))
            button->Hide();
    if (!close)
        return false;
    close->SetLabel(wxGetStockLabel(wxID_CLOSE));
    // Read back after the label is set, so that the expanded form gets the stock text and not the
    // sheet's original one.
    m_closeText = close->GetLabel();
    auto* help = new wxButton(this, wxID_HELP);
    m_helpText = help->GetLabel();
    m_switch = new CHoverImageButtonWithStyle(this, XRCID("IDC_GEOM_SWITCH"), GeometryInfoSwitchImage(),
                                              wxDefaultPosition, wxSize(24, 24), wxBU_LEFT | wxBU_BOTTOM);
    m_switch->SetToolTip(wxString::FromUTF8(LoadStr(2125)));
    if (wxSizer* row = close->GetContainingSizer()) {
        row->Add(help, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        row->Add(m_switch, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
    }
    // Both buttons must exist by now, as the link binds to them directly.
    m_link.Attach(this, close, m_switch);
    help->Bind(wxEVT_BUTTON, &CViewGeometrySheet::OnHelp, this);
    Bind(wxEVT_SHOW, &CViewGeometrySheet::OnShow, this);
    // The font comes before the sizing, since the smallest size that fits depends on it.
    ApplyDialogFont(this);
    GetSizer()->SetSizeHints(this);
    // The width asked for only ever widens the window: with 300 asked and 420 needed, it stays at
    // 420.
    SetSize(std::max(width, GetSize().GetWidth()), GetSize().GetHeight());
    KeepContentShown(this);
    return true;
}

void CViewGeometrySheet::UpdateFromProject(const KxProject& project)
{
    // The two optional pages are left to Follow, which may add or remove tabs and so must not run
    // inside this loop over them.
    for (std::size_t i = 0; i < GetPageCount(); ++i) {
        auto* page = dynamic_cast<CGeomPageBase*>(GetPage(i));
        if (page && page != m_2D && page != m_bitmap)
            page->Fill(project);
    }
    // When both kinds of data appear in the same update, this order puts the 2D tab before the
    // bitmap tab.
    Follow(m_2D, m_2DInList, project);
    Follow(m_bitmap, m_bitmapInList, project);
}

void CViewGeometrySheet::Follow(CGeomPageBase* page, bool& inList, const KxProject& project)
{
    // Filling first brings HasData up to date. A page not yet in the list may have no window to
    // show its values in, hence the second Fill once it is added.
    page->Fill(project);
    if (page->HasData() && !inList) {
        inList = AddPage(page);
        // AddPage deletes a page it cannot show; that cannot happen to a
        // page whose template the sheet's other pages share.
        if (inList)
            page->Fill(project);
    } else if (!page->HasData() && inList) {
        for (std::size_t i = 0; i < GetPageCount(); ++i)
            if (GetPage(i) == page)
                RemovePage(i);
        // From here the destructor deletes the page again, unless new data puts it back into the
        // list.
        inList = false;
    }
}

void CViewGeometrySheet::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kHelpId);
}

void CViewGeometrySheet::OnShow(wxShowEvent& event)
{
    event.Skip();
    // The sign is tested before the cast, as -1 would turn into a huge index. A negative or too
    // large start page leaves the current tab. The value is not cleared, so every later showing
    // returns to it until SetStartPage changes it.
    if (event.IsShown() && m_startPage >= 0 && static_cast<std::size_t>(m_startPage) < GetPageCount())
        SetActivePage(static_cast<std::size_t>(m_startPage));
}

} // namespace kx
