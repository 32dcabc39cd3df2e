#pragma once

#include <wx/timer.h>

#include "dialogs/sideview/FreeformEditing.h"
#include "dialogs/sideview/SideView.h"

namespace kx {

// The side view of the freeform segment dialog: the segment's outline
// polygons drawn, reshaped, moved and deleted with the mouse from the top or
// the bottom, its Z range dragged from the sides, with an undo list.
class CSegmentFreeformView : public CSideView {
public:
    CSegmentFreeformView(wxWindow* parent, IFreeformDialog& dialog, ISideViewPointer& pointer, Part* part,
                         bool partSegment, bool withTranslation, FreeformSegment& segment);

    void SetMouseTool(int newTool) override;
    FreeformEditing& Editing() { return editing; }
    void SaveUndoState() { editing.SaveUndoState(); }
    void Undo();
    void Redo();
    bool CanUndo() const { return editing.CanUndo(); }
    bool CanRedo() const { return editing.CanRedo(); }

protected:
    void AddOverlay(std::vector<PixelLine>& lines) override;
    void AddRedLines(std::vector<PixelLine>& lines) override;
    void BeforePaint() override;
    void EndDrag() override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void FollowPointer();
    void ShowEditingCursor();

    FreeformEditing editing;
    // A move handler that shows a message or redraws can be called again
    // from within; the inner call must not act on a half-done move.
    bool busy = false;
};

} // namespace kx
