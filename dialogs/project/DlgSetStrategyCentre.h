#pragma once

#include "dialogs/project/StrategyCentreValues.h"
#include "dialogs/sideview/GraphicalEditorDialog.h"
#include "dialogs/sideview/StrategyCentreView.h"

namespace kx {

class FreeformSegment;
class Operation_Base;
class Part;

// "Set Centre": the centre of a round strategy picked in a side view of
// the part or typed. The centre is written into the caller's two doubles
// while the dialog runs: callers pass working copies and take them over on
// OK.
class CDlgSetStrategyCentre : public CGraphicalEditorDialog,
                              public IStrategyCentreDialog,
                              public ISideViewPointer {
public:
    static constexpr int kTemplateId = 2927;
    static constexpr const char* kTemplateName = "IDD_SET_STRATEGY_CENTRE";

    CDlgSetStrategyCentre(Part& part, Operation_Base& operation, bool relative, double* centreX, double* centreY,
                          wxWindow* parent);

    // IStrategyCentreDialog
    void SetCentre(double x, double y) override;
    // ISideViewPointer
    void SetMousePosition(double x, double y, double z, bool valid) override;

    CStrategyCentreView* CentreView() const { return m_centreView; }

protected:
    bool OnInitDialog() override;
    int ButtonOfTool(int tool) const override;
    int ToolOfButton(int id) const override;

private:
    void ShowValues();
    void OnTyped(int axis);
    void OnHelp(wxCommandEvent& event);

    Part& m_part;
    Operation_Base& m_operation;
    double* m_centreX;
    double* m_centreY;
    StrategyCentreValues m_values;
    CStrategyCentreView* m_centreView = nullptr;
    bool m_filling = false;
};

} // namespace kx
