#pragma once

#include <array>

#include <wx/timer.h>
#include <wx/window.h>

namespace kx::app {

class CKxDrawView;
class CThumbwheel;
class CViewCaption;

// The right-hand pane of the main window: four OpenGL views placed by a
// layout code, the six thumbwheels with their labels in a grey margin, and
// the strip of the project tree button at the top left. It keeps which view
// is active and redraws the views only while the kernel is not calculating.
class CKxDrawFrame : public wxWindow {
public:
    explicit CKxDrawFrame(wxWindow* parent);
    ~CKxDrawFrame() override;

    // A new or opened project: the views take their render contexts, and
    // the layout stored in the active part is applied.
    void OnInitialUpdate();

    // Places the four views for layout 0 to 5 (-1: the current one); any
    // other code leaves them where they are.
    void LayoutViews(int code);
    // Applies layout 0 to 7 (6 and 7 are layouts 1 and 2 with the standard
    // viewpoints); true when something was done.
    bool SetViewLayout(int code);
    int GetViewLayout() const { return layoutCode; }

    // Redraws the four views now, or as soon as the kernel has finished
    // calculating.
    void RedrawViews();
    bool IsRedrawPending() const { return redrawPending; }
    // Asks the views refused a drawing while another view drew to draw
    // again.
    void RefreshRefusedViews();
    // Asks every view to draw again at its next paint, also while the
    // kernel calculates: a simulation held paused shows how far it has got.
    void RefreshViews();

    int ActiveViewIndex() const;
    int ViewIndex(const CKxDrawView* view) const;
    CKxDrawView* GetActiveDrawView() const { return activeView; }
    void SetActiveDrawView(CKxDrawView* view);
    CKxDrawView* View(int index) const { return views[index]; }
    // A viewpoint command of the main frame, for the active view.
    void ApplyViewpoint(int code);

    int GetActiveWheelCode() const { return activeWheelCode; }
    void SetActiveWheelCode(int code) { activeWheelCode = code; }
    // The wheels in the order rotation X, Y, Z, panning X, Y, zooming.
    CThumbwheel* Wheel(int index) const { return wheels[index]; }

    // The client area less the left margin and, with the thumbwheels shown,
    // the bottom strip.
    wxRect GetViewArea() const;
    void PositionThumbwheels();
    void ShowThumbwheels(bool show, bool relayout);
    bool AreThumbwheelsShown() const { return thumbwheelsShown; }
    // The strip at the top left that holds the project tree button.
    void ShowTreeButton(bool show);
    CViewCaption* TreeButtonStrip() const { return caption; }

    // Edit Copy copies the view image unless the script wizard takes it;
    // Cut and Paste are the script wizard's only.
    void EditCopy();
    void EditCut();
    void EditPaste();

    static constexpr int kRedrawTimer = 1;
    static constexpr int kRedrawPollMs = 100;

private:
    void OnDraw(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    wxSize CaptionSize() const;
    void OnButton(wxCommandEvent& event);

    std::array<CKxDrawView*, 4> views{};
    bool redrawPending = false;
    CKxDrawView* activeView = nullptr;
    int layoutCode = -1;
    int activeWheelCode = -1;
    bool thumbwheelsShown = true;
    std::array<CThumbwheel*, 6> wheels{};
    CViewCaption* caption = nullptr;
    wxTimer redrawTimer;
};

} // namespace kx::app
