#pragma once

// Reads the outlines of a 2D drawing from a DXF file: lines, points, circles,
// arcs, ellipses, polylines and lightweight polylines (bulged segments become
// arcs), then lets the drawing data chain them. Entities are taken from the
// ENTITIES section; a drawing with none there is read from its BLOCKS
// section, every block definition where it stands.

#include "geometry/File_Geometry.h"

#include <cstdint>
#include <string>

namespace kx {

class File_DXF2D : public File_Plot_Data {
public:
    explicit File_DXF2D(std::string path);

    // The file contains "SECTION" (any case).
    bool CheckFormat(bool& recognised) override;
    // 0 read and chained; 1 cancelled; 3 cannot open; 5 empty or no shape;
    // 6 no ENTITIES (nor BLOCKS) section, an entity name followed by no
    // group, or a binary DXF file; 9 a file of 2^31 bytes or more, or a
    // drawing whose arcs and curves would make too many points. After 6 and
    // 9 GetStopMessage tells the user why.
    std::int32_t Read(IProgressObserver* observer, Plot_Data* data, bool inches) override;

private:
    bool inches = false;
};

} // namespace kx
