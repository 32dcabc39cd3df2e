#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/FileBase.h"
#include "model/KxProject.h"

namespace kx {

class IProgressObserver;
class OperationZGrid;
class Toolpath23D_Base;
class Toolpath3D_Base;

// The toolpath cache beside a project file: every operation's movements and
// geometry Z-grid, so that opening the project needs no new calculation.
// Little-endian: "KTPF50", the operation count, then one record per
// operation in project order.
class File_Toolpath : public FileBase {
public:
    File_Toolpath(std::string path, KxProject* project, IProgressObserver* observer);
    ~File_Toolpath() override;

    // False when the file cannot be opened; a failing write throws FileError.
    bool Save();
    // True when there is no file; false when its header does not fit the
    // project or a record fails: the records before it stay applied.
    bool Load();

    // Toolpath kinds by the exact class of the toolpath.
    static int KindOf(const Toolpath23D_Base* toolpath);

private:
    int CountOperations() const;
    void WriteToolpath(int partIndex, int operationIndex, const Toolpath23D_Base* toolpath);
    void WriteGrid(const OperationZGrid* grid);
    std::unique_ptr<Toolpath3D_Base> ReadToolpath(int& partIndex, int& operationIndex, int& kind);
    std::unique_ptr<OperationZGrid> ReadGrid(int partIndex, int operationIndex);
    bool ReadExactly(void* buffer, std::size_t count);
    std::uint64_t BytesLeft();

    KxProject* project;
    IProgressObserver* observer;
};

// The project's toolpath cache in a File_Toolpath beside the project file.
class ToolpathCacheFile : public ToolpathCache {
public:
    bool Save(const std::string& cachePath, KxProject& project, IProgressObserver* observer) override;
    bool Load(const std::string& cachePath, KxProject& project, IProgressObserver* observer) override;
};

} // namespace kx
