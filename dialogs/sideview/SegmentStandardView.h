#pragma once

#include <wx/timer.h>

#include "dialogs/sideview/SegmentBoxEditing.h"
#include "dialogs/sideview/SideView.h"

namespace kx {

// The side view of the Set Segment dialog: the segment box drawn over the
// part, a new box drawn as a rubber band (tool 3) or its edges, corners,
// angle lines and radii dragged (tool 4). Every change goes to the dialog,
// which stores the box.
class CSegmentStandardView : public CSideView {
public:
    enum { kToolSelect = 3, kToolResize = 4 };

    // partSegment: the part's own segment is edited (the operations'
    // segments are shown for reference, else the part's); withTranslation:
    // the box is moved by the part's translation (a bitmap operation's).
    CSegmentStandardView(wxWindow* parent, ISegmentBoxDialog& dialog, ISideViewPointer& pointer, Part* part,
                         bool partSegment, bool withTranslation, bool rotary, const SegmentBox& box);

    void SetBoxFromScreen(int left, int top, int right, int bottom, bool setLeft, bool setTop, bool setRight,
                          bool setBottom);
    void SetSectorValues(double inner, double outer, double start, double end, bool setInner, bool setOuter,
                         bool setStart, bool setEnd);
    // The outline for the current viewport, zoom and box.
    void UpdateOutline();
    const SegmentBoxEditing& Editing() const { return editing; }

protected:
    void AddOverlay(std::vector<PixelLine>& lines) override;
    void BeforePaint() override { UpdateOutline(); }
    void EndDrag() override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void Hover(const wxPoint& p);
    void EndGesture();

    SegmentBoxEditing editing;
};

} // namespace kx
