#include "files/File_Toolpath.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "calc/OperationZGrid.h"
#include "calc/Toolpath_Block.h"
#include "calc/Toolpath_Circular.h"
#include "calc/Toolpath_Contour.h"
#include "calc/Toolpath_Crosswise.h"
#include "calc/Toolpath_Parallel.h"
#include "calc/Toolpath_Radial.h"
#include "calc/Toolpath_Spiral.h"
#include "calc/Toolpath_Waterline.h"
#include "common/ProgressObserver.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr char kMagic[6] = {'K', 'T', 'P', 'F', '5', '0'};
// Movements go through a buffer of this many records each way.
constexpr std::int64_t kBufferRecords = 10000;
constexpr std::size_t kRecord = sizeof(CUTTERMOVEMENT);
static_assert(kRecord == 40);
static_assert(std::endian::native == std::endian::little, "the cache is written as the machine holds it");

template <typename T>
void Put(std::vector<unsigned char>& out, T value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

std::unique_ptr<Toolpath3D_Base> MakeToolpath(int kind, Operation* operation)
{
    switch (kind) {
    case 1: return std::make_unique<Toolpath_Contour>(operation);
    case 2: return std::make_unique<Toolpath_Waterline>(operation);
    case 3: return std::make_unique<Toolpath_Parallel>(operation);
    case 4: return std::make_unique<Toolpath_Crosswise>(operation);
    case 5: return std::make_unique<Toolpath_Block>(operation);
    case 6: return std::make_unique<Toolpath_Spiral>(operation);
    case 7: return std::make_unique<Toolpath_Circular>(operation);
    case 8: return std::make_unique<Toolpath_Radial>(operation);
    default: return nullptr;
    }
}

} // namespace

File_Toolpath::File_Toolpath(std::string path, KxProject* project, IProgressObserver* observer)
    : FileBase(std::move(path)), project(project), observer(observer)
{
}

File_Toolpath::~File_Toolpath()
{
    if (IsOpen())
        Discard();
}

int File_Toolpath::KindOf(const Toolpath23D_Base* toolpath)
{
    if (!toolpath)
        return 9;
    const std::type_info& t = typeid(*toolpath);
    if (t == typeid(Toolpath_Contour)) return 1;
    if (t == typeid(Toolpath_Waterline)) return 2;
    if (t == typeid(Toolpath_Parallel)) return 3;
    if (t == typeid(Toolpath_Crosswise)) return 4;
    if (t == typeid(Toolpath_Block)) return 5;
    if (t == typeid(Toolpath_Spiral)) return 6;
    if (t == typeid(Toolpath_Circular)) return 7;
    if (t == typeid(Toolpath_Radial)) return 8;
    return 9;
}

int File_Toolpath::CountOperations() const
{
    if (!project)
        return 0;
    int total = 0;
    for (int p = 0; p < project->GetPartCount(); ++p)
        total += project->GetPart(p)->GetNumberOfOperations();
    return total;
}

bool File_Toolpath::Save()
{
    if (observer) {
        observer->Begin(kProgressSaveToolpaths, false);
        observer->ShowMessage(kProgressSaveToolpaths);
    }
    const int total = CountOperations();
    const int step = total > 0 ? 100 / (2 * total) : 0;
    if (!OpenWriteBinary()) {
        if (observer)
            observer->End();
        return false;
    }
    Write(kMagic, sizeof(kMagic));
    const std::int32_t count = total;
    Write(&count, sizeof(count));
    int done = 0;
    for (int p = 0; project && p < project->GetPartCount(); ++p) {
        Part* part = project->GetPart(p);
        for (int o = 0; o < part->GetNumberOfOperations(); ++o) {
            auto* operation = dynamic_cast<Operation*>(part->GetOperation(o));
            WriteToolpath(p, o, operation ? operation->GetToolpath() : nullptr);
            if (observer)
                observer->SetProgress(done + step);
            WriteGrid(operation ? operation->GetZGrid() : nullptr);
            done += 2 * step;
            if (observer)
                observer->SetProgress(done);
        }
    }
    Close();
    if (observer)
        observer->End();
    return true;
}

void File_Toolpath::WriteToolpath(int partIndex, int operationIndex, const Toolpath23D_Base* toolpath)
{
    const std::int64_t n = toolpath ? toolpath->GetMovementCount() : 0;
    std::vector<unsigned char> head;
    Put<std::int32_t>(head, partIndex);
    Put<std::int32_t>(head, operationIndex);
    Put<std::int32_t>(head, KindOf(toolpath));
    Put<std::int64_t>(head, n);
    Write(head.data(), head.size());
    std::vector<CUTTERMOVEMENT> buffer(static_cast<std::size_t>(std::min(n, kBufferRecords)));
    for (std::int64_t k = 0; k < n;) {
        const std::int64_t count = std::min(n - k, kBufferRecords);
        for (std::int64_t m = 0; m < count; ++m)
            buffer[static_cast<std::size_t>(m)] = toolpath->GetMovement(k + m);
        Write(buffer.data(), static_cast<std::size_t>(count) * kRecord);
        k += count;
    }
}

void File_Toolpath::WriteGrid(const OperationZGrid* grid)
{
    const std::int32_t rows = grid ? grid->GetRowCount() : 0;
    const std::int32_t columns = grid ? grid->GetColumnCount() : 0;
    Write(&rows, sizeof(rows));
    Write(&columns, sizeof(columns));
    for (int r = 0; r < rows; ++r)
        Write(grid->Row(r), static_cast<std::size_t>(columns) * sizeof(double));
}

bool File_Toolpath::ReadExactly(void* buffer, std::size_t count)
{
    return Read(buffer, count) == count;
}

std::uint64_t File_Toolpath::BytesLeft()
{
    const std::uint64_t length = GetLength();
    const std::uint64_t position = GetPosition();
    return length > position ? length - position : 0;
}

bool File_Toolpath::Load()
{
    if (observer) {
        observer->Begin(kProgressLoadToolpaths, false);
        observer->ShowMessage(kProgressLoadToolpaths);
    }
    auto finish = [&](bool result) {
        if (IsOpen())
            Close();
        if (observer)
            observer->End();
        return result;
    };
    if (!OpenReadBinary())
        return finish(true);
    char magic[6];
    std::int32_t count = 0;
    if (!ReadExactly(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(magic)) != 0 ||
        !ReadExactly(&count, sizeof(count)) || count != CountOperations())
        return finish(false);
    if (count == 0)
        return finish(true);
    const int step = 100 / (2 * count);
    int done = 0;
    for (int r = 0; r < count; ++r) {
        int partIndex = -1;
        int operationIndex = -1;
        int kind = 9;
        std::unique_ptr<Toolpath3D_Base> toolpath = ReadToolpath(partIndex, operationIndex, kind);
        if (!toolpath)
            return finish(false);
        if (observer)
            observer->SetProgress(done + step);
        std::unique_ptr<OperationZGrid> grid = ReadGrid(partIndex, operationIndex);
        if (!grid)
            return finish(false);
        done += 2 * step;
        if (observer)
            observer->SetProgress(done);
        Part* part = project->GetPart(partIndex);
        auto* operation = static_cast<Operation*>(part->GetOperation(operationIndex));
        operation->ReplaceCalculation(toolpath.release(), grid.release());
    }
    return finish(true);
}

std::unique_ptr<Toolpath3D_Base> File_Toolpath::ReadToolpath(int& partIndex, int& operationIndex, int& kind)
{
    unsigned char head[20];
    if (!ReadExactly(head, sizeof(head)))
        return nullptr;
    std::int32_t p, o, k;
    std::int64_t n;
    std::memcpy(&p, head, 4);
    std::memcpy(&o, head + 4, 4);
    std::memcpy(&k, head + 8, 4);
    std::memcpy(&n, head + 12, 8);
    partIndex = p;
    operationIndex = o;
    kind = k;
    if (!project || p < 0 || p >= project->GetPartCount())
        return nullptr;
    Part* part = project->GetPart(p);
    if (o < 0 || o >= part->GetNumberOfOperations())
        return nullptr;
    // Only 3D operations carry a strategy toolpath (kinds 1 to 8).
    auto* operation = dynamic_cast<Operation*>(part->GetOperation(o));
    if (!operation || k < 1 || k > 8)
        return nullptr;
    // The count must fit the bytes the file still holds, before anything
    // is allocated for it.
    if (n < 0 || static_cast<std::uint64_t>(n) > BytesLeft() / kRecord)
        return nullptr;
    std::unique_ptr<Toolpath3D_Base> toolpath = MakeToolpath(k, operation);
    std::vector<CUTTERMOVEMENT> buffer(static_cast<std::size_t>(std::min(n, kBufferRecords)));
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t count = std::min(n - done, kBufferRecords);
        if (!ReadExactly(buffer.data(), static_cast<std::size_t>(count) * kRecord))
            return nullptr;
        for (std::int64_t m = 0; m < count; ++m) {
            const CUTTERMOVEMENT& c = buffer[static_cast<std::size_t>(m)];
            if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
                return nullptr;
        }
        toolpath->AppendMovementCopies(buffer.data(), static_cast<std::uint32_t>(count));
        done += count;
    }
    return toolpath;
}

std::unique_ptr<OperationZGrid> File_Toolpath::ReadGrid(int partIndex, int operationIndex)
{
    Operation_Base* operation = project->GetPart(partIndex)->GetOperation(operationIndex);
    std::int32_t size[2];
    if (!ReadExactly(size, sizeof(size)))
        return nullptr;
    const std::int32_t rows = size[0];
    const std::int32_t columns = size[1];
    if (rows < 0 || columns < 0)
        return nullptr;
    const std::uint64_t cells = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
    if (cells > BytesLeft() / sizeof(double))
        return nullptr;
    auto grid = std::make_unique<OperationZGrid>(operation, 0);
    if (cells > 0 && !grid->Create(rows, columns, std::nullopt, true))
        return nullptr;
    for (int r = 0; r < rows && cells > 0; ++r)
        if (!ReadExactly(grid->Row(r), static_cast<std::size_t>(columns) * sizeof(double)))
            return nullptr;
    grid->SetModified(false);
    return grid;
}

bool ToolpathCacheFile::Save(const std::string& cachePath, KxProject& project, IProgressObserver* observer)
{
    return File_Toolpath(cachePath, &project, observer).Save();
}

bool ToolpathCacheFile::Load(const std::string& cachePath, KxProject& project, IProgressObserver* observer)
{
    return File_Toolpath(cachePath, &project, observer).Load();
}

} // namespace kx
