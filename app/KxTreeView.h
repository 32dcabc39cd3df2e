#pragma once

#include <string>

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include "app/KxFormView.h"

// The project tree pane: the main program only hosts the tree control; the
// kernel's project object fills it, picks its images and states, shows its
// context menu and carries out every command on the selected item.
namespace kx::app {

// The tree control; Alt+Enter (the parameters of the selected item) goes
// on to its parent as the command 33301.
class CKxTreeCtrl : public wxTreeCtrl {
public:
    CKxTreeCtrl();

private:
    void OnKeyDown(wxKeyEvent& event);

    wxDECLARE_DYNAMIC_CLASS(CKxTreeCtrl);
};

class CViewCaption;

class CKxTreeView : public CKxFormView {
public:
    CKxTreeView();

    // Makes the pane from its template, with its caption strip, as a child
    // of parent at rect; false when a window could not be made.
    bool Create(wxWindow* parent, const wxRect& rect);

    // Rebuilds the whole tree through the project object.
    void RefreshTree();
    // Document updates: the item states of the active view.
    void OnUpdate();
    // The position of the selected item among the shown items (the root is
    // 0; 0 without a selection), and the selection of the item there.
    int TreeSelectionPosition() const;
    void RestoreTreeSelection(int position);
    void SetRootText(const std::string& text);
    void EditSelectedLabel();
    // Status panes 1 to 4 take the selected item's texts.
    void UpdateStatusTexts();
    // Runs a tree command (menu 150 and keys); false for another id.
    bool OnCommand(int command);

    CKxTreeCtrl* Tree() const { return tree_; }
    CViewCaption* Caption() const { return caption_; }

    // The longest label a user can type.
    static constexpr int kMaxLabelLength = 127;

private:
    void OnMenu(wxCommandEvent& event);
    void OnStateImageClick(wxTreeEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnItemMenu(wxTreeEvent& event);
    void OnCollapsing(wxTreeEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnButton(wxCommandEvent& event);
    // The command, then the tree placed anew, the same position selected
    // again and the views redrawn.
    void RunWithRefill(int command);
    void ApplyLayout();

    CKxTreeCtrl* tree_ = nullptr;
    CViewCaption* caption_ = nullptr;
    // A double click opened a sheet: the tree's activation that follows it
    // must not also expand or collapse the item.
    bool doubleClicked_ = false;
    wxImageList images_;
    wxImageList stateImages_;
};

} // namespace kx::app
