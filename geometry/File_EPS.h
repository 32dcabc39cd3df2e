#pragma once

// Reads the paths of a PostScript, encapsulated PostScript or Illustrator
// file: straight segments become lines, curve segments Bezier curves. It
// understands the path operators in the form drawing programs write them, a
// line of numbers followed by the operator word; it does not run PostScript.
// Only the lines of the page (after a switch-on comment such as %%EndSetup)
// are read, never those of a prolog.

#include "geometry/File_Geometry.h"

#include <cstdint>
#include <string>

namespace kx {

class File_EPS : public File_Plot_Data {
public:
    explicit File_EPS(std::string path);

    // The file contains "%%BoundingBox:" (any case), searched in the whole
    // file so that one with a binary preview header is recognised too.
    bool CheckFormat(bool& recognised) override;
    // 0 read and chained; 1 cancelled while flattening or chaining; 3
    // cannot open; 5 no shape; 9 curves that would make too many points
    // (GetStopMessage tells why). The inches flag is not used: PostScript
    // points are always converted to millimetres.
    std::int32_t Read(IProgressObserver* observer, Plot_Data* data, bool inches) override;

    // Millimetres per PostScript point, to nine decimals.
    static constexpr double kMillimetresPerPoint = 0.352777778;
};

} // namespace kx
