#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

// The picture with the program's version shown while the program starts.
// It lives on the user-interface thread like every window: it is painted
// before the start-up goes on, and two timers take it away, so nothing
// ever waits for it.
namespace kx::app {

class CSplashWnd : public wxFrame {
public:
    // However long the start-up asks for, the splash goes this long after
    // the request.
    static constexpr int kCloseDelayMs = 2000;
    // A slow start-up never keeps it longer than this after it appeared.
    static constexpr int kLongestShowMs = 15000;

    // Where the picture lies in the program folder.
    static std::string PicturePath(const std::string& programFolder);

    // Program-wide, one splash at a time.
    static void EnableSplash(bool enable);
    static bool IsSplashEnabled();
    // Shows the splash of the program folder's picture, painted before it
    // returns, when the splash is enabled and none is shown. Without a
    // readable picture nothing is shown. The splash shown, or null.
    static CSplashWnd* ShowSplash(const std::string& programFolder);
    // The splash goes kCloseDelayMs from now, whatever delay is asked for.
    static void CloseSplashLater(int delayMs);
    // Takes the splash away at once and brings the main window to the
    // front.
    static void HideSplash();
    // The splash on screen, or null.
    static CSplashWnd* Current();

    // Running from when the splash appeared: kLongestShowMs.
    wxTimer& LifeTimer() { return lifeTimer_; }
    // Running from the close request on: kCloseDelayMs.
    wxTimer& CloseTimer() { return closeTimer_; }

private:
    explicit CSplashWnd(const wxBitmap& picture);
    ~CSplashWnd() override;

    void OnPaint(wxPaintEvent& event);
    void Draw(wxDC& dc) const;

    wxBitmap picture_;
    bool painted_ = false;
    wxTimer closeTimer_;
    wxTimer lifeTimer_;
};

} // namespace kx::app
