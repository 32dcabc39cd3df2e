/*
 * Keeps a list of NC program files with the part and operation recorded for each, and can turn an
 * entry's data into text and back. Entries are dropped late: a deleted mark, or an owner that no
 * longer knows the part or operation, makes one stale, and GetCount erases it. GetAt and Sort
 * purge through GetCount, so indexes taken earlier may shift, while the other calls leave
 * positions alone.
 */
#include "model/NCProgramList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AsciiCase.h"

namespace kx {

namespace {

std::string Native(std::string_view path)
{
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

// The position of the last separator, when there is one after the first
// character.
std::size_t LastSeparator(std::string_view path)
{
    const std::size_t at = path.find_last_of("\\/");
    // A separator in first place does not count, so "/a.nc" is treated as having no folder.
    return at != std::string_view::npos && at > 0 ? at : std::string_view::npos;
}

bool SameFile(const std::string& a, const std::string& b)
{
    const std::string na = Native(a), nb = Native(b);
    // Equal text settles it without the disk, which also matches a path whose file does not exist.
    if (na == nb)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(na, nb, error) && !error;
}

} // namespace

CNCProgram::CNCProgram(std::string path, Part* part, Operation_Base* operation, int number, bool flag)
    : path_(std::move(path))
{
    // SetData reads the file time through path_, which the initialiser has already set.
    SetData(part, operation, number, flag);
}

void CNCProgram::SetData(Part* part, Operation_Base* operation, int number, bool flag)
{
    part_ = part;
    operation_ = operation;
    number_ = number;
    flag_ = flag;
    struct stat info {};
    fileTime_ = ::stat(Native(path_).c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime)
                                                           : static_cast<std::int64_t>(std::time(nullptr));
}

NCProgramList::NCProgramList(const Owner* owner) : owner_(owner) {}

int NCProgramList::Add(const std::string& path, Part* part, Operation_Base* operation, int number, bool flag)
{
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i)
        if (SameFile(entries_[i]->path_, path)) {
            // A file already listed keeps its position and its first path spelling.
            entries_[i]->SetData(part, operation, number, flag);
            return i;
        }
    entries_.push_back(std::make_unique<CNCProgram>(path, part, operation, number, flag));
    return static_cast<int>(entries_.size()) - 1;
}

bool NCProgramList::IsStale(const CNCProgram& entry) const
{
    if (entry.deleted_)
        return true;
    // The pointers are only looked up in the owner, not followed here. Without a part or an owner,
    // only the deleted mark makes an entry stale.
    if (entry.part_ && owner_) {
        if (owner_->IndexOfPart(entry.part_) < 0)
            return true;
        if (entry.operation_ && owner_->IndexOfOperation(entry.part_, entry.operation_) < 0)
            return true;
    }
    return false;
}

int NCProgramList::GetCount()
{
    // Going backwards keeps the indexes still to be visited valid after an erase.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i)
        if (IsStale(*entries_[i]))
            entries_.erase(entries_.begin() + i);
    return static_cast<int>(entries_.size());
}

CNCProgram* NCProgramList::GetAt(int index)
{
    GetCount();
    return InRange(index) ? entries_[index].get() : nullptr;
}

bool NCProgramList::MarkDeleted(int index)
{
    if (!InRange(index))
        return false;
    // The entry is only marked, so positions hold while a caller works through several indexes.
    entries_[index]->deleted_ = true;
    return true;
}

bool NCProgramList::DeleteFile(int index)
{
    if (!InRange(index))
        return false;
    const bool removed = ::unlink(Native(entries_[index]->path_).c_str()) == 0;
    // The entry is marked whether or not unlink worked; only the result tells the two apart.
    entries_[index]->deleted_ = true;
    return removed;
}

std::string NCProgramList::GetEntryText(int index)
{
    if (!InRange(index) || IsStale(*entries_[index]))
        return {};
    const CNCProgram& entry = *entries_[index];
    int partIndex = 0;
    int operationIndex = 0;
    if (entry.part_ && owner_) {
        partIndex = owner_->IndexOfPart(entry.part_);
        if (entry.operation_)
            operationIndex = owner_->IndexOfOperation(entry.part_, entry.operation_);
    }
    // The longest possible text is 72 characters, given a 32-bit int and a 64-bit long long.
    char text[128];
    std::snprintf(text, sizeof text, "Part%d,Operation%d,#%d,%d,%lld", partIndex, operationIndex, entry.number_,
                  entry.flag_ ? 1 : 0, static_cast<long long>(entry.fileTime_));
    return text;
}

void NCProgramList::SetEntryFromText(int index, std::string_view text)
{
    if (text.empty() || !InRange(index) || IsStale(*entries_[index]))
        return;
    // sscanf needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    int partIndex = 0, operationIndex = 0, number = 0, flag = 0;
    long long time = 0;
    // All five values must be read before the entry is touched. "Part0,Operation2,#3,1,5000" gives
    // number 3, flag true and time 5000.
    if (std::sscanf(copy.c_str(), "Part%d,Operation%d,#%d,%d,%lld", &partIndex, &operationIndex, &number, &flag,
                    &time) != 5)
        return;
    CNCProgram& entry = *entries_[index];
    if (owner_) {
        // When the owner returns no part for the index, the stored part and operation stay as they
        // are; number, flag and time are still taken.
        if (Part* part = owner_->GetPartAt(partIndex)) {
            entry.part_ = part;
            if (Operation_Base* operation = owner_->GetOperationAt(part, operationIndex))
                entry.operation_ = operation;
        }
    }
    entry.number_ = number;
    entry.flag_ = flag == 1;
    entry.fileTime_ = time;
}

bool NCProgramList::Sort(int column, int order)
{
    if (GetCount() < 2 || column < 0)
        return true;
    // Negative when a sorts before b in ascending order.
    const auto compare = [column](const CNCProgram& a, const CNCProgram& b) -> long long {
        const std::string_view pa = a.path_, pb = b.path_;
        const std::size_t sa = LastSeparator(pa), sb = LastSeparator(pb);
        const bool both = sa != std::string_view::npos && sb != std::string_view::npos;
        switch (column) {
        case 0:
            return both ? CompareIgnoringCase(pa.substr(sa + 1), pb.substr(sb + 1)) : CompareIgnoringCase(pa, pb);
        case 1: {
            if (!both)
                return CompareIgnoringCase(pa, pb);
            const std::size_t n = std::min(sa, sb);
            return CompareIgnoringCase(pa.substr(0, n), pb.substr(0, n));
        }
        default:
            return a.fileTime_ < b.fileTime_ ? -1 : a.fileTime_ > b.fileTime_ ? 1 : 0;
        }
    };
    std::stable_sort(entries_.begin(), entries_.end(), [&](const auto& a, const auto& b) {
        const long long c = compare(*a, *b);
        // Both directions use a strict test, so entries that compare equal keep their order; any
        // order other than 1 ascends.
        return order == 1 ? c > 0 : c < 0;
    });
    return true;
}

} // namespace kx
