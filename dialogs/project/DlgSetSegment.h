#pragma once

#include <memory>

#include "dialogs/project/SetSegmentValues.h"
#include "dialogs/sideview/GraphicalEditorDialog.h"
#include "dialogs/sideview/SideView.h"

namespace kx {

class CSegmentStandardView;
class Operation_Base;
class Part;

// "Set Segment": a box-shaped machining limit set with the mouse in a side
// view of the part or typed, beside a read-only reference box. Part mode
// (no operation), operation mode (an operation's segment) and support mode
// (a support bridge's box and its shape). The box passed in is changed in
// place, also when the dialog is cancelled: callers pass a working copy and
// take it over on OK.
class CDlgSetSegment : public CGraphicalEditorDialog, public ISegmentBoxDialog, public ISideViewPointer {
public:
    static constexpr int kTemplateId = 2052;
    static constexpr const char* kTemplateName = "IDD_SET_SEGMENT";

    CDlgSetSegment(SegmentBox& box, const SegmentBox& reference, Part& part, Operation_Base* operation, bool relative,
                   double translationX, double translationY, double translationZ, bool rotary, bool support,
                   wxWindow* parent);
    ~CDlgSetSegment() override;

    // Before DoModal, in support mode: the shape 0 to 3 offered first.
    void SetShape(int shape) { m_values.SetShape(shape); }
    // After DoModal: the shape chosen, -1 outside support mode.
    int GetShape() const { return m_values.GetShape(); }

    // ISegmentBoxDialog
    void UpdateBoxTexts(double minX, double minY, double minZ, double maxX, double maxY, double maxZ, double minAngle,
                        double maxAngle) override;
    bool VerticalEdgesAllowed() const override { return m_values.VerticalEdgesAllowed(); }
    // ISideViewPointer
    void SetMousePosition(double x, double y, double z, bool valid) override;

    const SetSegmentValues& Values() const { return m_values; }
    CSegmentStandardView* SegmentView() const { return m_segmentView; }

protected:
    bool OnInitDialog() override;
    int ButtonOfTool(int tool) const override;
    int ToolOfButton(int id) const override;
    void AfterDirectionChange() override;

private:
    void ShowValues();
    void OnTyped(int field);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    Part& m_part;
    Operation_Base* m_operation;
    bool m_bitmapOperation;
    SetSegmentValues m_values;
    CSegmentStandardView* m_segmentView = nullptr;
    // Set while the fields are filled from the values, so that no typing
    // is read back.
    bool m_filling = false;
};

// Operation mode for the operation sheet's Segment page: edits segment (a
// working copy) of operation in its part, with the part's segment (a bitmap
// operation: its picture's area) as reference. True with OK; segment then
// holds the edited values.
bool EditOperationSegmentGraphically(Operation_Base& operation, SegmentBox& segment, bool relative, bool rotary,
                                     wxWindow* parent);

} // namespace kx
