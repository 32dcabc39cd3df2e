#pragma once

#include <string>
#include <string_view>

#include "common/FileBase.h"

namespace kx {

// A text file of points, one "x y z" line each in exponent form, for
// programs that read point clouds. The caller opens it for text writing
// (every line then ends in CR LF), writes a comment and the points, and
// closes it. Values are millimetres, written as inches when asked.
class File_XYZ : public FileBase {
public:
    File_XYZ(std::string path, bool inch);

    // "# " and the text; true. A write error throws FileError.
    bool WriteComment(std::string_view text);
    // The three values with six decimals and a three-digit exponent, one
    // blank apart; true. A write error throws FileError.
    bool WritePoint(double x, double y, double z);

private:
    bool inch_;
};

} // namespace kx
