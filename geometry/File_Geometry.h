#pragma once

// The common frame of the geometry files: the 3D formats read into and write
// from the triangle mesh (File_Geometry), the 2D formats read into drawing
// data (File_Plot_Data). A file object serves one read or one write.

#include "common/FileBase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class Facet;
class Geometry;
class IProgressObserver;
class Plot_Data;
class TransformationMatrix;

// Format and variant of a geometry file: set by the concrete class, by the
// writer's caller (the two DXF writer variants) or by a dispatcher's
// detection. Codes 0, 1, 3, 4, 5 and 6 are also the save formats.
enum GeometryTypeCode : std::int32_t {
    kTypeSTLAscii = 0,
    kTypeSTLBinary = 1,
    kTypeDXF = 2,
    kTypeDXFPolyface = 3,
    kTypeDXF3DFace = 4,
    kTypeVRML1 = 5,
    kTypeVRML2 = 6,
    kTypeNotRecognised = 7,
    kTypeVRMLOtherVersion = 8,
};

// The kind of file a name stands for, by its extension.
enum GeometryFileKind : std::int32_t {
    kFileKindOther = 0,
    kFileKindSTL = 1,
    kFileKindDXF = 2,
    kFileKindVRML = 3,
    kFileKindPostScript = 4,
};

// Results of Read.
enum GeometryReadResult : std::int32_t {
    kGeometryReadDone = 0,       // as a rule at least one facet (2D: shape) was added
    kGeometryReadCancelled = 1,  // what was added so far stays in the mesh
    kGeometryReadCannotOpen = 3,
    kGeometryReadNoData = 5,     // empty, nothing the reader takes, or not parsable
    kGeometryReadMalformed = 6,  // a record is malformed or cut short
    kGeometryReadTooLarge = 9,   // 2^31 bytes or more
};

// Results of Write.
enum GeometryWriteResult : std::int32_t {
    kGeometryWriteDone = 0,
    kGeometryWriteCancelled = 1,  // the partial file is gone, an older file kept
    kGeometryWriteFailed = 4,     // cannot be created or written; nothing left behind
    kGeometryWriteNotSupported = -1,
};

// Files from 2^31 bytes on are refused.
inline constexpr std::uint64_t kGeometryFileSizeLimit = std::uint64_t{1} << 31;

// What a geometry file needs of the part it belongs to: the part's placement
// of the mesh (read when writing) and its translation to the machine origin
// (taken when the file object is made). The part implements it; without a
// part the mesh is written as it stands.
class PartPlacement {
public:
    virtual const TransformationMatrix& GetTransformation() const = 0;
    virtual void GetTranslation(double* x, double* y, double* z) const = 0;

protected:
    ~PartPlacement() = default;
};

// Hands out whole percentages to an observer, each value only once and only
// when it grows, so that a reader or writer of millions of records pumps the
// progress display a bounded number of times. A null observer never stops
// the work.
class ProgressReporter {
public:
    explicit ProgressReporter(IProgressObserver* observer);

    IProgressObserver& Observer() { return *observer_; }
    // False when the user cancelled.
    bool Report(int percent);
    // index x 100 / total in single precision, 0 for a total of 0.
    bool ReportFraction(double index, double total);
    // The final 100, always passed on.
    void Finish();

private:
    IProgressObserver* observer_;
    int last_ = -1;
};

class File_Geometry : public FileBase {
public:
    File_Geometry(std::string path, const PartPlacement* part);
    ~File_Geometry() override;

    // Kind of the file by the text after the last point of the path, without
    // regard to case: stl, dxf, wrl, ps/eps/ai; anything else 0.
    static std::int32_t GetFileType(const std::string& path);

    // False: not this format. True with recognised false: the format is
    // right but its version is not supported. True with recognised true: the
    // file may be read.
    virtual bool CheckFormat(bool& recognised) = 0;
    // Writes the mesh; placed applies the part's placement, inches divides
    // lengths by 25.4. A failed or cancelled write leaves no partial file
    // and keeps an older file of that name.
    virtual std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) = 0;
    // Adds the file's triangles to the mesh, each placed by the import
    // transformation when one is given; inches multiplies lengths by 25.4.
    // A failed or cancelled read leaves what it added in the mesh for the
    // caller to roll back.
    virtual std::int32_t Read(IProgressObserver* observer, Geometry* mesh,
                              const TransformationMatrix* importTransformation, bool inches) = 0;

    std::int32_t GetTypeCode() const { return typeCode_; }
    void SetTypeCode(std::int32_t code) { typeCode_ = code; }
    const std::string& GetFormatName() const { return formatName_; }
    // The size the reader measured, 0 before a read.
    std::int64_t GetReadFileSize() const { return fileSize_; }

    // Where and why reading stopped at a bad record: a line (0 when unknown),
    // a byte position (0 when unknown) and what was wrong (empty when
    // reading did not stop at a bad record).
    std::int32_t GetStopLine() const { return stopLine_; }
    std::int64_t GetStopPosition() const { return stopPosition_; }
    const std::string& GetStopReason() const { return stopReason_; }
    // The file, the place and the reason in one text for the user; empty
    // when reading did not stop at a bad record.
    std::string GetStopMessage() const;

protected:
    // Readers.
    void ResetStop();
    void SetStop(std::int32_t line, std::int64_t position, std::string reason);
    // Copies where and why another file object stopped (dispatchers).
    void TakeStopFrom(const File_Geometry& inner);
    // Opens for reading, stores the size and checks it: 0 to go on, else the
    // result (the file is then closed). tooLarge is the result for a file of
    // 2^31 bytes or more.
    std::int32_t OpenForReading(std::int32_t tooLarge);
    // Begin and message of a read.
    static void BeginReading(ProgressReporter& progress, const std::string& path);
    // Scales a vertex to millimetres and applies the import transformation.
    void PrepareVertex(double& x, double& y, double& z, bool inches) const;

    // Writers. Opens the file (through a temporary file), runs records and
    // commits what it wrote; records answers false when the user cancelled.
    // A cancelled or failed write drops the temporary file, so an older file
    // of that name stays as it was.
    std::int32_t WriteRecords(IProgressObserver* observer, const std::function<bool(ProgressReporter&)>& records);
    // Places a facet (vertices and normal) or a vertex as the part does when
    // placed is set, then divides lengths by 25.4 when inches is set.
    void PlaceFacet(Facet& facet, bool inches, bool placed) const;
    void PlacePoint(double& x, double& y, double& z, bool placed) const;
    // The factor from millimetres to the written unit.
    static double InchFactor(bool inches);
    // Numbers as the formats print them, in the "C" locale: "%.*f", "%e"
    // and "%d".
    static void AppendFixed(std::string& text, double value, int decimals);
    static void AppendExponent(std::string& text, double value);
    static void AppendInteger(std::string& text, long long value);

    std::int32_t typeCode_;
    std::int64_t fileSize_ = 0;
    std::string formatName_;
    const TransformationMatrix* placement_ = nullptr;
    double translationX_ = 0.0;
    double translationY_ = 0.0;
    double translationZ_ = 0.0;
    const TransformationMatrix* importTransformation_ = nullptr;
    std::int32_t stopLine_ = 0;
    std::int64_t stopPosition_ = 0;
    std::string stopReason_;
};

// The base of the 2D formats: they read outlines into drawing data and
// cannot write.
class File_Plot_Data : public FileBase {
public:
    explicit File_Plot_Data(std::string path);
    ~File_Plot_Data() override;

    virtual bool CheckFormat(bool& recognised) = 0;
    // Not supported by the 2D formats: kGeometryWriteNotSupported, and no
    // file is touched.
    virtual std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed);
    virtual std::int32_t Read(IProgressObserver* observer, Plot_Data* data, bool inches) = 0;

    const std::string& GetFormatName() const { return formatName_; }

protected:
    std::string formatName_;
    Plot_Data* data_ = nullptr;
};

} // namespace kx
