#pragma once

#include <memory>
#include <string>

#include "common/wx/KXDialog.h"

class wxCommandEvent;
class wxListBox;

namespace kx {

class Library_ToolBase;
class ToolBase;

// What tells one library dialog from another: its template, its warning
// value and its messages.
struct ToolLibraryDialogKind {
    const char* templateName;
    int templateId;
    const char* warningValue;
    unsigned removeQuestion; // "%s" is the name
    unsigned inUse;
    unsigned nameInUse;
    unsigned fileInUse;
    unsigned addFailed;
    unsigned caption;
    // A new entry whose name and file title are both in use is told about
    // its file title (else about its name).
    bool fileInUseFirst = false;
};

// The dialog of a tool library: the list of its entries and Add, Copy, Edit
// and Remove, each add or edit in the kind's settings dialog, and the box
// that switches the warning before the dialog off. Done (OK) writes the
// box; no other way out does.
class CDlgToolLibrary : public CKXDialog {
protected:
    CDlgToolLibrary(const ToolLibraryDialogKind& kind, Library_ToolBase& library, std::string preselected,
                    wxWindow* owner);

    bool OnInitDialog() override;

    // The kind's settings dialog on tool: mode 0 edits an entry (its file
    // title stays), 1 a new tool. True when it ended with OK.
    virtual bool RunSettings(ToolBase& tool, std::string& fileTitle, int mode) = 0;
    // A new tool of the kind with its defaults, and a copy of tool.
    virtual std::unique_ptr<ToolBase> NewTool() const = 0;
    virtual std::unique_ptr<ToolBase> CopyOf(const ToolBase& tool) const = 0;
    // Library_*::Add: true when the library took the tool over.
    virtual bool AddToLibrary(ToolBase* tool, const std::string& fileTitle) = 0;
    // Before the settings dialog opens on an entry; the base says nothing.
    virtual void BeforeEdit(ToolBase& tool) { (void)tool; }
    // Selects the entry named name in the list, scrolled into view.
    virtual void Select(const std::string& name);
    wxListBox* List() const;

    Library_ToolBase& m_library;

private:
    // The selected entry's name; empty without a selection.
    std::string SelectedName() const;
    void Refill();
    // The settings dialog on a new tool until it is added, or given up.
    void AddNew(std::unique_ptr<ToolBase> tool, std::string fileTitle);
    void Tell(unsigned message);

    void OnDone(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    const ToolLibraryDialogKind& m_kind;
    std::string m_preselected;
};

// Puts the focus into the dialog's control by its XRC name; an edit field
// also gets its whole text selected.
void FocusWithTextSelected(wxWindow* dialog, const char* controlName);

} // namespace kx
