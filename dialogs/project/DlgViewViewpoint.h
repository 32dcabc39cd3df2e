#pragma once

#include "common/wx/KXDialog.h"

// "Viewpoint": the rotation, panning and zoom of one view, typed in.
namespace kx {

class Drawing_Scene;

class CDlgViewViewpoint : public CKXDialog {
public:
    static constexpr int kTemplateId = 2009;
    static constexpr const char* kTemplateName = "IDD_VIEW_VIEWPOINT";

    CDlgViewViewpoint(Drawing_Scene& view, wxWindow* parent);

protected:
    bool OnInitDialog() override;

private:
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    Drawing_Scene& m_view;
};

} // namespace kx
