#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {

class File_ToolBase;
class ToolBase;

// A tool library: every cutter, machine or postprocessor file of the drivers
// folder, one entry per file, each owning its tool. After Load the library
// holds at least one entry, names are unique (case-sensitive) and the entries
// are sorted by name without regard to case.
//
// Pointers to tools stay valid until the next Load or Remove of their
// library; Remove asks the kind's observers first.
class Library_ToolBase {
public:
    // folder ends with a path separator (one is added when missing).
    Library_ToolBase(std::string folder, std::string defaultEntryName, std::string preferredDefaultName);
    virtual ~Library_ToolBase();
    Library_ToolBase(const Library_ToolBase&) = delete;
    Library_ToolBase& operator=(const Library_ToolBase&) = delete;

    // Reads every file of the kind in the folder (a non-empty folder replaces
    // the stored one). A file that cannot be read, or is too old, is skipped
    // with a message that names it. True when no file was usable and the
    // default entry was created (not yet written: see
    // ReportGeneratedDefault).
    bool Load(const std::string& folder = {});
    // Tells the user that the default entry was generated and writes it.
    void ReportGeneratedDefault();

    int GetCount() const { return static_cast<int>(entries_.size()); }
    // An index outside the library throws std::invalid_argument.
    File_ToolBase* GetEntry(int index) const;
    // The entry whose tool is named exactly so (searching from the last
    // entry); -1 when none.
    int IndexOfName(const std::string& name) const;
    bool ContainsName(const std::string& name) const { return IndexOfName(name) != -1; }
    ToolBase* FindByName(const std::string& name) const;
    bool ContainsFileTitle(const std::string& title) const;
    // The file title of the entry named like the tool; none when there is
    // no such entry.
    std::optional<std::string> GetFileTitleOfTool(const ToolBase* tool) const;
    // The entry with the preferred default name, else the one whose name is
    // smallest in byte order; null for an empty library.
    ToolBase* GetDefault() const;
    // The names one by one; empty after the last until restarted.
    std::string GetNextName(bool restart);

    const std::string& GetFolder() const { return folder_; }
    const std::string& GetDefaultEntryName() const { return defaultEntryName_; }
    void SetDefaultEntryName(std::string name) { defaultEntryName_ = std::move(name); }
    void SetPreferredDefaultName(std::string name) { preferredDefaultName_ = std::move(name); }

    // Removes the named entry and deletes its file, unless an observer of
    // the library refuses. False when refused, or when the file could not
    // be deleted (the user is told why and the entry stays). A name that is
    // not in the library throws std::invalid_argument.
    bool Remove(const std::string& name);
    // Writes every entry whose tool is marked modified; a write that fails
    // is reported to the user. True when every write succeeded.
    bool SaveModified();

    // name becomes "name [#i]" with the smallest i from 2 on that no entry
    // is named.
    void MakeUniqueName(std::string& name) const;
    // The same for file titles.
    void MakeUniqueFileTitle(std::string& title) const;
    // Sorts by name without regard to case; equal names keep their order.
    bool Sort(bool ascending);

    // Whether title can name a file inside the folder: not empty, and
    // without path separators, "..", or control characters.
    static bool IsValidFileTitle(const std::string& title);

protected:
    // The kind's file extension, with its point.
    virtual std::string GetExtension() const = 0;
    // A new tool of the kind with its defaults.
    virtual ToolBase* NewTool() const = 0;
    // A library file of the kind on path, owning tool.
    virtual std::unique_ptr<File_ToolBase> NewFile(const std::string& path, ToolBase* tool) const = 0;
    // Asks the library's observers whether the tool may go.
    virtual bool CanRemove(ToolBase* tool) = 0;
    // The entry created when the folder holds no usable file.
    virtual std::unique_ptr<File_ToolBase> CreateDefaultEntry();
    // The message id of ReportGeneratedDefault.
    virtual unsigned GeneratedDefaultMessageId() const = 0;

    // Appends a file on folder + fileTitle + extension owning the tool and
    // writes it. A file title that could lead outside the folder is refused
    // with a message; a file that cannot be written is taken out again. In
    // both cases the result is false and the caller keeps the tool.
    bool AddTool(ToolBase* tool, const std::string& fileTitle);
    std::string PathOf(const std::string& fileTitle) const { return folder_ + fileTitle + GetExtension(); }

    std::vector<std::unique_ptr<File_ToolBase>> entries_;

private:
    std::string folder_;
    std::string defaultEntryName_;
    std::string preferredDefaultName_;
    int iteratorIndex_ = 0;
};

} // namespace kx
