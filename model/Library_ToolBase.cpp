/*
 * Keeps a folder of tool files in memory as one list of entries, each owning its tool, while
 * virtual hooks supply the extension, the objects and the say on removals. Load rebuilds the list
 * from disk, repairs missing and repeated names, then sorts; lookups by name walk that list.
 * AddTool and Remove change file and list together: if the file operation fails, the list ends as
 * it was.
 */
#include "model/Library_ToolBase.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "common/AsciiCase.h"
#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_ToolBase.h"
#include "files/LibraryTexts.h"
#include "model/ToolBase.h"

namespace kx {

namespace {

std::string WithSeparator(std::string folder)
{
    // An empty folder stays empty, so its paths are relative to the current directory rather than
    // to the root; "drivers" becomes "drivers/".
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

// The file names of the folder that end in the extension, in name order so
// that which of two equally named items keeps the plain name does not depend
// on the file system.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& extension)
{
    std::string native = folder;
    std::replace(native.begin(), native.end(), '\\', '/');
    std::vector<std::string> names;
    std::error_code error;
    // These calls report through the error code instead of throwing: a missing folder gives an
    // empty list, which makes Load create the default entry.
    std::filesystem::directory_iterator it(native.empty() ? "." : native, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().string();
        // The strict size test drops a file named by the extension alone, such as ".ppr", which
        // would leave no title.
        if (name.size() > extension.size() && EndsWithIgnoringCase(name, extension))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

Library_ToolBase::Library_ToolBase(std::string folder, std::string defaultEntryName, std::string preferredDefaultName)
    : folder_(WithSeparator(std::move(folder))),
      defaultEntryName_(std::move(defaultEntryName)),
      preferredDefaultName_(std::move(preferredDefaultName))
{
}

Library_ToolBase::~Library_ToolBase()
{
    // Entries go from last to first, an order the vector's own destructor does not promise. The
    // derived part is already gone here, so no virtual hook of the kind can be reached.
    while (!entries_.empty())
        entries_.pop_back();
}

bool Library_ToolBase::Load(const std::string& folder)
{
    if (!folder.empty())
        folder_ = WithSeparator(folder);
    while (!entries_.empty())
        entries_.pop_back();

    for (const std::string& name : FilesWithExtension(folder_, GetExtension())) {
        std::unique_ptr<File_ToolBase> file = NewFile(folder_ + name, NewTool());
        const int result = file->Read(nullptr);
        if (result == ToolFile_Unreadable) {
            ShowMessage(file->GetReadError(), LoadStr(kStrLibraryError), kMsgOk | kMsgIconWarning);
            continue;
        }
        if (result == ToolFile_TooOld) {
            ShowMessage(FormatText(LoadStr(kStrDriverTooOld), {file->GetFilePath()}), LoadStr(kStrLibraryError),
                        kMsgOk | kMsgIconInformation);
            continue;
        }
        ToolBase* tool = file->GetTool();
        if (tool->GetName().empty())
            tool->SetName(file->GetFileTitle());
        // Files are read in name order, so with "Mill" in both a.ppr and b.ppr the second becomes
        // "Mill [#2]". Load itself writes nothing back.
        if (ContainsName(tool->GetName())) {
            std::string name = tool->GetName();
            MakeUniqueName(name);
            tool->SetName(name);
        }
        entries_.push_back(std::move(file));
    }

    if (!entries_.empty()) {
        Sort(true);
        return false;
    }
    entries_.push_back(CreateDefaultEntry());
    return true;
}

void Library_ToolBase::ReportGeneratedDefault()
{
    ShowMessage(LoadStr(GeneratedDefaultMessageId()), LoadStr(kStrLibraryError), kMsgOk | kMsgIconInformation);
    // Only tools marked modified are written, so the default entry reaches the disk only if its
    // tool carries that mark; other modified entries go with it.
    SaveModified();
}

std::unique_ptr<File_ToolBase> Library_ToolBase::CreateDefaultEntry()
{
    return NewFile(PathOf(defaultEntryName_), NewTool());
}

File_ToolBase* Library_ToolBase::GetEntry(int index) const
{
    if (index < 0 || index >= GetCount())
        throw std::invalid_argument("library entry " + IntToText(index) + " does not exist");
    return entries_[static_cast<std::size_t>(index)].get();
}

int Library_ToolBase::IndexOfName(const std::string& name) const
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        const ToolBase* tool = entries_[static_cast<std::size_t>(i)]->GetTool();
        if (tool && tool->GetName() == name)
            return i;
    }
    return -1;
}

ToolBase* Library_ToolBase::FindByName(const std::string& name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? nullptr : entries_[static_cast<std::size_t>(index)]->GetTool();
}

bool Library_ToolBase::ContainsFileTitle(const std::string& title) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry->GetFileTitle() == title; });
}

std::optional<std::string> Library_ToolBase::GetFileTitleOfTool(const ToolBase* tool) const
{
    if (!tool)
        return std::nullopt;
    // The match is by name, not by pointer, so a copy of a library tool finds the entry as well.
    const int index = IndexOfName(tool->GetName());
    if (index < 0)
        return std::nullopt;
    return entries_[static_cast<std::size_t>(index)]->GetFileTitle();
}

ToolBase* Library_ToolBase::GetDefault() const
{
    if (entries_.empty())
        return nullptr;
    if (!preferredDefaultName_.empty())
        for (const auto& entry : entries_)
            if (entry->GetTool() && entry->GetTool()->GetName() == preferredDefaultName_)
                return entry->GetTool();
    // Byte order, so upper-case names come before lower-case ones; the list
    // itself is sorted without regard to case.
    ToolBase* best = nullptr;
    for (const auto& entry : entries_) {
        ToolBase* tool = entry->GetTool();
        if (tool && (!best || tool->GetName() < best->GetName()))
            best = tool;
    }
    return best;
}

std::string Library_ToolBase::GetNextName(bool restart)
{
    // The position is a bare index that Load, Sort and Remove do not adjust, so start again after
    // any of them. A tool with an empty name returns the same text as the end of the list.
    if (restart)
        iteratorIndex_ = 0;
    if (iteratorIndex_ >= GetCount())
        return {};
    const ToolBase* tool = entries_[static_cast<std::size_t>(iteratorIndex_++)]->GetTool();
    return tool ? tool->GetName() : std::string();
}

bool Library_ToolBase::Remove(const std::string& name)
{
    const int index = IndexOfName(name);
    if (index < 0)
        throw std::invalid_argument("'" + name + "' is not in the library");
    File_ToolBase& file = *entries_[static_cast<std::size_t>(index)];
    // Observers are asked before the file is touched, and the entry goes last, so a refusal or a
    // failed delete leaves the list whole.
    if (!CanRemove(file.GetTool()))
        return false;
    if (!file.Delete()) {
        file.GetErrorText();
        return false;
    }
    // Destroys the tool too: the reference file and every pointer to that tool are invalid
    // afterwards.
    entries_.erase(entries_.begin() + index);
    return true;
}

bool Library_ToolBase::SaveModified()
{
    bool allWritten = true;
    for (const auto& entry : entries_) {
        const ToolBase* tool = entry->GetTool();
        if (!tool || !tool->IsModified())
            continue;
        // A failure is noted but does not stop the loop, so the remaining modified tools still get
        // their chance.
        if (!entry->Write(nullptr)) {
            entry->ShowWriteError();
            allWritten = false;
        }
    }
    return allWritten;
}

void Library_ToolBase::MakeUniqueName(std::string& name) const
{
    const std::string base = name;
    // A suffix is added even when the plain name is free, so ask ContainsName first, as Load does.
    // With "Mill [#2]" taken, "Mill" becomes "Mill [#3]".
    for (int i = 2;; ++i) {
        std::string candidate = base + " [#" + IntToText(i) + "]";
        if (!ContainsName(candidate)) {
            name = std::move(candidate);
            return;
        }
    }
}

void Library_ToolBase::MakeUniqueFileTitle(std::string& title) const
{
    const std::string base = title;
    for (int i = 2;; ++i) {
        std::string candidate = base + " [#" + IntToText(i) + "]";
        if (!ContainsFileTitle(candidate)) {
            title = std::move(candidate);
            return;
        }
    }
}

bool Library_ToolBase::Sort(bool ascending)
{
    if (entries_.size() < 2)
        return true;
    // Only the owning pointers move: entry indexes change, tool pointers stay valid.
    if (ascending)
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const auto& a, const auto& b) { return a->IsNameLess(*b); });
    else
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const auto& a, const auto& b) { return a->IsNameGreater(*b); });
    return true;
}

bool Library_ToolBase::IsValidFileTitle(const std::string& title)
{
    if (title.empty() || title.find("..") != std::string::npos)
        return false;
    for (char c : title) {
        // Where char is signed, bytes above 0x7F are negative and would pass for control
        // characters without this cast, refusing accented names.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool Library_ToolBase::AddTool(ToolBase* tool, const std::string& fileTitle)
{
    if (!IsValidFileTitle(fileTitle)) {
        ShowMessage(FormatText(LoadStr(kStrBadFileTitle), {fileTitle}), LoadStr(kStrLibraryError),
                    kMsgOk | kMsgIconError);
        return false;
    }
    // The new entry goes last, out of name order until Sort or the next Load.
    entries_.push_back(NewFile(PathOf(fileTitle), tool));
    if (entries_.back()->Write(nullptr))
        return true;
    // An entry without its file would vanish at the next load: the caller
    // keeps the tool instead.
    entries_.back()->ReleaseTool();
    // The tool was released first, since destroying an entry that still owned it would take the
    // caller's tool along.
    entries_.pop_back();
    return false;
}

} // namespace kx
