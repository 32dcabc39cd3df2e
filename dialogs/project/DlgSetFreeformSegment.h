#pragma once

#include <functional>

#include "dialogs/project/FreeformSegmentValues.h"
#include "dialogs/project/SetSegmentValues.h"
#include "dialogs/sideview/FreeformEditing.h"
#include "dialogs/sideview/GraphicalEditorDialog.h"
#include "dialogs/sideview/SideView.h"

namespace kx {

class CSegmentFreeformView;
class Operation_Base;
class Part;

// "Set Freeformed Segment": the outline of a segment drawn as closed
// polygons seen from above, its Z range typed. The segment passed in (its
// freeform flag set by the caller) is changed in place, also when the
// dialog is cancelled: callers pass a working copy and take it over on OK.
class CDlgSetFreeformSegment : public CGraphicalEditorDialog, public IFreeformDialog, public ISideViewPointer {
public:
    static constexpr int kTemplateId = 2917;
    static constexpr const char* kTemplateName = "IDD_SET_FREEFORM_SEGMENT";

    // reference: the segment the outline must stay inside (its box), as in
    // the Set Segment dialog.
    CDlgSetFreeformSegment(FreeformSegment& segment, const FreeformSegment& reference, Part& part,
                           Operation_Base* operation, bool relative, double translationX, double translationY,
                           double translationZ, bool rotary, bool support, wxWindow* parent);
    ~CDlgSetFreeformSegment() override;

    // IFreeformDialog
    bool CanPlacePoint(double x, double y) override { return m_rules.CanPlacePoint(x, y); }
    void ClampPoint(double& x, double& y) override { m_rules.ClampPoint(x, y); }
    void UpdateBoundaryTexts(const FreeformSegment* copy) override;
    void UpdateButtons() override;
    bool VerticalEdgesAllowed() const override { return m_values.VerticalEdgesAllowed(); }
    bool Ask(int textId) override;
    void Tell(int textId) override;
    void Beep() override;
    // ISideViewPointer
    void SetMousePosition(double x, double y, double z, bool valid) override;

    // What the Import button reads outlines with (the project's 2D import,
    // which asks for the file): true when it added them. Without one the
    // button is hidden.
    void SetOutlineImporter(std::function<bool(FreeformSegment&)> importer) { m_importer = std::move(importer); }

    CSegmentFreeformView* FreeformView() const { return m_freeformView; }
    // The button that Enter presses: OK or Cancel.
    int DefaultButtonId() const;

protected:
    bool OnInitDialog() override;
    int ButtonOfTool(int tool) const override;
    int ToolOfButton(int id) const override;
    void AfterDirectionChange() override;
    void AfterToolChange() override { UpdateButtons(); }
    void OnOtherButton(int id) override;

private:
    void ShowValues();
    void OnTypedZ(int field);
    void OnImport(wxCommandEvent& event);

    FreeformSegment& m_segment;
    Part& m_part;
    Operation_Base* m_operation;
    bool m_bitmapOperation;
    SetSegmentValues m_values;
    FreeformSegmentValues m_rules;
    CSegmentFreeformView* m_freeformView = nullptr;
    bool m_filling = false;
    std::function<bool(FreeformSegment&)> m_importer;
};

// The freeform outline of operation's segment (a working copy with the
// freeform flag set) edited in operation mode, with the part's segment (a
// bitmap operation: its picture's area) as reference; importer reads 2D
// outlines for the Import button (the project's ImportSegmentOutline with no
// file name). True with OK.
bool EditOperationFreeformSegmentGraphically(Operation_Base& operation, FreeformSegment& segment, bool relative,
                                             bool rotary, std::function<bool(FreeformSegment&)> importer,
                                             wxWindow* parent);

} // namespace kx
