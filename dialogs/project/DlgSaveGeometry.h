#pragma once

#include "common/wx/KXDialog.h"
#include "dialogs/project/SaveGeometryOptions.h"

namespace kx {

class Part;

// "Save geometry Options": which of the active part's transformations the
// saved geometry carries. Only the transformations the part has can be
// chosen; with none it ends with OK at once, without showing. OK takes the
// others out of the part.
class CDlgSaveGeometry : public CKXDialog {
public:
    static constexpr int kTemplateId = 795;
    static constexpr const char* kTemplateName = "IDD_SAVE_GEOMETRY";

    CDlgSaveGeometry(wxWindow* parent, Part* part);

    int DoModal() override;

protected:
    bool OnInitDialog() override;

private:
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    Part* m_part;
};

} // namespace kx
