#include "app/SplashWnd.h"

#include <memory>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "app/KxApp.h"
#include "app/KxMainFrame.h"

namespace kx::app {

namespace {

bool splashEnabled = false;
CSplashWnd* splash = nullptr;

constexpr int kCloseTimerId = 1;
constexpr int kLifeTimerId = 2;

// The short version sits in this box of the picture.
constexpr int kVersionLeft = 247;
constexpr int kVersionTop = 213;
const wxColour kVersionColour(0, 56, 136);
constexpr int kVersionHeight = 96;
constexpr int kNoticeLeft = 30;
constexpr int kNoticeTop = 330;
constexpr int kNoticeHeight = 13;

// The window server answers a new window's first paint a little later;
// start-up waits for it this many times kPaintPollMs at most, so the
// picture is on screen while the main thread goes on.
constexpr int kPaintPolls = 50;
constexpr int kPaintPollMs = 10;

// Handles the window events that are waiting (paints, sizes, moves), not
// the user's input or timers, which wait for the main loop.
void HandleWaitingWindowEvents()
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(wxEVT_CATEGORY_UI);
        return;
    }
    if (!wxTheApp)
        return;
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator active(loop.get());
    loop->YieldFor(wxEVT_CATEGORY_UI);
}

} // namespace

std::string CSplashWnd::PicturePath(const std::string& programFolder)
{
    return programFolder + "/bitmaps/splash.png";
}

void CSplashWnd::EnableSplash(bool enable)
{
    splashEnabled = enable;
}

bool CSplashWnd::IsSplashEnabled()
{
    return splashEnabled;
}

CSplashWnd* CSplashWnd::Current()
{
    return splash;
}

CSplashWnd* CSplashWnd::ShowSplash(const std::string& programFolder)
{
    if (!splashEnabled || splash)
        return nullptr;
    const wxString path = wxString::FromUTF8(PicturePath(programFolder));
    if (!wxFileExists(path))
        return nullptr;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxBitmap picture;
    {
        // A damaged picture means no splash, never a message box.
        wxLogNull quiet;
        if (!picture.LoadFile(path, wxBITMAP_TYPE_PNG) || !picture.IsOk())
            return nullptr;
    }
    splash = new CSplashWnd(picture);
    splash->Centre(wxBOTH);
    splash->lifeTimer_.StartOnce(kLongestShowMs);
    splash->Show();
    CSplashWnd* shown = splash;
    for (int i = 0; i < kPaintPolls && shown == splash && !shown->painted_; ++i) {
        shown->Update();
        HandleWaitingWindowEvents();
        if (!shown->painted_)
            wxMilliSleep(kPaintPollMs);
    }
    return splash;
}

void CSplashWnd::CloseSplashLater(int /*delayMs*/)
{
    if (splashEnabled && splash)
        splash->closeTimer_.StartOnce(kCloseDelayMs);
}

namespace {

// Whether a window beside the main window is on screen.
bool OtherWindowShown(const wxWindow* frame)
{
    for (wxWindow* window : wxTopLevelWindows)
        if (window != frame && window->IsShown())
            return true;
    return false;
}

} // namespace

void CSplashWnd::HideSplash()
{
    if (!splash)
        return;
    CSplashWnd* going = splash;
    splash = nullptr;
    going->closeTimer_.Stop();
    going->lifeTimer_.Stop();
    going->Hide();
    going->Destroy();
    if (HasApp())
        if (CKxMainFrame* frame = TheApp().MainFrame(); frame && !frame->IsBeingDeleted()) {
            // A window opened while the splash lasted (a sheet, the progress
            // of a calculation, a wizard) stays above the main window:
            // raised over it, the main window would hide the one that takes
            // the input.
            if (!OtherWindowShown(frame))
                frame->Raise();
            frame->Update();
        }
}

CSplashWnd::CSplashWnd(const wxBitmap& picture)
    : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, picture.GetSize(),
              wxBORDER_NONE | wxRESIZE_BORDER | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW),
      picture_(picture), closeTimer_(this, kCloseTimerId), lifeTimer_(this, kLifeTimerId)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // GTK gives a window that cannot be resized only the size its contents
    // ask for, none here: the splash can be resized in name only, held at
    // the picture's size by its size hints.
    SetClientSize(picture.GetSize());
    SetSizeHints(GetSize(), GetSize());
    Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
    // Either timer, a key or a click: the splash goes now.
    auto hide = [this](wxEvent&) {
        if (splash == this)
            HideSplash();
    };
    Bind(wxEVT_TIMER, [hide](wxTimerEvent& event) { hide(event); });
    Bind(wxEVT_KEY_DOWN, [hide](wxKeyEvent& event) { hide(event); });
    for (const auto& click : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN})
        Bind(click, [hide](wxMouseEvent& event) { hide(event); });
}

CSplashWnd::~CSplashWnd()
{
    if (splash == this)
        splash = nullptr;
}

void CSplashWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
    painted_ = true;
}

void CSplashWnd::Draw(wxDC& dc) const
{
    dc.DrawBitmap(picture_, 0, 0);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, kNoticeHeight)).Family(wxFONTFAMILY_SWISS).AntiAliased()));
    dc.SetTextForeground(kVersionColour);
    dc.DrawText(wxString::FromUTF8("Copyright \u00a9 Morvelle"), kNoticeLeft, kNoticeTop);
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, kVersionHeight))
                          .FaceName("Times New Roman")
                          .Family(wxFONTFAMILY_ROMAN)
                          .Bold()
                          .AntiAliased()));
    dc.DrawText(kVersionShort, kVersionLeft, kVersionTop);
}

} // namespace kx::app
