#pragma once

#include "common/wx/KXDialog.h"
#include "dialogs/project/ViewGeometrySheet.h"

// The expanded form of the geometry-information window: everything the
// compact sheet spreads over its tabs, one section above the other. The 2D
// and bitmap sections are there only while they have data, and the window
// fits what is shown.
namespace kx {

class KxProject;

class CDlgViewGeometryExpanded : public CKXDialog {
public:
    static constexpr int kTemplateId = 2002;
    static constexpr const char* kTemplateName = "IDD_VIEW_GEOMETRY_EXPANDED";

    CDlgViewGeometryExpanded(IGeometryInfoOwner& project, wxWindow* parent);

    // Makes the window, hidden.
    bool Create();
    // Refills every section, with the decimals of the unit as it is now,
    // and fits the window to the sections that have data.
    void UpdateFromProject(const KxProject& project);
    // The close and Help buttons speak as the compact form's do.
    void SetButtonTexts(const wxString& close, const wxString& help);
    // The project is going before the window: its buttons do nothing more.
    void Forget() { m_link.Forget(); }

protected:
    bool OnInitDialog() override;

private:
    void OnHelp(wxCommandEvent& event);

    GeometryInfoFormLink m_link;
    wxWindow* m_parent;
};

} // namespace kx
