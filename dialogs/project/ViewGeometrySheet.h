#pragma once

#include <wx/bitmap.h>

#include "common/wx/KXPropertySheet.h"
#include "dialogs/project/GeometryInformation.h"

class wxTopLevelWindow;

// The compact form of the geometry-information window: a modeless sheet
// with one tab per kind of information beside the views. The 2D and bitmap
// tabs are there only while they have data, in the order they first had it.
namespace kx {

class CHoverImageButtonWithStyle;
class KxProject;

// What the two forms ask of the project object that owns them.
class IGeometryInfoOwner {
public:
    virtual ~IGeometryInfoOwner() = default;
    // Hides the shown form (or shows it), as the menu command does.
    virtual void ShowHideGeometryInformation() = 0;
    // The other form takes the shown one's place.
    virtual void SwitchGeometryInfoWindow() = 0;
    // A form is going: its place, page and visibility are kept.
    virtual void SaveGeometryInfoPlacement() = 0;
};

// What both forms hand to the project object that owns them: the close
// button, Escape and the close box hide the window through it, so that the
// menu check and the visibility kept for the next start follow; the switch
// button swaps the forms; a form that goes has its placement kept.
class GeometryInfoFormLink {
public:
    explicit GeometryInfoFormLink(IGeometryInfoOwner& owner) : m_owner(&owner) {}
    void Attach(wxTopLevelWindow* form, wxWindow* close, wxWindow* switchButton);
    // The project is going before the window: the form does nothing more.
    void Forget() { m_owner = nullptr; }

private:
    IGeometryInfoOwner* m_owner;
};

// The image of the buttons that switch between the compact and the
// expanded form.
wxBitmap GeometryInfoSwitchImage();
// The row labels of the part's extents, whose names begin with prefix:
// "X", "A", "Z" with degree signs behind the angles of a rotary part,
// else "X", "Y", "Z".
void ShowGeometryRowLabels(wxWindow* window, const char* prefix, bool rotary);
// Sets a static text of window by its name, only when it changes.
void SetGeometryText(wxWindow* window, const char* name, const std::string& text);
// The file, its type and size and the mesh's counts, the path shortened to
// fit its field.
void ShowGeometryFileData(wxWindow* window, const GeometryInformation& info);

class CGeomPageBase : public CKXPropertyPage {
public:
    // The number of decimals stays the one of the unit when the page was
    // built.
    CGeomPageBase(const wxString& templateName, unsigned captionId);

    // Takes the page's values from the model and shows them.
    void Fill(const KxProject& project);
    bool HasData() const { return m_hasData; }

protected:
    // Shows the page's part of info; the page's window exists.
    virtual void ShowInformation(const GeometryInformation& info) = 0;
    // Whether info has the page's kind of data; the base: always.
    virtual bool HasDataIn(const GeometryInformation& info) const;

private:
    int m_decimals;
    bool m_hasData = true;
};

class CGeomGeneralPage : public CGeomPageBase {
public:
    static constexpr int kTemplateId = 2004;
    CGeomGeneralPage();

protected:
    void ShowInformation(const GeometryInformation& info) override;
};

// A page of nine extents with the unit above them.
class CGeomValuesPage : public CGeomPageBase {
public:
    CGeomValuesPage(const wxString& templateName, unsigned captionId, GeometryInformation::Section section);

protected:
    void ShowInformation(const GeometryInformation& info) override;

private:
    GeometryInformation::Section m_section;
};

class CGeomOriginalPage : public CGeomValuesPage {
public:
    static constexpr int kTemplateId = 2005;
    CGeomOriginalPage();
};

class CGeomTransformedPage : public CGeomValuesPage {
public:
    static constexpr int kTemplateId = 2006;
    CGeomTransformedPage();
};

// The part's segment on the machine; a rotary part's middle row is its
// angle range, labelled "A" with degree signs.
class CGeomPartPage : public CGeomValuesPage {
public:
    static constexpr int kTemplateId = 2007;
    CGeomPartPage();

protected:
    void ShowInformation(const GeometryInformation& info) override;
};

class CGeom2DPage : public CGeomValuesPage {
public:
    static constexpr int kTemplateId = 2115;
    CGeom2DPage();

protected:
    bool HasDataIn(const GeometryInformation& info) const override { return info.has2D; }
};

class CGeomBitmapPage : public CGeomValuesPage {
public:
    static constexpr int kTemplateId = 2115;
    CGeomBitmapPage();

protected:
    bool HasDataIn(const GeometryInformation& info) const override { return info.hasBitmap; }
};

class CViewGeometrySheet : public CKXPropertySheet {
public:
    static constexpr int kHelpId = 2003;

    CViewGeometrySheet(IGeometryInfoOwner& project, wxWindow* owner, int startPage);
    ~CViewGeometrySheet() override;

    // Makes the window, hidden, width pixels wide (the expanded form's
    // width, so that both forms are equally wide).
    bool Create(int width);
    // Refills every page; the 2D and bitmap tabs come and go with their
    // data.
    void UpdateFromProject(const KxProject& project);
    // The texts of the close and Help buttons, which the expanded form takes.
    const wxString& GetCloseText() const { return m_closeText; }
    const wxString& GetHelpText() const { return m_helpText; }
    // The page shown when the window next comes on screen.
    void SetStartPage(int page) { m_startPage = page; }
    // The project is going before the window: its buttons do nothing more.
    void Forget() { m_link.Forget(); }

private:
    // Adds or removes a page by its data; added pages go to the end.
    void Follow(CGeomPageBase* page, bool& inList, const KxProject& project);
    void OnHelp(wxCommandEvent& event);
    void OnShow(wxShowEvent& event);

    GeometryInfoFormLink m_link;
    wxWindow* m_owner;
    int m_startPage;
    CGeom2DPage* m_2D;
    CGeomBitmapPage* m_bitmap;
    bool m_2DInList = false;
    bool m_bitmapInList = false;
    wxString m_closeText;
    wxString m_helpText;
    CHoverImageButtonWithStyle* m_switch = nullptr;
};

} // namespace kx
