#include "dialogs/project/GeometryInfoWindows.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "common/wx/WxUserInterface.h"
#include "dialogs/project/DlgViewGeometryExpanded.h"
#include "dialogs/project/ViewGeometrySheet.h"
#include "kernel/Project.h"

namespace kx {

namespace {

// The project object as the forms see it.
class ProjectOwner : public IGeometryInfoOwner {
public:
    explicit ProjectOwner(CProject& project) : project_(project) {}
    void ShowHideGeometryInformation() override { project_.ShowHideGeometryInformation(); }
    void SwitchGeometryInfoWindow() override { project_.SwitchGeometryInfoWindow(); }
    void SaveGeometryInfoPlacement() override { project_.SaveGeometryInfoPlacement(); }

private:
    CProject& project_;
};

class GeometryInfoWindows : public IGeometryInfoWindows {
public:
    GeometryInfoWindows(std::unique_ptr<ProjectOwner> owner, CDlgViewGeometryExpanded* expanded,
                        CViewGeometrySheet* sheet)
        : owner_(std::move(owner)), expanded_(expanded), sheet_(sheet), shown_(sheet)
    {
    }

    ~GeometryInfoWindows() override
    {
        // The project goes first: the windows must not call back into it
        // while they go.
        if (sheet_) {
            sheet_->Forget();
            sheet_->Destroy();
        }
        if (expanded_) {
            expanded_->Forget();
            expanded_->Destroy();
        }
    }

    void Refill(const KxProject& model) override
    {
        if (sheet_)
            sheet_->UpdateFromProject(model);
        if (expanded_)
            expanded_->UpdateFromProject(model);
        EqualWidths();
    }

    // Both forms are as wide as the wider needs, so that a switch keeps the
    // window's edges. Client widths: the frame a window manager puts round
    // either form is alike, but the toolkit learns its size only once a
    // form has been shown, so whole-window widths taken before disagree.
    void EqualWidths()
    {
        if (!sheet_ || !expanded_)
            return;
        const auto need = [](wxTopLevelWindow* form) {
            wxSizer* sizer = form->GetSizer();
            return sizer ? sizer->GetMinSize().GetWidth() : form->GetMinClientSize().GetWidth();
        };
        const int width = std::max(need(sheet_), need(expanded_));
        for (wxTopLevelWindow* form : {static_cast<wxTopLevelWindow*>(sheet_.get()),
                                       static_cast<wxTopLevelWindow*>(expanded_.get())})
            if (form->GetClientSize().GetWidth() != width) {
                // The toolkit keeps a dialog that cannot be resized at its
                // smallest size.
                form->SetMinClientSize(wxSize(width, form->GetMinClientSize().GetHeight()));
                form->SetClientSize(width, form->GetClientSize().GetHeight());
            }
    }

    void SetShownForm(bool expanded) override
    {
        shown_ = expanded ? static_cast<wxTopLevelWindow*>(expanded_.get())
                          : static_cast<wxTopLevelWindow*>(sheet_.get());
    }

    bool Exists() const override { return shown_ != nullptr; }
    bool IsVisible() const override { return shown_ && shown_->IsShown(); }

    void Show(bool show) override
    {
        if (!shown_)
            return;
        if (show && shown_ == sheet_)
            sheet_->SetStartPage(page_);
        shown_->Show(show);
        if (show)
            shown_->Raise();
    }

    void GetPosition(int& x, int& y) const override
    {
        if (shown_)
            shown_->GetPosition(&x, &y);
    }

    void Move(int x, int y) override
    {
        if (shown_)
            shown_->Move(x, y);
    }

    int GetWidth() const override { return shown_ ? shown_->GetSize().GetWidth() : 0; }

    int GetScreenWidth() const override
    {
        const wxRect area = wxGetClientDisplayRect();
        return area.GetRight() + 1;
    }

    int GetPage() const override
    {
        const int active = sheet_ ? sheet_->GetActiveIndex() : -1;
        return active >= 0 ? active : page_;
    }

    void SetPage(int page) override
    {
        page_ = page;
        if (sheet_ && page >= 0 && static_cast<std::size_t>(page) < sheet_->GetPageCount() && sheet_->IsShown())
            sheet_->SetActivePage(static_cast<std::size_t>(page));
    }

    void FocusOwner() override
    {
        if (wxWindow* owner = GetMessageOwnerWindow())
            owner->SetFocus();
        // The window stays above the views it describes, also where no
        // window manager keeps an owned window above its owner.
        if (shown_ && shown_->IsShown())
            shown_->Raise();
    }

private:
    std::unique_ptr<ProjectOwner> owner_;
    wxWeakRef<CDlgViewGeometryExpanded> expanded_;
    wxWeakRef<CViewGeometrySheet> sheet_;
    wxWeakRef<wxTopLevelWindow> shown_;
    int page_ = 3;
};

} // namespace

std::unique_ptr<IGeometryInfoWindows> MakeGeometryInfoWindows(CProject& project, int page)
{
    wxWindow* parent = GetMessageOwnerWindow();
    auto owner = std::make_unique<ProjectOwner>(project);
    auto* expanded = new CDlgViewGeometryExpanded(*owner, parent);
    if (!expanded->Create()) {
        delete expanded;
        return nullptr;
    }
    auto* sheet = new CViewGeometrySheet(*owner, parent, page);
    if (!sheet->Create(expanded->GetSize().GetWidth())) {
        sheet->Destroy();
        expanded->Destroy();
        return nullptr;
    }
    expanded->SetButtonTexts(sheet->GetCloseText(), sheet->GetHelpText());
    auto windows = std::make_unique<GeometryInfoWindows>(std::move(owner), expanded, sheet);
    windows->SetPage(page);
    windows->EqualWidths();
    return windows;
}

} // namespace kx
