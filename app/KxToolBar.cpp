/*
 * Puts pictures of one of two sizes on the tool bar's buttons. The public flag large and the ids
 * from SetToolbarResources choose the size, and the image source turns a command and that size
 * into a picture. ApplyButtonSize brings it all to the bar, so the flag, the ids and the source
 * must be set before it is called.
 */
#include "app/KxToolBar.h"

#include "app/AppTexts.h"
#include "app/KxMainFrame.h"

namespace kx::app {

CKxToolBar::CKxToolBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, style | wxTB_FLAT, name)
{
}

void CKxToolBar::SetToolbarResources(int smallId, int largeId, int titleId)
{
    smallToolbarId_ = smallId;
    largeToolbarId_ = largeId;
    titleStringId_ = titleId;
}

wxSize CKxToolBar::ImageSize() const
{
    // With large set but no large id, the small size is used if there is a small id.
    if (large && largeToolbarId_ != 0)
        return {32, 32};
    if (smallToolbarId_ != 0)
        return {16, 15};
    return wxDefaultSize;
}

wxBitmapBundle CKxToolBar::ImageOf(int command) const
{
    const wxSize size = ImageSize();
    return images_ && size != wxDefaultSize ? images_(command, size) : wxBitmapBundle();
}

void CKxToolBar::ApplyButtonSize()
{
    const wxSize size = ImageSize();
    if (size != wxDefaultSize) {
        SetToolBitmapSize(size);
        for (size_t i = 0; i < GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = GetToolByPos(static_cast<int>(i));
            if (tool && !tool->IsSeparator())
                SetToolNormalBitmap(tool->GetId(), ImageOf(CommandOfWxId(tool->GetId())));
        }
    }
    if (titleStringId_ != 0)
        SetName(wxString::FromUTF8(AppStr(static_cast<unsigned>(titleStringId_))));
}

} // namespace kx::app
