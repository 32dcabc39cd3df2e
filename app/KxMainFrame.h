#pragma once

#include <string>

#include <wx/frame.h>

#include "common/MessageTarget.h"

class wxMenu;
class wxMenuBar;
class wxHelpEvent;
class wxMenuEvent;
class wxObject;
class wxPanel;
class wxSplitterWindow;
class wxStatusBar;

namespace kx::app {

// The drawing area: four OpenGL views and the thumbwheels.
class CKxDrawFrame;
// The left pane: the project tree over the NC file list.
class CLeftPaneWnd;
class CKxToolBar;

// Kernel messages to the main window.
inline constexpr std::uint32_t kMsgRedrawViews = WM_APP;
inline constexpr std::uint32_t kMsgActiveView = WM_APP + 1;
inline constexpr std::uint32_t kMsgFileNew = WM_APP + 2;
inline constexpr std::uint32_t kMsgRefillTree = WM_APP + 3;
inline constexpr std::uint32_t kMsgSetLayout = WM_APP + 4;
inline constexpr std::uint32_t kMsgSetViewpoint = WM_APP + 5;
inline constexpr std::uint32_t kMsgLanguageSwitching = WM_APP + 8;
inline constexpr std::uint32_t kMsgStatusTexts = WM_APP + 9;
inline constexpr std::uint32_t kMsgWheelHook = WM_APP + 10;
inline constexpr std::uint32_t kMsgLeftPaneResized = WM_USER + 1;

// The main window: menu, tool bar, status bar, and a splitter of the left
// pane and the drawing area. It takes the kernel's messages.
class CKxMainFrame : public wxFrame, public IMessageTarget {
public:
    CKxMainFrame();
    ~CKxMainFrame() override;

    // The first showing gives the toolkit the frame's own size to lay the
    // window out at, before the desktop confirms it.
    bool Show(bool show = true) override;

    // IMessageTarget, on the user-interface thread.
    std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;
    void PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;

    // Runs a command of the menu, tool bar or accelerators as the frame,
    // the document or the application handles it; false for an id nobody
    // handles.
    bool RunCommand(int id);

    // While a simulation is paused (paused true) the window is open for
    // viewing: every menu and button of a command that may not run then is
    // greyed. False closes the window again until the work ends.
    void SetSimulationPaused(bool paused);
    bool SimulationPaused() const { return simulationPaused_; }
    // True, with a beep, when the command may not run because a simulation
    // is paused.
    bool RefusesWhilePaused(int command) const;
    // Before a close nobody may refuse (the session ends): a running
    // calculation, paused or not, is cancelled at its progress window,
    // which also ends a pause, and waited for, at most kForcedCloseWaitMs,
    // while what the work asks of this thread is carried out. Asks the user
    // nothing.
    void EndWorkForForcedClose();
    static constexpr int kForcedCloseWaitMs = 10000;

    // Menu states when the menu bar opens, and when the popup at position
    // opens.
    void InitMenu();
    void InitMenuPopup(int position);
    // Loads the menu of the current language.
    void ReloadMenu();
    void OnUpdateFrameTitle();
    void UpdateStatusPanes();
    // Sets the widths of the status bar's panes, each fixed pane at least as
    // wide as its two borders: a narrower one has a negative inside, which
    // the toolkit cannot redraw when its text changes.
    static void SetStatusPaneWidths(wxStatusBar& bar, int count, const int* widths);

    // What the commands ask of the panes.
    int ActiveViewIndex() const;
    void RedrawViews();
    void RefreshTree();
    void FillNCFileList();
    void SetTreeRootText(const std::string& text);

    int MouseFunction() const { return mouseFunction_; }
    wxSplitterWindow* Splitter() const { return splitter_; }
    CKxDrawFrame* DrawFrame() const { return drawFrame_; }
    CLeftPaneWnd* LeftPane() const { return leftPane_; }
    CKxToolBar* ToolBar() const { return toolBar_; }

    static constexpr int kDefaultLeftWidth = 159;
    static constexpr int kMinLeftWidth = 17;
    // The width of the tree column; 0 while it is hidden.
    int LeftColumnWidth() const;
    // The tree column's width in a window total pixels wide, for a column
    // wanted pixels wide: the views keep at least half of the window.
    static int LeftColumnWidthWithRoom(int wanted, int total);

private:
    bool OnFrameCommand(int id);
    void CreateToolBarWithEntries();
    void CreateStatusPanes();
    void CreateClient();
    void BindCommands();
    void OnMenuOpen(wxMenuEvent& event);
    void OnClose(wxCloseEvent& event);
    // Ends the open modal dialogs, then closes the window (force: a close
    // nobody may refuse) once they are gone: their callers are on the stack
    // until then.
    void CloseOnceModalDialogsEnded(bool force);
    bool AnyModalDialog() const;
    void SaveLayout();
    void ToggleProjectTree();
    void ToggleNCFileList();
    // The View menu's ticks follow what is shown.
    void UpdateViewTicks();
    void ShowBar(wxWindow* bar, bool show);
    void ApplyToolbarButtonSize();
    // Widens the tree column to its widest shown label, up to half the
    // window, until the user has given the column a width.
    void FitColumnToLabels();
    // The tree column as wide as wantedLeftWidth_ where the window has room.
    void GiveTheViewsRoom();

    // The help topic of what the user points at: a menu item or tool bar
    // button (source) with the command's window id, or a window of the frame.
    int HelpContextOf(wxObject* source, int id) const;
    // Opens the help topic of a help request (F1, or a click in the context
    // help mode).
    void OnHelpRequest(wxHelpEvent& event);

    int mouseFunction_ = 0;
    bool simulationPaused_ = false;
    CKxToolBar* toolBar_ = nullptr;
    wxSplitterWindow* splitter_ = nullptr;
    CLeftPaneWnd* leftPane_ = nullptr;
    CKxDrawFrame* drawFrame_ = nullptr;
    int lastLeftWidth_ = kDefaultLeftWidth;
    // The tree column's width where the window has room for it: what the
    // user or the labels gave it; a narrower window narrows the column.
    int wantedLeftWidth_ = kDefaultLeftWidth;
    // A width stored by an earlier run or set with the sash.
    bool userColumnWidth_ = false;
    bool largeButtons_ = false;
    bool dockAnimationToolbar_ = false;
    int animationToolbarX_ = 450;
    int animationToolbarY_ = 500;
};

} // namespace kx::app
