#pragma once

#include <functional>
#include <string>

#include "common/wx/KXDialog.h"
#include "dialogs/project/GeometryPlacement.h"

namespace kx {

class KxProject;

// "Add Geometry Transformation": scale, mirror, rotation and translation of
// a file added to the mesh, with a preview in the views. OK leaves either
// the previewed mesh or the caller's matrix to load with; Cancel takes a
// preview out.
class CDlgAddGeometryTransformation : public CKXDialog {
public:
    static constexpr int kTemplateId = 2916;
    static constexpr const char* kTemplateName = "IDD_ADD_GEOMETRY_TRANSFORMATION";

    // reportLoadError shows the message of a preview's load error code.
    CDlgAddGeometryTransformation(TransformationMatrix& matrix, KxProject& project, std::string file,
                                  std::function<void(int)> reportLoadError, wxWindow* parent);

    // Set when the previewed mesh is the result: the caller loads nothing.
    bool PreviewKept() const { return m_preview.PreviewKept(); }

protected:
    bool OnInitDialog() override;

private:
    // Reads every control and writes them back, so that Y and Z follow X
    // while Uniform is on. False when a text is no number.
    bool UpdateControls();
    bool Validate();
    void OnPreview(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    double UnitFactor() const;

    GeometryPlacementValues m_values;
    GeometryPlacementPreview m_preview;
    std::function<void(int)> m_reportLoadError;
};

} // namespace kx
