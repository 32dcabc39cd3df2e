#pragma once

// Triangle meshes in DXF files: read from 3DFACE entities, polyface meshes
// and M x N polygon meshes; written as one polyface mesh (type code 3) or as
// one 3DFACE per facet (type code 4). 2D outlines are another class's.

#include "geometry/File_Geometry.h"

namespace kx {

class ProgressReporter;

class File_DXF : public File_Geometry {
public:
    File_DXF(std::string path, const PartPlacement* part);

    // The file contains "SECTION" in any case.
    bool CheckFormat(bool& recognised) override;
    std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) override;
    std::int32_t Read(IProgressObserver* observer, Geometry* mesh, const TransformationMatrix* importTransformation,
                      bool inches) override;

private:
    class GroupReader;
    // Each reads the groups of its entity and leaves the group that begins
    // the next one; more is false when the file ended.
    std::int32_t Read3DFace(GroupReader& group, bool& more, Geometry& mesh, bool inches);
    std::int32_t ReadPolyline(GroupReader& group, bool& more, ProgressReporter& progress, Geometry& mesh,
                              bool inches);
    std::int32_t CheckCoordinate(const GroupReader& group);
};

} // namespace kx
