#include "geometry/File_STL.h"

#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/Utilities.h"
#include "geometry/Geometry.h"
#include "geometry/GeometryStrings.h"
#include "geometry/GeometryTextReader.h"
#include "geometry/TransformationMatrix.h"
#include "common/ProgressObserver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace kx {

// The binary form is little-endian; records are copied straight into floats.
static_assert(std::endian::native == std::endian::little, "binary STL records are read and written as host floats");

namespace {

constexpr std::size_t kHeaderSize = 80;

// A triangle whose corners are collinear has a normal that is not a number;
// the file gets (0, 0, 0), which readers take as "no normal given", instead
// of a value that readers refuse or drop the triangle for.
void ClearNormalWithoutDirection(Facet& facet)
{
    const Point3D& n = facet.normal;
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
        facet.normal.Set(0.0, 0.0, 0.0);
}
constexpr std::size_t kRecordSize = 50;
constexpr std::uint64_t kFirstRecord = 84;
constexpr double kCoordinateLimit = 1e25;

std::uint32_t ReadU32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void UpperCase(unsigned char* buffer, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (buffer[i] >= 'a' && buffer[i] <= 'z')
            buffer[i] = static_cast<unsigned char>(buffer[i] - 'a' + 'A');
}

// strstr on the buffer up to its first zero byte.
bool BufferContains(const unsigned char* buffer, const char* text)
{
    return std::strstr(reinterpret_cast<const char*>(buffer), text) != nullptr;
}

// A number word of a text facet: the whole word is one number, its first
// comma read as a decimal point. A word with anything after its number
// ("1.#IND", "2mm") is refused rather than read as its leading digits.
bool ParseWholeNumberWord(const std::string& word, double& value)
{
    std::string copy = word;
    if (const std::size_t comma = copy.find(','); comma != std::string::npos)
        copy[comma] = '.';
    std::size_t consumed = 0;
    value = ParseDouble(copy, &consumed);
    return !copy.empty() && consumed == copy.size();
}

// Whether "SOLID" stands within the first ten bytes of an upper-cased
// buffer, as the text form begins.
bool BeginsWithSolid(const unsigned char* buffer)
{
    const std::string_view start(reinterpret_cast<const char*>(buffer), 10);
    return start.substr(0, start.find('\0')).find("SOLID") != std::string_view::npos;
}

} // namespace

// ---------------------------------------------------------------- File_STL

File_STL::File_STL(std::string path, const PartPlacement* part) : File_Geometry(std::move(path), part)
{
    defaultExtension_ = "stl";
}

std::unique_ptr<File_STL> File_STL::Open(std::string path, const PartPlacement* part)
{
    std::unique_ptr<File_STL> file(new File_STL(std::move(path), part));
    file->typeCode_ = file->DetectForm();
    if (file->typeCode_ == kTypeSTLAscii)
        file->inner_ = std::make_unique<File_STLAscii>(file->GetFilePath(), part);
    else if (file->typeCode_ == kTypeSTLBinary)
        file->inner_ = std::make_unique<File_STLBinary>(file->GetFilePath(), part);
    return file;
}

std::int32_t File_STL::DetectForm()
{
    if (!OpenReadBinary())
        return kTypeNotRecognised;
    unsigned char buffer[1024] = {};
    FileBase::Read(buffer, sizeof buffer);
    buffer[1023] = 0;
    const std::uint64_t size = GetLength();
    Close();

    // A binary file of n records is 50 n + 84 bytes; some exporters append
    // a little. For n = 0 the lower bound wraps around and the rule fails.
    const std::uint64_t n = ReadU32(buffer + kHeaderSize);
    const std::uint64_t expected = kRecordSize * n + kFirstRecord;
    if (size > expected - 100 && size < expected + expected / 10)
        return kTypeSTLBinary;

    UpperCase(buffer, sizeof buffer);
    // A file too short for one binary record reads as zeros where the first
    // record's attribute bytes would stand: its own first word decides.
    if (size < kFirstRecord + kRecordSize)
        return BeginsWithSolid(buffer) ? kTypeSTLAscii : kTypeSTLBinary;
    // Bytes 132 and 133 are the attribute count of the first binary record:
    // zero unless the exporter is one known to fill it.
    if (buffer[132] != 0 || buffer[133] != 0) {
        if (BufferContains(buffer, "MICROSTATION") || BufferContains(buffer, "GEOMAGIC"))
            return kTypeSTLBinary;
        if (!BeginsWithSolid(buffer))
            return kTypeNotRecognised;
        // Many exporters begin a binary header with "solid" too. Text has
        // no zero byte before its first facet or its end; the records of a
        // binary file whose count fits its size have.
        if (!BufferContains(buffer, "FACET") && !BufferContains(buffer, "ENDSOLID") && size >= expected)
            return kTypeSTLBinary;
        return kTypeSTLAscii;
    }
    return kTypeSTLBinary;
}

bool File_STL::CheckFormat(bool& recognised)
{
    const std::int32_t form = DetectForm();
    recognised = form == kTypeSTLAscii || form == kTypeSTLBinary;
    return recognised;
}

std::int32_t File_STL::Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed)
{
    if (!inner_)
        return kGeometryWriteFailed;
    return inner_->Write(observer, mesh, inches, placed);
}

std::int32_t File_STL::Read(IProgressObserver* observer, Geometry* mesh,
                            const TransformationMatrix* importTransformation, bool inches)
{
    importTransformation_ = importTransformation;
    ResetStop();
    if (!inner_) {
        SetStop(0, 0, LoadStr(kStrStlNotRecognised));
        return kGeometryReadNoData;
    }
    const std::int32_t result = inner_->Read(observer, mesh, importTransformation, inches);
    fileSize_ = static_cast<std::int32_t>(inner_->GetReadFileSize());
    // A successful read may have a message too: data after the counted
    // facets.
    TakeStopFrom(*inner_);
    return result;
}

// ----------------------------------------------------------- File_STLAscii

File_STLAscii::File_STLAscii(std::string path, const PartPlacement* part) : File_Geometry(std::move(path), part)
{
    typeCode_ = kTypeSTLAscii;
    defaultExtension_ = "stl";
}

bool File_STLAscii::CheckFormat(bool& recognised)
{
    recognised = Contains("SOLID", true);
    return recognised;
}

std::int32_t File_STLAscii::Read(IProgressObserver* observer, Geometry* mesh,
                                 const TransformationMatrix* importTransformation, bool inches)
{
    importTransformation_ = importTransformation;
    ResetStop();
    if (const std::int32_t result = OpenForReading(kGeometryReadTooLarge))
        return result;
    ProgressReporter progress(observer);
    BeginReading(progress, GetFilePath());

    const std::int64_t facetsBefore = mesh->GetNumberOfFacets();
    const double size = static_cast<double>(fileSize_);
    GeometryTextReader reader(*this);
    std::string word;
    std::int32_t result = kGeometryReadDone;
    std::int32_t record = 0;
    std::int32_t goodRecords = 0;

    const auto skipWord = [&]() { reader.NextWord(word); };
    // The first number of the record that cannot be taken: where it stands
    // and why.
    std::int32_t badLine = 0;
    std::string badReason;
    const auto readNumber = [&](bool normal) {
        reader.NextWord(word);
        double value = 0.0;
        if (badLine != 0)
            return value;
        if (!ParseWholeNumberWord(word, value))
            badReason = FormatText(LoadStr(kStrStlNotANumber), {word});
        else if (!std::isfinite(inches ? value * 25.4 : value))
            badReason = FormatText(LoadStr(normal ? kStrStlNormalNotFinite : kStrCoordinateNotFinite), {word});
        else
            return value;
        badLine = reader.WordLine();
        return value;
    };

    bool atEnd = false;
    while (!atEnd && result == kGeometryReadDone && reader.FindWord("solid")) {
        if (!reader.NextWord(word))
            break;
        // A solid line without a name: the word after "solid" already
        // belongs to the body.
        bool pending = EqualsNoCase(word, "facet") || EqualsNoCase(word, "endsolid");
        mesh->SetName(pending ? std::string() : word);
        for (;;) {
            if (!pending && !reader.NextWord(word)) {
                atEnd = true;
                break;
            }
            pending = false;
            if (EqualsNoCase(word, "endsolid"))
                break;
            if (EqualsNoCase(word, "end")) {
                reader.NextWord(word);
                break;
            }
            if (!EqualsNoCase(word, "facet"))
                continue;

            ++record;
            Facet facet;
            badLine = 0;
            skipWord();
            const double nx = readNumber(true);
            const double ny = readNumber(true);
            const double nz = readNumber(true);
            facet.SetNormal(nx, ny, nz);
            skipWord();
            skipWord();
            for (Point3D& v : facet.vertex) {
                skipWord();
                for (double* c : {&v.x, &v.y, &v.z})
                    *c = readNumber(false);
            }
            reader.NextWord(word);
            const std::string closing1 = word;
            const bool endloop = EqualsNoCase(word, "endloop");
            reader.NextWord(word);
            if (!endloop || !EqualsNoCase(word, "endfacet")) {
                SetStop(7 * record - 1, static_cast<std::int64_t>(reader.Position()),
                        FormatText(LoadStr(kStrStlBadFacetEnd), {record, closing1, word}));
                result = kGeometryReadMalformed;
                break;
            }
            if (inches)
                facet.Scale(25.4);
            if (badLine != 0) {
                SetStop(badLine, static_cast<std::int64_t>(reader.Position()), badReason);
                result = kGeometryReadMalformed;
                break;
            }
            if (importTransformation_)
                importTransformation_->TransformFacet(facet, true);
            mesh->AddFacet(facet, true);
            ++goodRecords;

            if (!reader.NextWord(word)) {
                atEnd = true;
                break;
            }
            pending = true;
            if (goodRecords % 10 == 0 && !progress.ReportFraction(static_cast<double>(reader.Position()), size)) {
                result = kGeometryReadCancelled;
                break;
            }
        }
    }

    progress.Finish();
    Close();
    if (result != kGeometryReadDone)
        return result;
    return mesh->GetNumberOfFacets() > facetsBefore ? kGeometryReadDone : kGeometryReadNoData;
}

void File_STLAscii::AppendVector(std::string& out, const char* lead, const Point3D& p)
{
    out += lead;
    AppendExponent(out, p.x);
    out += ' ';
    AppendExponent(out, p.y);
    out += ' ';
    AppendExponent(out, p.z);
    out += '\n';
}

std::int32_t File_STLAscii::Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed)
{
    return WriteRecords(observer, [&](ProgressReporter& progress) {
        const std::string& name = mesh->GetName();
        WriteString("solid " + name + "\n");
        const std::int64_t count = mesh->GetNumberOfFacets();
        std::string text;
        Facet facet;
        for (std::int64_t i = 0; i < count; ++i) {
            mesh->GetFacet(i, facet);
            PlaceFacet(facet, inches, placed);
            ClearNormalWithoutDirection(facet);
            text.clear();
            AppendVector(text, "facet normal ", facet.normal);
            text += " outer loop\n";
            for (const Point3D& v : facet.vertex)
                AppendVector(text, "  vertex ", v);
            text += " endloop\nendfacet\n";
            WriteString(text);
            if (!progress.ReportFraction(static_cast<double>(i), static_cast<double>(count)))
                return false;
        }
        WriteString("endsolid " + name + "\n");
        return true;
    });
}

// ---------------------------------------------------------- File_STLBinary

File_STLBinary::File_STLBinary(std::string path, const PartPlacement* part) : File_Geometry(std::move(path), part)
{
    typeCode_ = kTypeSTLBinary;
    defaultExtension_ = "stl";
}

bool File_STLBinary::CheckFormat(bool& recognised)
{
    recognised = false;
    if (!OpenReadBinary())
        return false;
    unsigned char buffer[1024] = {};
    FileBase::Read(buffer, 1023);
    Close();
    if (buffer[132] == 0 && buffer[133] == 0 && buffer[182] == 0) {
        recognised = true;
    } else {
        UpperCase(buffer, sizeof buffer);
        recognised = BufferContains(buffer, "MICROSTATION") || BufferContains(buffer, "GEOMAGIC");
    }
    return recognised;
}

std::int32_t File_STLBinary::Read(IProgressObserver* observer, Geometry* mesh,
                                  const TransformationMatrix* importTransformation, bool inches)
{
    importTransformation_ = importTransformation;
    ResetStop();
    if (const std::int32_t result = OpenForReading(kGeometryReadNoData)) {
        mesh->FreeExtra();
        return result;
    }
    unsigned char head[kFirstRecord] = {};
    FileBase::Read(head, sizeof head);
    const std::uint32_t n = ReadU32(head + kHeaderSize);
    // A file too short for the binary header is empty, or an empty text STL
    // when it begins like one; anything else (a note, a picture) is no STL.
    const std::string_view start(reinterpret_cast<const char*>(head), std::min<std::size_t>(fileSize_, 5));
    if (fileSize_ > 0 && static_cast<std::uint64_t>(fileSize_) < kFirstRecord && !EqualsNoCase(start, "solid")) {
        Close();
        mesh->FreeExtra();
        SetStop(0, fileSize_, LoadStr(kStrStlNotRecognised));
        return kGeometryReadMalformed;
    }
    if (n == 0) {
        Close();
        mesh->FreeExtra();
        return kGeometryReadNoData;
    }
    // The count is checked against the size before anything is reserved or
    // read: a damaged count must neither exhaust the memory nor read on
    // past the end of the file.
    const std::uint64_t needed = kFirstRecord + kRecordSize * std::uint64_t{n};
    if (static_cast<std::uint64_t>(fileSize_) < needed) {
        Close();
        SetStop(0, fileSize_,
                FormatText(LoadStr(kStrStlCountBeyondSize),
                           {static_cast<long long>(n), static_cast<long long>(needed), static_cast<long long>(fileSize_)}));
        return kGeometryReadMalformed;
    }

    ProgressReporter progress(observer);
    BeginReading(progress, GetFilePath());
    if (mesh->GetNumberOfFacets() == 0 && mesh->GetNumberOfPoints() == 0)
        mesh->Reserve(n);

    constexpr std::uint32_t kRecordsPerBlock = 20000;
    std::vector<unsigned char> block(kRecordsPerBlock * kRecordSize);
    const double lastIndex = static_cast<double>(n - 1);
    std::int32_t result = kGeometryReadDone;
    std::uint32_t index = 0;
    while (index < n && result == kGeometryReadDone) {
        const std::uint32_t wanted = std::min(kRecordsPerBlock, n - index);
        const std::size_t got = FileBase::Read(block.data(), wanted * kRecordSize);
        const std::uint32_t whole = static_cast<std::uint32_t>(got / kRecordSize);
        for (std::uint32_t r = 0; r < whole; ++r, ++index) {
            float values[12];
            std::memcpy(values, block.data() + r * kRecordSize, sizeof values);
            Facet facet;
            facet.SetNormal(values[0], values[1], values[2]);
            for (int k = 0; k < 3; ++k)
                facet.vertex[k].Set(values[3 + 3 * k], values[4 + 3 * k], values[5 + 3 * k]);
            if (inches)
                facet.Scale(25.4);
            // A normal out of range (exporters write NaN for a triangle
            // without area) says nothing of the facet's side, but its
            // corners still close the surface: dropping the facet would
            // leave a hole for the cutter to fall into. It counts as no
            // normal given.
            bool normalKnown = true;
            for (const double v : {facet.normal.x, facet.normal.y, facet.normal.z})
                normalKnown = normalKnown && v > -kCoordinateLimit && v < kCoordinateLimit;
            if (!normalKnown)
                facet.normal.Set(0.0, 0.0, 0.0);
            bool keep = true;
            for (const Point3D& p : facet.vertex)
                for (const double v : {p.x, p.y, p.z})
                    keep = keep && v > -kCoordinateLimit && v < kCoordinateLimit;
            if (keep) {
                if (importTransformation_)
                    importTransformation_->TransformFacet(facet, true);
                mesh->AddFacet(facet, true);
            }
            if (index % 10 == 9 && !progress.ReportFraction(static_cast<double>(index), lastIndex)) {
                result = kGeometryReadCancelled;
                break;
            }
        }
        if (result == kGeometryReadDone && whole < wanted) {
            // The file shrank after its size was taken.
            SetStop(0, static_cast<std::int64_t>(kFirstRecord + std::uint64_t{index} * kRecordSize),
                    FormatText(LoadStr(kStrStlShortRecord), {static_cast<long long>(index) + 1}));
            result = kGeometryReadMalformed;
        }
    }

    // Some exporters append a few bytes; a whole record or more after the
    // counted ones may be facets the count leaves out. Readers agree on
    // taking the count, so the file loads as before, and the user is told.
    const std::uint64_t extra = static_cast<std::uint64_t>(fileSize_) - needed;
    if (result == kGeometryReadDone && extra >= kRecordSize)
        SetStop(0, static_cast<std::int64_t>(needed),
                FormatText(LoadStr(kStrStlDataAfterCount), {static_cast<long long>(n), static_cast<long long>(extra),
                                                            static_cast<long long>(extra / kRecordSize)}));

    progress.Finish();
    Close();
    mesh->FreeExtra();
    return result;
}

std::int32_t File_STLBinary::Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed)
{
    return WriteRecords(observer, [&](ProgressReporter& progress) {
        std::string header = std::string("Binary STL-file, by ") + kProductNameWithVersion + " " + kProgramVersion +
                             "\n" + mesh->GetName().substr(0, 40) + "\n";
        if (header.size() < kHeaderSize)
            header.append(kHeaderSize - header.size(), ' ');
        FileBase::Write(header.data(), kHeaderSize);
        const std::int64_t count = mesh->GetNumberOfFacets();
        const std::uint32_t n = static_cast<std::uint32_t>(count);
        FileBase::Write(&n, 4);
        Facet facet;
        unsigned char record[kRecordSize] = {};
        for (std::int64_t i = 0; i < count; ++i) {
            mesh->GetFacet(i, facet);
            PlaceFacet(facet, inches, placed);
            ClearNormalWithoutDirection(facet);
            const float values[12] = {
                static_cast<float>(facet.normal.x),    static_cast<float>(facet.normal.y),
                static_cast<float>(facet.normal.z),    static_cast<float>(facet.vertex[0].x),
                static_cast<float>(facet.vertex[0].y), static_cast<float>(facet.vertex[0].z),
                static_cast<float>(facet.vertex[1].x), static_cast<float>(facet.vertex[1].y),
                static_cast<float>(facet.vertex[1].z), static_cast<float>(facet.vertex[2].x),
                static_cast<float>(facet.vertex[2].y), static_cast<float>(facet.vertex[2].z)};
            std::memcpy(record, values, sizeof values);
            FileBase::Write(record, kRecordSize);
            if (!progress.ReportFraction(static_cast<double>(i), static_cast<double>(count)))
                return false;
        }
        return true;
    });
}

} // namespace kx
