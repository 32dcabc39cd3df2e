/*
 * Saves the calculated toolpaths and height grids of a project in a binary cache and brings back
 * those that still match the project. Save writes one record per operation, movements first and
 * then the grid, and closes the file with a table that holds for each record a fingerprint of its
 * sources and a checksum of its bytes. Load reads the records in turn and applies one only when
 * its checksum, its plausibility and its fingerprint all agree; the others are dropped and counted
 * for a warning. ToolpathSources computes the fingerprints for both directions, and recordHash
 * gathers the checksum of the record at hand, so it is reset before each one.
 */
#include "files/File_Toolpath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "calc/OperationZGrid.h"
#include "calc/Toolpath2D.h"
#include "calc/Toolpath_Block.h"
#include "calc/Toolpath_Circular.h"
#include "calc/Toolpath_Contour.h"
#include "calc/Toolpath_Crosswise.h"
#include "calc/Toolpath_Parallel.h"
#include "calc/Toolpath_Radial.h"
#include "calc/Toolpath_Spiral.h"
#include "calc/Toolpath_Waterline.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_KxProject.h"
#include "geometry/Geometry.h"
#include "geometry/Plot_Data.h"
#include "geometry/Shape.h"
#include "model/Cutter.h"
#include "model/Drawing.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

constexpr char kMagic[6] = {'K', 'T', 'P', 'F', '5', '0'};
constexpr unsigned kIdWarningCaption = 275;
constexpr unsigned kIdRecordsDropped = 31812;
// Movements go through a buffer of this many records each way.
constexpr std::int64_t kBufferRecords = 10000;
// Movements are written as they lie in memory, so a change of the struct changes the file format;
// the assertion below stops the build when the size moves.
constexpr std::size_t kRecord = sizeof(CUTTERMOVEMENT);
// A table entry is the 8-byte fingerprint followed by the 8-byte checksum.
constexpr std::size_t kTableEntry = 16;
// The footer is the 8-byte offset of the table followed by the source tag.
constexpr std::size_t kTableFooter = 16;
// A movement with a bit outside these makes IsSane turn its record down.
constexpr std::int32_t kKnownMoveBits = kMoveRapid | kMoveRotary | kMoveNoPlungeRate;
static_assert(kRecord == 40);
static_assert(std::endian::native == std::endian::little, "the cache is written as the machine holds it");

// Appends the bytes of one value without alignment gaps. The record head of three 32-bit numbers
// and one 64-bit number thus takes 20 bytes, where a struct would usually take 24.
template <typename T>
void Put(std::vector<unsigned char>& out, T value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The numbers are stored in the file and must agree with KindOf. A new strategy needs a number in
// both places and a wider range check in ReadToolpath.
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

// Keys of the project file that tell nothing about how a toolpath is made:
// names, visibility, feed and spindle speed, chains, the display unit and
// the bookkeeping of counts and the active part.
bool IsPathNeutralKey(const std::string& key)
{
    // The names are compared exactly, case included. A key missing here merely makes toolpaths
    // count as outdated without need; a key listed here although it shapes a path would let
    // outdated toolpaths load.
    static const char* const kKeys[] = {"Version",      "CADFileUnit",   "NumberOfParts",  "ActivePartIndex",
                                        "SaveToolPaths", "Name",          "Visible",        "Feedrate",
                                        "Spindlespeed", "ChainPart",     "ChainOperation", "WindowLayout",
                                        "NumberOfOperations"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
}

// What every toolpath of a project is made from, taken once for a save or
// a load: the project file's sections without the keys above, and the
// triangles of the mesh without the active part's support blocks (the
// project file describes those).
class ToolpathSources {
public:
    explicit ToolpathSources(KxProject& project) : project(project)
    {
        // The sections come from the project as it stands in memory, written to a string, so the
        // project file on disk need not be up to date.
        File_KxProject writer("", &project);
        std::string text;
        if (writer.WriteToString(text))
            SplitSections(text);
        HashMesh();
    }

    // The fingerprint of one operation. It covers the mesh, the project section, the sections of
    // the part and of this operation, and the cutter, machine and drawing data. Both indexes must
    // be valid, as they are not checked here.
    std::uint64_t Of(int partIndex, int operationIndex) const
    {
        Part* part = project.GetPart(partIndex);
        Operation_Base* operation = part->GetOperation(operationIndex);
        ContentHash h;
        h.AddValue(meshHash);
        AddSection(h, "Korvantix Project");
        const std::string partName = "Part" + std::to_string(partIndex);
        const std::string own = partName + " Operation" + std::to_string(operationIndex);
        for (const auto& [name, keys] : sections) {
            // The blank after the part name keeps "Part1" from taking in the sections of "Part10".
            // View sections are left out below because they do not enter the fingerprint.
            const bool partSection = name == partName || name.rfind(partName + " ", 0) == 0;
            if (!partSection || name.rfind(partName + " View", 0) == 0)
                continue;
            const bool operationSection = name.rfind(partName + " Operation", 0) == 0 ||
                                          name.rfind(partName + " Default", 0) == 0;
            // Sections of other operations are skipped, so a change to one leaves its neighbours
            // valid. The blank after own separates "Operation2" from "Operation20". A "Default"
            // section never begins with own and is therefore always skipped.
            if (operationSection && name != own && name.rfind(own + " ", 0) != 0)
                continue;
            // The name is hashed with its keys, so the same keys under another section, or an
            // operation moved to another index, give a different fingerprint.
            h.AddText(name);
            h.AddText(keys);
        }
        h.AddValue(std::int32_t{operation->GetKind()});
        AddCutter(h, operation->GetCutter());
        AddMachine(h, part->GetMachine());
        if (const auto* outline = dynamic_cast<const Operation2D*>(operation))
            AddOutlines(h, *outline);
        if (const auto* bitmap = dynamic_cast<const OperationBitmap*>(operation))
            AddPicture(h, *bitmap);
        return h.Value();
    }

private:
    void SplitSections(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line;
        // Points into the map, whose entries stay where they are when others are inserted. It is
        // null until the first header, and lines before that are ignored.
        std::string* current = nullptr;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                current = &sections[line.substr(1, line.size() - 2)];
                continue;
            }
            const std::size_t equals = line.find(" = ");
            if (current == nullptr || equals == std::string::npos || IsPathNeutralKey(line.substr(0, equals)))
                continue;
            *current += line;
            *current += '\n';
        }
    }

    void AddSection(ContentHash& h, const std::string& name) const
    {
        // A missing section is hashed as an empty text.
        const auto found = sections.find(name);
        h.AddText(found == sections.end() ? std::string() : found->second);
    }

    void HashMesh()
    {
        const Geometry* mesh = project.GetGeometry();
        ContentHash h;
        if (mesh) {
            std::int64_t points = mesh->GetNumberOfPoints();
            std::int64_t facets = mesh->GetNumberOfFacets();
            // Cuts the mesh at the first point and facet of the earliest support block; everything
            // from there on is left out. With 1000 points and a block whose FirstPoint is 992,
            // points 0 to 991 are hashed.
            for (int p = 0; p < project.GetPartCount(); ++p) {
                const SupportBlock& block = project.GetPart(p)->GetSupportBlock();
                if (block.InGeometry) {
                    points = std::min(points, block.FirstPoint);
                    facets = std::min(facets, block.FirstFacet);
                }
            }
            // The counts go in first, so that the border between points and facets is part of the
            // hash.
            h.AddValue(points);
            h.AddValue(facets);
            Point3D point;
            for (std::int64_t i = 0; i < points; ++i) {
                mesh->GetPoint(i, point);
                h.AddValue(point.x);
                h.AddValue(point.y);
                h.AddValue(point.z);
            }
            INDEXFACET facet;
            for (std::int64_t i = 0; i < facets; ++i) {
                mesh->GetFacetIndices(i, facet);
                h.AddValue(facet.index0);
                h.AddValue(facet.index1);
                h.AddValue(facet.index2);
                h.AddValue(facet.normal.x);
                h.AddValue(facet.normal.y);
                h.AddValue(facet.normal.z);
            }
        }
        meshHash = h.Value();
    }

    static void AddCutter(ContentHash& h, const Cutter* cutter)
    {
        // A missing cutter puts one mark value into the hash instead of nothing; AddMachine and
        // AddOutlines do the same.
        if (!cutter) {
            h.AddValue(std::int32_t{-1});
            return;
        }
        h.AddValue(cutter->GetType());
        for (double value : {cutter->GetDiameter(), cutter->GetTipDiameter(), cutter->GetCuttingLength(),
                             cutter->GetFreeLength(), cutter->GetAngle(), cutter->GetShaftDiameter(),
                             cutter->GetFluteLength(), cutter->GetSlopeAngle()})
            h.AddValue(value);
        h.AddValue(cutter->GetMultipleDiameter());
    }

    static void AddMachine(ContentHash& h, const MillingMachine* machine)
    {
        if (!machine) {
            h.AddValue(std::int32_t{-1});
            return;
        }
        for (double value : {machine->GetWorkingAreaXSize(), machine->GetWorkingAreaYSize(),
                             machine->GetWorkingAreaZSize(), machine->GetColletDiameter(),
                             machine->GetAxisCentreLevel(), machine->GetDist5thTo4thAxis()})
            h.AddValue(value);
        for (bool flag : {machine->HasRotationAxis(), machine->GetRotationAxisExceeds360(), machine->GetHas5thAxis(),
                          machine->GetOptimizeCurvesAtConstantZ()})
            h.AddValue(flag);
    }

    static void AddOutlines(ContentHash& h, const Operation2D& operation)
    {
        const Plot_Data* outlines = operation.GetPlotData();
        h.AddValue(operation.GetValueInterfaceFlag());
        if (!outlines) {
            h.AddValue(std::int32_t{-1});
            return;
        }
        h.AddValue(std::int32_t{outlines->GetShapeCount()});
        for (int s = 0; s < outlines->GetShapeCount(); ++s) {
            const Shape& shape = *outlines->GetShape(s);
            // The type name tells apart two kinds of shape with equal points. Its spelling is up
            // to the compiler, so a program built with another one may find these operations
            // outdated.
            h.AddText(typeid(shape).name());
            h.AddValue(std::int32_t{shape.GetCount()});
            for (const Point3D& p : shape.GetPoints()) {
                h.AddValue(p.x);
                h.AddValue(p.y);
                h.AddValue(p.z);
            }
        }
    }

    static void AddPicture(ContentHash& h, const OperationBitmap& operation)
    {
        // A picture that is not loaded counts as 0 by 0, so a toolpath saved with the picture
        // present does not match while it is absent. Each row is hashed as one byte per pixel.
        const int width = operation.IsBitmapLoaded() ? operation.GetBitmapWidth() : 0;
        const int height = operation.IsBitmapLoaded() ? operation.GetBitmapHeight() : 0;
        h.AddValue(std::int32_t{width});
        h.AddValue(std::int32_t{height});
        for (int y = 0; y < height; ++y)
            h.Add(operation.GetGreyRow(y), static_cast<std::size_t>(width));
    }

    // Held by reference: the project must outlive this object, and Of reads cutter, machine and
    // drawing data from it at the time of the call.
    KxProject& project;
    // Section name to its kept lines. The map is sorted, so the order of sections in the text does
    // not affect a fingerprint, while the order of keys within a section does.
    std::map<std::string, std::string> sections;
    std::uint64_t meshHash = 0;
};

} // namespace

// One record as read, before it is applied.
struct File_Toolpath::Record {
    int part = -1;
    int operation = -1;
    int kind = 9;
    // Belongs to the project. ReadToolpath sets it, and ReadGrid, IsSane and Apply rely on it.
    Operation_Base* target = nullptr;
    std::unique_ptr<Toolpath23D_Base> toolpath;
    std::unique_ptr<OperationZGrid> grid;
    bool finite = true;         // every coordinate, feed factor and grid cell
    bool knownMoveTypes = true; // no moveType bit beyond the known ones
    bool rotary = false;        // a movement carries the rotary flag
};

File_Toolpath::File_Toolpath(std::string path, KxProject* project, IProgressObserver* observer)
    : FileBase(std::move(path)), project(project), observer(observer)
{
}

File_Toolpath::~File_Toolpath()
{
    // Save and Load close the file before they return, so one still open here was left midway and
    // is discarded instead of closed.
    if (IsOpen())
        Discard();
}

// Compares exact types, so a class derived from one of these gives 9, the same as no toolpath. For
// 1 to 8 it is the inverse of MakeToolpath.
int File_Toolpath::KindOf(const Toolpath23D_Base* toolpath)
{
    if (!toolpath)
        return 9;
    const std::type_info& t = typeid(*toolpath);
    if (t == typeid(Toolpath2D)) return 0;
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

std::vector<std::uint64_t> File_Toolpath::Fingerprints(KxProject& project)
{
    const ToolpathSources sources(project);
    std::vector<std::uint64_t> out;
    // The order, parts outside and operations inside, must be that of the loop in Save, which
    // pairs fingerprints and records by position.
    for (int p = 0; p < project.GetPartCount(); ++p)
        for (int o = 0; o < project.GetPart(p)->GetNumberOfOperations(); ++o)
            out.push_back(sources.Of(p, o));
    return out;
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

// Everything that belongs to a record must go through here, so that its checksum covers it. The
// file head and the table are written without it.
void File_Toolpath::WriteHashed(const void* data, std::size_t count)
{
    recordHash.Add(data, count);
    Write(data, count);
}

bool File_Toolpath::ReadHashed(void* buffer, std::size_t count)
{
    // The limit is the end of the records, not of the file, so a damaged record cannot run on into
    // the table.
    if (count > BytesLeft() || !ReadExactly(buffer, count))
        return false;
    recordHash.Add(buffer, count);
    return true;
}

bool File_Toolpath::Save()
{
    if (observer) {
        observer->Begin(kProgressSaveToolpaths, false);
        observer->ShowMessage(kProgressSaveToolpaths);
    }
    const int total = CountOperations();
    // Each operation advances the progress by two steps. The division rounds down: 3 operations
    // give steps of 16 and end at 96, and with more than 50 the step is 0.
    const int step = total > 0 ? 100 / (2 * total) : 0;
    // The cache is the program's own file beside the project: a link in its
    // place is replaced, never the file it points to.
    if (!OpenWriteBinary(kModeReplaceLink)) {
        if (observer)
            observer->End();
        return false;
    }
    const std::vector<std::uint64_t> sources = project ? Fingerprints(*project) : std::vector<std::uint64_t>();
    std::vector<TableEntry> table;
    Write(kMagic, sizeof(kMagic));
    const std::int32_t count = total;
    Write(&count, sizeof(count));
    int done = 0;
    for (int p = 0; project && p < project->GetPartCount(); ++p) {
        Part* part = project->GetPart(p);
        for (int o = 0; o < part->GetNumberOfOperations(); ++o) {
            Operation_Base* operation = part->GetOperation(o);
            recordHash = ContentHash();
            WriteToolpath(p, o, operation->GetMovementList());
            if (observer)
                observer->SetProgress(done + step);
            // A 2D operation keeps its grid as the projection grid, a 3D one as its Z grid; an
            // operation of neither type is written with an empty grid.
            const auto* op2D = dynamic_cast<const Operation2D*>(operation);
            const auto* op3D = dynamic_cast<const Operation*>(operation);
            WriteGrid(op2D ? op2D->GetProjectionGrid() : op3D ? op3D->GetZGrid() : nullptr);
            // The table's size before this entry is the running number of the operation, which
            // picks the matching fingerprint.
            table.push_back({sources[table.size()], recordHash.Value()});
            done += 2 * step;
            if (observer)
                observer->SetProgress(done);
        }
    }
    // The table stands behind the records because their checksums are known only once they are
    // written. For 3 operations it takes 4 + 3 * 16 + 16 = 68 bytes. ReadTable finds it from the
    // end of the file and checks this offset.
    const std::uint64_t tableOffset = GetPosition();
    std::vector<unsigned char> tail;
    Put<std::int32_t>(tail, count);
    for (const TableEntry& entry : table) {
        Put<std::uint64_t>(tail, entry.source);
        Put<std::uint64_t>(tail, entry.checksum);
    }
    Put<std::uint64_t>(tail, tableOffset);
    tail.insert(tail.end(), std::begin(kSourceTag), std::end(kSourceTag));
    Write(tail.data(), tail.size());
    Close();
    if (observer)
        observer->End();
    return true;
}

void File_Toolpath::WriteToolpath(int partIndex, int operationIndex, const Toolpath23D_Base* toolpath)
{
    const std::int64_t n = toolpath ? toolpath->GetMovementCount() : 0;
    // The head is part, operation, kind and movement count, 4 + 4 + 4 + 8 = 20 bytes, in the order
    // in which ReadToolpath takes them apart.
    std::vector<unsigned char> head;
    Put<std::int32_t>(head, partIndex);
    Put<std::int32_t>(head, operationIndex);
    Put<std::int32_t>(head, KindOf(toolpath));
    Put<std::int64_t>(head, n);
    WriteHashed(head.data(), head.size());
    std::vector<CUTTERMOVEMENT> buffer(static_cast<std::size_t>(std::min(n, kBufferRecords)));
    // 25000 movements go out as blocks of 10000, 10000 and 5000.
    for (std::int64_t k = 0; k < n;) {
        const std::int64_t count = std::min(n - k, kBufferRecords);
        for (std::int64_t m = 0; m < count; ++m) {
            CUTTERMOVEMENT& c = buffer[static_cast<std::size_t>(m)];
            c = toolpath->GetMovement(k + m);
            // The padding is cleared so that the same toolpath gives the same bytes and the same
            // checksum.
            c.padding = 0;
        }
        WriteHashed(buffer.data(), static_cast<std::size_t>(count) * kRecord);
        k += count;
    }
}

void File_Toolpath::WriteGrid(const OperationZGrid* grid)
{
    // A missing grid is written as 0 by 0, with no rows after it.
    const std::int32_t size[2] = {grid ? grid->GetRowCount() : 0, grid ? grid->GetColumnCount() : 0};
    WriteHashed(size, sizeof(size));
    for (int r = 0; r < size[0]; ++r)
        WriteHashed(grid->Row(r), static_cast<std::size_t>(size[1]) * sizeof(double));
}

bool File_Toolpath::ReadExactly(void* buffer, std::size_t count)
{
    return Read(buffer, count) == count;
}

// What remains of the records, 0 when the position is at or past their end. Load must have set
// recordsEnd before; the size checks of both readers rest on this.
std::uint64_t File_Toolpath::BytesLeft()
{
    const std::uint64_t end = std::min(GetLength(), recordsEnd);
    const std::uint64_t position = GetPosition();
    return end > position ? end - position : 0;
}

bool File_Toolpath::ReadTable(int count, std::vector<TableEntry>& table)
{
    const std::uint64_t length = GetLength();
    const std::uint64_t tableSize = 4 + kTableEntry * static_cast<std::uint64_t>(count) + kTableFooter;
    // The 10 bytes are the magic and the count at the start of the file. Testing the length first
    // keeps the subtractions here and below from wrapping around.
    if (length < 10 + tableSize || !Seek(length - kTableFooter))
        return false;
    unsigned char footer[kTableFooter];
    if (!ReadExactly(footer, sizeof(footer)) || std::memcmp(footer + 8, kSourceTag, sizeof(kSourceTag)) != 0)
        return false;
    std::uint64_t offset;
    std::memcpy(&offset, footer, sizeof(offset));
    std::int32_t tableCount = 0;
    // The offset must be the very place where a table for this count would begin. For 3 operations
    // that is 68 bytes before the end; bytes appended to the file or another count make the table
    // invalid.
    if (offset != length - tableSize || !Seek(offset) || !ReadExactly(&tableCount, sizeof(tableCount)) ||
        tableCount != count)
        return false;
    std::vector<unsigned char> bytes(kTableEntry * static_cast<std::size_t>(count));
    if (!ReadExactly(bytes.data(), bytes.size()))
        return false;
    table.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::memcpy(&table[i].source, bytes.data() + kTableEntry * i, 8);
        std::memcpy(&table[i].checksum, bytes.data() + kTableEntry * i + 8, 8);
    }
    return true;
}

bool File_Toolpath::Load()
{
    dropped = 0;
    if (observer) {
        observer->Begin(kProgressLoadToolpaths, false);
        observer->ShowMessage(kProgressLoadToolpaths);
    }
    // Every way out goes through here, so the file is closed and the progress display ended before
    // the warning appears.
    auto finish = [&](bool result) {
        if (IsOpen())
            Close();
        if (observer)
            observer->End();
        if (dropped > 0)
            WarnDropped();
        return result;
    };
    // A cache that cannot be opened is no failure: the project then simply has no stored
    // toolpaths.
    if (!OpenReadBinary())
        return finish(true);
    char magic[6];
    std::int32_t count = 0;
    if (!ReadExactly(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(magic)) != 0 ||
        !ReadExactly(&count, sizeof(count)) || count != CountOperations())
        return finish(false);
    if (count == 0)
        return finish(true);
    // Without the table nothing tells what the records were made from.
    std::vector<TableEntry> table;
    // If the table is missing or damaged, the records are still read, but none is applied; those
    // with movements count as dropped.
    const bool haveTable = ReadTable(count, table);
    // ReadTable has moved the position to the end of the file, so reading returns to the first
    // record, at byte 10.
    if (!Seek(sizeof(kMagic) + sizeof(count)))
        return finish(false);
    recordsEnd = haveTable ? GetLength() - (4 + kTableEntry * table.size() + kTableFooter) : GetLength();
    // Built only when a record has passed the cheaper checks, as it hashes the whole mesh. It is
    // then kept for the remaining records.
    std::unique_ptr<ToolpathSources> sources;
    const int step = 100 / (2 * count);
    int done = 0;
    for (int r = 0; r < count; ++r) {
        Record record;
        recordHash = ContentHash();
        // The length of a record is known only from its content, so after a failed read the next
        // one cannot be found and loading ends. Records applied before that stay applied.
        if (!ReadToolpath(record))
            return finish(false);
        if (observer)
            observer->SetProgress(done + step);
        if (!ReadGrid(record))
            return finish(false);
        done += 2 * step;
        if (observer)
            observer->SetProgress(done);
        // The order matters: the table may be indexed only when it was read, and IsSane looks at a
        // record only after its checksum has proved right.
        bool fits = haveTable && table[static_cast<std::size_t>(r)].checksum == recordHash.Value() && IsSane(record);
        if (fits) {
            if (!sources)
                sources = std::make_unique<ToolpathSources>(*project);
            fits = table[static_cast<std::size_t>(r)].source == sources->Of(record.part, record.operation);
        }
        if (!fits) {
            // A record without movements brings nothing to miss.
            if (record.toolpath->GetMovementCount() > 0)
                ++dropped;
            continue;
        }
        Apply(record);
    }
    return finish(true);
}

bool File_Toolpath::ReadToolpath(Record& record)
{
    unsigned char head[20];
    if (!ReadHashed(head, sizeof(head)))
        return false;
    std::int32_t p, o, k;
    std::int64_t n;
    std::memcpy(&p, head, 4);
    std::memcpy(&o, head + 4, 4);
    std::memcpy(&k, head + 8, 4);
    std::memcpy(&n, head + 12, 8);
    record.part = p;
    record.operation = o;
    record.kind = k;
    // The indexes are checked before they are used, and the operation must be of the type that the
    // kind stands for. A failure here ends the whole load.
    if (!project || p < 0 || p >= project->GetPartCount())
        return false;
    Part* part = project->GetPart(p);
    if (o < 0 || o >= part->GetNumberOfOperations())
        return false;
    // Kind 0 is the 2D operation's toolpath; 1 to 8 a strategy's.
    record.target = part->GetOperation(o);
    auto* operation2D = dynamic_cast<Operation2D*>(record.target);
    auto* operation = dynamic_cast<Operation*>(record.target);
    if (operation2D ? k != 0 : (!operation || k < 1 || k > 8))
        return false;
    // The count must fit the bytes the file still holds, before anything
    // is allocated for it.
    if (n < 0 || static_cast<std::uint64_t>(n) > BytesLeft() / kRecord)
        return false;
    if (operation2D)
        record.toolpath = std::make_unique<Toolpath2D>(operation2D, nullptr);
    else
        record.toolpath = MakeToolpath(k, operation);
    std::vector<CUTTERMOVEMENT> buffer(static_cast<std::size_t>(std::min(n, kBufferRecords)));
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t count = std::min(n - done, kBufferRecords);
        if (!ReadHashed(buffer.data(), static_cast<std::size_t>(count) * kRecord))
            return false;
        for (std::int64_t m = 0; m < count; ++m) {
            const CUTTERMOVEMENT& c = buffer[static_cast<std::size_t>(m)];
            // Bad values are only noted here, so the record is read to its end and the next one
            // can be reached; IsSane then turns this one down. A negative feed factor counts as
            // bad as well.
            record.finite = record.finite && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) &&
                            std::isfinite(c.feedFactor) && c.feedFactor >= 0.0f;
            record.knownMoveTypes = record.knownMoveTypes && (c.moveType & ~kKnownMoveBits) == 0;
            record.rotary = record.rotary || (c.moveType & kMoveRotary) != 0;
        }
        record.toolpath->AppendMovementCopies(buffer.data(), static_cast<std::uint32_t>(count));
        done += count;
    }
    return true;
}

bool File_Toolpath::ReadGrid(Record& record)
{
    std::int32_t size[2];
    if (!ReadHashed(size, sizeof(size)))
        return false;
    const std::int32_t rows = size[0];
    const std::int32_t columns = size[1];
    if (rows < 0 || columns < 0)
        return false;
    // Two non-negative 32-bit numbers cannot overflow a 64-bit product. As with the movements, the
    // size is held against the bytes left before the grid is created.
    const std::uint64_t cells = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
    if (cells > BytesLeft() / sizeof(double))
        return false;
    auto grid = std::make_unique<OperationZGrid>(record.target, 0);
    // A grid without cells, such as 5 by 0, is not created at all and has no rows to read.
    if (cells > 0 && !grid->Create(rows, columns, std::nullopt, true))
        return false;
    for (int r = 0; r < rows && cells > 0; ++r) {
        double* row = grid->Row(r);
        if (!ReadHashed(row, static_cast<std::size_t>(columns) * sizeof(double)))
            return false;
        record.finite = record.finite && std::all_of(row, row + columns, [](double z) { return std::isfinite(z); });
    }
    grid->SetModified(false);
    record.grid = std::move(grid);
    return true;
}

bool File_Toolpath::IsSane(const Record& record) const
{
    if (!record.finite || !record.knownMoveTypes)
        return false;
    Part* part = record.target->GetPart();
    // The rotary flag makes the writer put out A words.
    if (record.rotary && !part->UsesRotationAxis())
        return false;
    const bool calculated = record.toolpath->GetMovementCount() > 0;
    const int rows = record.grid->GetRowCount();
    const int columns = record.grid->GetColumnCount();
    if (auto* operation2D = dynamic_cast<Operation2D*>(record.target)) {
        // The grid of a 2D operation matters only when there are movements and the operation is
        // relative to the part; otherwise its size is not checked.
        if (!calculated || !operation2D->GetRelativeToPart())
            return true;
        int xCount = 0, yCount = 0;
        operation2D->GetProjectionGridSize(&xCount, &yCount);
        return rows == xCount && columns == yCount;
    }
    // The cast holds because ReadToolpath accepts only targets that are an Operation2D or an
    // Operation.
    auto* operation = static_cast<Operation*>(record.target);
    // The strategy decides the kind of toolpath.
    if (record.kind != KindOf(operation->GetToolpath()))
        return false;
    if (!calculated)
        return true;
    // For a rotary strategy any grid that is not empty is accepted; for the others it must have
    // the size the operation asks for now.
    if (operation->IsRotaryStrategy())
        return rows > 0 && columns > 0;
    int xCount = 0, yCount = 0;
    operation->GetZGridSize(&xCount, &yCount, false);
    return rows == xCount && columns == yCount;
}

// Moves the toolpath and the grid out of the record into the operation, so the record must not be
// used for them afterwards. The record must have passed the checks in Load.
void File_Toolpath::Apply(Record& record)
{
    Part* part = record.target->GetPart();
    if (auto* operation2D = dynamic_cast<Operation2D*>(record.target)) {
        // A unique_ptr does not convert to a derived type by itself, so the pointer is released
        // and wrapped again. ReadToolpath made a Toolpath2D for exactly these targets.
        operation2D->ReplaceCalculation(
            std::unique_ptr<Toolpath2D>(static_cast<Toolpath2D*>(record.toolpath.release())), std::move(record.grid));
    } else {
        auto* operation = static_cast<Operation*>(record.target);
        operation->ReplaceCalculation(static_cast<Toolpath3D_Base*>(record.toolpath.release()),
                                      record.grid.release());
        // Turned paths are drawn and simulated through these.
        if (part->UsesRotationAxis())
            operation->BuildAngleMatrices();
    }
    // The operation may have no drawing, and then there is nothing to show.
    if (Drawing_Operation_Base* drawing = part->GetOperationDrawing(record.target, 0))
        drawing->GetToolpathDrawing().SetVisible(true);
}

void File_Toolpath::WarnDropped() const
{
    // Names the project file, which the user knows, and falls back to the cache's own path when
    // the project has no file or the file has no path.
    const File_KxProject* projectFile = project ? project->GetProjectFile() : nullptr;
    std::string name = projectFile ? projectFile->GetFilePath() : std::string();
    if (name.empty())
        name = GetFilePath();
    ShowMessage(FormatText(LoadStr(kIdRecordsDropped), {name, dropped}), LoadStr(kIdWarningCaption),
                kMsgOk | kMsgIconWarning);
}

bool ToolpathCacheFile::Save(const std::string& cachePath, KxProject& project, IProgressObserver* observer)
{
    // The File_Toolpath is a temporary for this one save, and its destructor has run by the time
    // the caller goes on.
    return File_Toolpath(cachePath, &project, observer).Save();
}

bool ToolpathCacheFile::Load(const std::string& cachePath, KxProject& project, IProgressObserver* observer)
{
    return File_Toolpath(cachePath, &project, observer).Load();
}

} // namespace kx
