#pragma once

// STL files in their text and binary forms. File_STL decides which form a
// file has and forwards to a reader of that form; the saving code makes a
// File_STLAscii or File_STLBinary directly.

#include "geometry/File_Geometry.h"

#include <memory>

namespace kx {

class Point3D;

class File_STLAscii : public File_Geometry {
public:
    File_STLAscii(std::string path, const PartPlacement* part);

    // The file contains "SOLID" in any case.
    bool CheckFormat(bool& recognised) override;
    std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) override;
    std::int32_t Read(IProgressObserver* observer, Geometry* mesh, const TransformationMatrix* importTransformation,
                      bool inches) override;

private:
    // One "%e %e %e" line after its lead words.
    static void AppendVector(std::string& out, const char* lead, const Point3D& p);
};

class File_STLBinary : public File_Geometry {
public:
    File_STLBinary(std::string path, const PartPlacement* part);

    // The binary signature: no attribute bytes in the first records, or a
    // header naming an exporter known to fill them.
    bool CheckFormat(bool& recognised) override;
    std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) override;
    std::int32_t Read(IProgressObserver* observer, Geometry* mesh, const TransformationMatrix* importTransformation,
                      bool inches) override;
};

// Tells the text form from the binary form when the file is opened and
// forwards to a reader of the detected form.
class File_STL : public File_Geometry {
public:
    // Runs the detection; the type code becomes kTypeSTLAscii, kTypeSTLBinary
    // or kTypeNotRecognised (then there is no inner file).
    static std::unique_ptr<File_STL> Open(std::string path, const PartPlacement* part);

    bool CheckFormat(bool& recognised) override;
    std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) override;
    std::int32_t Read(IProgressObserver* observer, Geometry* mesh, const TransformationMatrix* importTransformation,
                      bool inches) override;

    File_Geometry* Inner() const { return inner_.get(); }

private:
    File_STL(std::string path, const PartPlacement* part);
    std::int32_t DetectForm();

    std::unique_ptr<File_Geometry> inner_;
};

} // namespace kx
