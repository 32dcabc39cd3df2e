#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ContentHash.h"
#include "common/FileBase.h"
#include "model/KxProject.h"

namespace kx {

class IProgressObserver;
class Operation_Base;
class OperationZGrid;
class Toolpath23D_Base;

// The toolpath cache beside a project file: every operation's movements and
// geometry Z-grid (a 2D operation's projection grid), so that opening the
// project needs no new calculation. Little-endian: "KTPF50", the operation
// count, then one record per operation in project order.
//
// After the records comes a table that readers of the bare layout never
// reach: per record the fingerprint of what its toolpath was made from and
// a checksum of the record's bytes, then the table's offset and the tag
// "KTPFSRC1". A record is used only when both match and its content is sane
// for its operation; otherwise its operation is calculated again.
class File_Toolpath : public FileBase {
public:
    File_Toolpath(std::string path, KxProject* project, IProgressObserver* observer);
    ~File_Toolpath() override;

    // False when the file cannot be opened; a failing write throws FileError.
    bool Save();
    // True when there is no file; false when its header does not fit the
    // project or a record cannot be read: the records before it stay
    // applied. A record that does not fit its operation is left out, with
    // one warning for the file.
    bool Load();
    // The operations whose records the last Load left out.
    int GetDroppedCount() const { return dropped; }

    // Toolpath kinds by the exact class of the toolpath.
    static int KindOf(const Toolpath23D_Base* toolpath);
    // The fingerprints of what the toolpaths of the project's operations
    // are made from, in record order.
    static std::vector<std::uint64_t> Fingerprints(KxProject& project);

    static constexpr char kSourceTag[8] = {'K', 'T', 'P', 'F', 'S', 'R', 'C', '1'};

private:
    struct Record;
    struct TableEntry {
        std::uint64_t source = 0;
        std::uint64_t checksum = 0;
    };

    int CountOperations() const;
    void WriteHashed(const void* data, std::size_t count);
    bool ReadHashed(void* buffer, std::size_t count);
    void WriteToolpath(int partIndex, int operationIndex, const Toolpath23D_Base* toolpath);
    void WriteGrid(const OperationZGrid* grid);
    bool ReadToolpath(Record& record);
    bool ReadGrid(Record& record);
    bool ReadTable(int count, std::vector<TableEntry>& table);
    bool IsSane(const Record& record) const;
    void Apply(Record& record);
    void WarnDropped() const;
    bool ReadExactly(void* buffer, std::size_t count);
    std::uint64_t BytesLeft();

    KxProject* project;
    IProgressObserver* observer;
    ContentHash recordHash;
    std::uint64_t recordsEnd = 0; // where the records end while loading
    int dropped = 0;
};

// The project's toolpath cache in a File_Toolpath beside the project file.
class ToolpathCacheFile : public ToolpathCache {
public:
    bool Save(const std::string& cachePath, KxProject& project, IProgressObserver* observer) override;
    bool Load(const std::string& cachePath, KxProject& project, IProgressObserver* observer) override;
};

} // namespace kx
