#pragma once

// The checks that targets of readers of one kind share.

#include "FuzzSupport.h"

#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "geometry/Plot_Data.h"

#include <string>

namespace kxfuzz {

// A 2D reader (File_DXF2D, File_EPS) on the input: a read that succeeds gives
// finite points.
template <class Reader>
void CheckDrawingReader(std::string_view name, const std::uint8_t* data, std::size_t size, std::string_view format)
{
    Reader file(PutInput(name, data, size));
    bool recognised = false;
    file.CheckFormat(recognised);
    kx::Plot_Data drawing;
    if (file.Read(nullptr, &drawing, false) == kx::kGeometryReadDone)
        CheckFiniteDrawing(drawing, format);
}

// Writes the mesh through writer, and reads the file back through the
// dispatcher (File_STL, File_VRML), which must see the form typeCode and give
// the same triangles.
template <class Dispatcher>
void CheckWrittenMeshReadsBack(kx::File_Geometry& writer, kx::Geometry& mesh, std::int32_t typeCode, double absolute,
                               double relative, const std::string& format)
{
    Check(writer.Write(nullptr, &mesh, false, false) == kx::kGeometryWriteDone, format + ": the write failed");
    const auto back = Dispatcher::Open(writer.GetFilePath(), {});
    Check(back->GetTypeCode() == typeCode, format + ": the written file is read as another form or version");
    kx::Geometry again;
    Check(back->Read(nullptr, &again, nullptr, false) == kx::kGeometryReadDone,
          format + ": the written file does not read back: " + back->GetStopMessage());
    CheckSameFacets(mesh, again, absolute, relative, format);
}

} // namespace kxfuzz
