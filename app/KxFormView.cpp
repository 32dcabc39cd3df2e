/*
 * Loads a pane from its template, passes its commands to the main window and lays out its caption
 * and body.
 */
#include "app/KxFormView.h"

#include <algorithm>

#include <wx/xrc/xmlres.h>

#include "app/AppTemplates.h"
#include "app/AppTexts.h"
#include "app/KxMainFrame.h"
#include "common/wx/DialogTemplates.h"

namespace kx::app {

bool CKxFormView::Create(wxWindow* parent, const wxRect& rect)
{
    UseAppTemplates();
    wxXmlResource* resources = FindTemplate(templateName_, "wxPanel", AppLanguageModule());
    if (!resources || !resources->LoadPanel(this, parent, templateName_))
        return false;
    SetSize(rect);
    return true;
}

void CKxFormView::SendCommandToMainFrame(int command)
{
    wxWindow* frame = wxGetTopLevelParent(this);
    if (!frame)
        return;
    // ProcessEvent runs the command at once, so it has finished when this method returns.
    wxCommandEvent event(wxEVT_MENU, WxIdOf(command));
    event.SetEventObject(this);
    frame->GetEventHandler()->ProcessEvent(event);
}

void CKxFormView::PlaceBelowCaption(wxWindow* body, wxWindow* caption, const wxSize& size)
{
    constexpr int kCaptionHeight = 19;
    constexpr int kBodyTop = 17;
    // The body starts at 17 under a caption 19 high, so they share 2 pixels: a 200 by 100 pane
    // gets a 199 by 83 body.
    body->SetSize(1, kBodyTop, std::max(0, size.GetWidth() - 1), std::max(0, size.GetHeight() - kBodyTop));
    caption->SetSize(1, 0, std::max(0, size.GetWidth() - 1), kCaptionHeight);
    caption->Refresh();
}

} // namespace kx::app
