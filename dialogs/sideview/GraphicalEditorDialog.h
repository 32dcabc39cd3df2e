#pragma once

#include <map>

#include <wx/tglbtn.h>

#include "common/wx/KXDialog.h"

namespace kx {

class CSideView;

// The frame the graphical editors share: a resizable dialog with the side
// view on the left taking all the room the fixed-width panel on the right
// leaves; the panel's image toggle buttons for the view direction, the zoom,
// the display mode and the mouse tools, exactly one pushed per group; their
// tooltips; one remembered placement for all the editors.
class CGraphicalEditorDialog : public CKXDialog {
public:
    // The panel is never narrower than this.
    static constexpr int kSmallestPanelWidth = 195;
    static constexpr const char* kPlacementName = "SetSegmentWindowState";

    CGraphicalEditorDialog(const wxString& templateName, wxWindow* parent);

    CSideView* View() const { return m_view; }
    int PanelWidth() const { return m_panelWidth; }
    // The toggle button of a control id, or null.
    wxBitmapToggleButton* ToolButton(int id) const;
    // The string id of a control's tooltip.
    static int ControlIdOf(const wxString& name);

protected:
    // Puts the view into the frame and sets up the shared buttons; the
    // dialog's OnInitDialog calls it first.
    void InitFrame(CSideView* view);
    // Sizes the frame to its filled controls: the dialog's OnInitDialog
    // calls it last.
    void FinishFrame();
    // The button of a mouse tool, and the tool of a button; -1 when none.
    virtual int ButtonOfTool(int tool) const;
    virtual int ToolOfButton(int id) const;
    // After the view turned to another direction.
    virtual void AfterDirectionChange() {}
    // A button of the dialog's own besides the shared groups and the tools.
    virtual void OnOtherButton(int id) { (void)id; }
    // After a tool button changed the view's tool.
    virtual void AfterToolChange() {}
    // Pushes the buttons of the view's direction, mode and tool, releases
    // the others.
    void SyncButtons();

private:
    void FitFrame();
    void OnToolButton(wxCommandEvent& event);

    CSideView* m_view = nullptr;
    int m_panelWidth = 200;
    std::map<int, wxBitmapToggleButton*> m_buttons;
};

} // namespace kx
