/*
 * Connects a panel of toggle buttons to a side view and sizes the dialog around both. InitFrame
 * collects the buttons the template really has into a map by id, and everything after that works
 * on this map. A click arrives in OnToolButton, which turns the id into a direction, mode or tool
 * by subtracting the first id of its group, changes the view or calls a virtual hook, and ends in
 * SyncButtons. The view holds the state and the buttons only mirror it, so they are set from the
 * view after each click.
 */
#include "dialogs/sideview/GraphicalEditorDialog.h"

#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/wx/TemplatePictures.h"
#include "dialogs/sideview/SideView.h"
#include "model/Drawing_Scene.h"

namespace kx {

namespace {

struct EditorButton {
    int id;
    const char* name;
};

// Every button any of the editors has; a template holds those it uses.
constexpr EditorButton kButtons[] = {
    {1554, "IDC_VIEW_TOP"},        {1555, "IDC_VIEW_FRONT"},        {1556, "IDC_VIEW_RIGHT"},
    {1557, "IDC_VIEW_BOTTOM"},     {1558, "IDC_VIEW_BACK"},         {1559, "IDC_VIEW_LEFT"},
    {1560, "IDC_VIEW_PREVIOUS"},   {1561, "IDC_ZOOM_ALL"},          {1562, "IDC_MODE_RENDERED"},
    {1563, "IDC_MODE_WIREFRAME"},  {1564, "IDC_MODE_BOTH"},         {1566, "IDC_MOUSE_PAN"},
    {1567, "IDC_MOUSE_ZOOM"},      {1568, "IDC_MOUSE_ZOOM_WINDOW"}, {1569, "IDC_RESIZE_BOUNDARY"},
    {1570, "IDC_SELECT_BOUNDARY"}, {1579, "IDC_SET_CENTRE"},        {1565, "IDC_UNDO"},
    {1578, "IDC_REDO"},            {1571, "IDC_ELLIPSE"},           {1572, "IDC_RECTANGLE"},
    {1573, "IDC_ADD_POINT"},       {1574, "IDC_DELETE_POINT"},      {1575, "IDC_NEW_POLYLINE"},
    {1576, "IDC_DELETE_POLYLINE"}, {1577, "IDC_MOVE_POLYLINE"},
};

// Ids are consecutive within a group and in the order of the view's own numbers, so direction 2 is
// button 1556. The mode group is three ids long and must stop before 1565, which is the undo
// button.
constexpr int kFirstDirection = 1554, kPrevious = 1560, kZoomAll = 1561, kFirstMode = 1562;

} // namespace

int CGraphicalEditorDialog::ControlIdOf(const wxString& name)
{
    for (const EditorButton& b : kButtons)
        if (name == b.name)
            return b.id;
    // OnToolButton ignores a click that yields -1.
    return -1;
}

CGraphicalEditorDialog::CGraphicalEditorDialog(const wxString& templateName, wxWindow* parent)
    : CKXDialog(templateName, parent)
{
    m_placementName = kPlacementName;
}

wxBitmapToggleButton* CGraphicalEditorDialog::ToolButton(int id) const
{
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second;
}

int CGraphicalEditorDialog::ButtonOfTool(int tool) const
{
    // The inverse of ToolOfButton. A dialog that adds tools has to override both alike, or
    // SyncButtons will not push the button of the current tool.
    return tool >= CSideView::kToolPan && tool <= CSideView::kToolZoomWindow ? 1566 + tool : -1;
}

int CGraphicalEditorDialog::ToolOfButton(int id) const { return id >= 1566 && id <= 1568 ? id - 1566 : -1; }

// The view must be set before SyncButtons, which does nothing without one. A button missing from
// the template is skipped, so the map never holds null.
void CGraphicalEditorDialog::InitFrame(CSideView* view)
{
    m_view = view;
    if (wxSizer* sizer = GetSizer())
        sizer->Insert(0, view, 1, wxEXPAND | wxALL, 2);
    for (const EditorButton& b : kButtons) {
        auto* button = dynamic_cast<wxBitmapToggleButton*>(FindWindow(XRCID(b.name)));
        if (!button)
            continue;
        m_buttons[b.id] = button;
        button->SetBitmapLabel(BuiltinPicture(wxString::Format("GLYPH_%d", b.id)));
        button->SetToolTip(wxString::FromUTF8(LoadStr(b.id)));
        button->Bind(wxEVT_TOGGLEBUTTON, &CGraphicalEditorDialog::OnToolButton, this);
    }
    SyncButtons();
}

void CGraphicalEditorDialog::FinishFrame()
{
    FitFrame();
    // The toolkit knows the real sizes of some controls only once they are
    // on screen: the frame is fitted again then, never made smaller.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            CallAfter([this] { FitFrame(); });
    });
}

// Measures the smallest frame that holds the controls, then applies it without shrinking the
// dialog. It can run repeatedly, as it does after the dialog is shown.
void CGraphicalEditorDialog::FitFrame()
{
    const wxSize was = GetSize();
    // The template's layout was made without the view.
    if (wxSizer* sizer = GetSizer()) {
        // Drops the minimum left by an earlier call so that the sizer measures afresh.
        SetMinSize(wxDefaultSize);
        sizer->SetSizeHints(this);
    }
    // The panel runs from the first direction button to the right edge.
    if (wxWindow* top = ToolButton(kFirstDirection))
        m_panelWidth = std::max(kSmallestPanelWidth, GetClientSize().x - top->GetPosition().x - 1);
    // The height is read after SetSizeHints and so is the fitted one. The width leaves the view at
    // least as much room as the panel: a panel of 200 gives a minimum of 400.
    const wxSize least(2 * m_panelWidth, GetSize().y);
    SetMinSize(least);
    const wxSize size(std::max(was.x, least.x), std::max(was.y, least.y));
    // Where it is: the toolkit would otherwise centre a grown window anew.
    SetSize(wxRect(GetPosition(), size));
    Layout();
}

void CGraphicalEditorDialog::SyncButtons()
{
    if (!m_view)
        return;
    const int direction = kFirstDirection + m_view->GetViewDirection();
    const int mode = kFirstMode + m_view->GetMode();
    const int tool = ButtonOfTool(m_view->GetMouseTool());
    // A toggle button flips itself when clicked, so a click on the pushed button of a group would
    // release it; this pushes it again. Buttons outside the groups are released and so act as
    // plain push buttons. SetValue sends no toggle event, so this does not call OnToolButton
    // again.
    for (auto& [id, button] : m_buttons) {
        if (id >= kFirstDirection && id < kPrevious)
            button->SetValue(id == direction);
        else if (id >= kFirstMode && id < kFirstMode + 3)
            button->SetValue(id == mode);
        else if (ToolOfButton(id) >= 0)
            button->SetValue(id == tool);
        else
            button->SetValue(false);
    }
}

void CGraphicalEditorDialog::OnToolButton(wxCommandEvent& event)
{
    // The window name is the template's control name, which leads back to the numeric id.
    const int id = ControlIdOf(static_cast<wxWindow*>(event.GetEventObject())->GetName());
    if (!m_view || id < 0)
        return;
    Drawing_Scene& scene = m_view->Scene();
    if (id >= kFirstDirection && id <= kPrevious) {
        // Choosing the direction already shown does nothing.
        if (id != kFirstDirection + m_view->GetViewDirection()) {
            scene.SetStandardView(id == kPrevious ? kViewPrevious : id - kFirstDirection);
            // The hook runs before the redraw, so what a dialog changes there is in the new
            // picture.
            AfterDirectionChange();
            m_view->Redraw();
        }
    } else if (id == kZoomAll) {
        scene.GetView().SetZooming(0.0, 0, 0, 32);
        m_view->Redraw();
    } else if (id >= kFirstMode && id < kFirstMode + 3) {
        if (id != kFirstMode + m_view->GetMode()) {
            m_view->SetMode(id - kFirstMode);
            m_view->Redraw();
        }
    } else if (const int tool = ToolOfButton(id); tool >= 0) {
        m_view->SetMouseTool(tool);
        AfterToolChange();
    } else {
        OnOtherButton(id);
    }
    SyncButtons();
}

} // namespace kx
