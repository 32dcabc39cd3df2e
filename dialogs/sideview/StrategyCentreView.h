#pragma once

#include "dialogs/sideview/SideView.h"

namespace kx {

// What the centre view asks of its dialog.
class IStrategyCentreDialog {
public:
    virtual ~IStrategyCentreDialog() = default;
    // The centre picked with the mouse: store and show it.
    virtual void SetCentre(double x, double y) = 0;
};

// The side view of the strategy-centre dialog: the part with the operation's
// segment, the current centre marked by a cross, and a click with tool 3
// taking the new centre by the view direction.
class CStrategyCentreView : public CSideView {
public:
    enum { kToolSetCentre = 3 };

    // centreX, centreY: the dialog's centre, read whenever the view paints.
    CStrategyCentreView(wxWindow* parent, IStrategyCentreDialog& dialog, ISideViewPointer& pointer, Part* part,
                        const double& centreX, const double& centreY);

protected:
    void AddOverlay(std::vector<PixelLine>& lines) override;
    void BeforePaint() override;
    void EndDrag() override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);

    IStrategyCentreDialog& dialog;
    const double& centreX;
    const double& centreY;
};

} // namespace kx
