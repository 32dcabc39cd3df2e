#include "app/KxFormView.h"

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
    wxCommandEvent event(wxEVT_MENU, WxIdOf(command));
    event.SetEventObject(this);
    frame->GetEventHandler()->ProcessEvent(event);
}

} // namespace kx::app
