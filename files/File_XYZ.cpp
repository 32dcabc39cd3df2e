/*
 * Turns points and comments into text lines for the base class to write; in inch mode coordinates
 * are scaled before formatting, so 50.8 goes out as 2.
 */
#include "files/File_XYZ.h"

#include "common/NumberText.h"

namespace kx {

File_XYZ::File_XYZ(std::string path, bool inch) : FileBase(std::move(path)), inch_(inch) {}

bool File_XYZ::WriteComment(std::string_view text)
{
    std::string line = "# ";
    line += text;
    return WriteLine(line);
}

bool File_XYZ::WritePoint(double x, double y, double z)
{
    if (inch_) {
        constexpr double kPerInch = 1.0 / 25.4;
        x *= kPerInch;
        y *= kPerInch;
        z *= kPerInch;
    }
    return WriteLine(FormatExponent3(x) + ' ' + FormatExponent3(y) + ' ' + FormatExponent3(z));
}

} // namespace kx
