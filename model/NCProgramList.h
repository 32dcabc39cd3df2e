#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class Operation_Base;
class Part;

// One NC program file written for the project.
class CNCProgram {
public:
    CNCProgram(std::string path, Part* part, Operation_Base* operation, int number, bool flag);

    // Stores the four values and takes the file's last-write time (now when
    // the file is not there).
    void SetData(Part* part, Operation_Base* operation, int number, bool flag);

    const std::string& GetFileName() const { return path_; }
    std::int64_t GetFileTime() const { return fileTime_; }
    Part* GetPart() const { return part_; }
    Operation_Base* GetOperation() const { return operation_; }
    int GetNumber() const { return number_; }
    // Set by the NC writer for a file it left incomplete.
    bool GetFlag() const { return flag_; }
    bool IsDeleted() const { return deleted_; }

private:
    friend class NCProgramList;

    std::string path_;
    Part* part_ = nullptr;
    Operation_Base* operation_ = nullptr;
    int number_ = 0;
    bool flag_ = false;
    std::int64_t fileTime_ = 0; // seconds since 1970
    bool deleted_ = false;
};

// The NC programs written for a project, kept with the project file. Entries
// whose part or operation has left the project disappear at the next count.
class NCProgramList {
public:
    // What the list asks its project about parts and operations.
    class Owner {
    public:
        virtual ~Owner() = default;
        // -1 when the part is not in the project.
        virtual int IndexOfPart(const Part* part) const = 0;
        // -1 when the operation is not in the part.
        virtual int IndexOfOperation(const Part* part, const Operation_Base* operation) const = 0;
        // Null for an index outside the lists.
        virtual Part* GetPartAt(int index) const = 0;
        virtual Operation_Base* GetOperationAt(const Part* part, int index) const = 0;
    };

    explicit NCProgramList(const Owner* owner);
    NCProgramList(const NCProgramList&) = delete;
    NCProgramList& operator=(const NCProgramList&) = delete;

    // Updates the entry of the same file, or appends one; its index. Two
    // paths are the same file when they are equal with either separator, or
    // when both name one existing file.
    int Add(const std::string& path, Part* part, Operation_Base* operation, int number, bool flag);
    // Drops stale entries first.
    int GetCount();
    // Null for an index outside the list.
    CNCProgram* GetAt(int index);
    bool MarkDeleted(int index);
    // Deletes the entry's file and marks the entry deleted (also when the
    // file could not be deleted); whether the file went.
    bool DeleteFile(int index);
    // "Part%d,Operation%d,#%d,%d,%lld": part index, operation index in the
    // part, number, flag, file time. Empty for an index outside the list, a
    // deleted entry or one whose part or operation has gone.
    std::string GetEntryText(int index);
    // Applies such a text to the entry; a text that does not hold the five
    // fields changes nothing.
    void SetEntryFromText(int index, std::string_view text);
    // column 0 file name, 1 folder, 2 file time; order 0 ascending, 1
    // descending. True.
    bool Sort(int column, int order);
    // Exchanges the entries with another list; each keeps its owner. The
    // project file reader hands the list over with the parts it read.
    void SwapEntries(NCProgramList& other) { entries_.swap(other.entries_); }

private:
    bool IsStale(const CNCProgram& entry) const;
    bool InRange(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }

    std::vector<std::unique_ptr<CNCProgram>> entries_;
    const Owner* owner_;
};

} // namespace kx
