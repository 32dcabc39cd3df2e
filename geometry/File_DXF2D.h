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
    // 6 no ENTITIES (nor BLOCKS) section, or an entity name followed by no
    // group; 9 a file of 2^31 bytes or more.
    std::int32_t Read(IProgressObserver* observer, Plot_Data* data, bool inches) override;

    // Where and why the last read ended with result 6: the line of the
    // entity name (0 when it did not stop at an entity) and what was wrong
    // (empty after any other result).
    std::int32_t GetStopLine() const { return stopLine; }
    const std::string& GetStopReason() const { return stopReason; }
    // The file, the place and the reason in one text for the user; empty
    // when the last read did not end with result 6.
    std::string GetStopMessage() const;

private:
    bool inches = false;
    std::int32_t stopLine = 0;
    std::string stopReason;
};

} // namespace kx
