/*
 * Turns outlines into the text of a DXF file, group code and value on alternating lines, one
 * LWPOLYLINE per outline.
 */
#include "support/TestOutlines.h"

#include <cstdio>

namespace kxtest {

std::string LwPolylineDxf(const std::vector<TestOutline>& outlines)
{
    std::string text = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  0\r\nENDSEC\r\n"
                       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    char number[64];
    for (const TestOutline& outline : outlines) {
        text += "  0\r\nLWPOLYLINE\r\n  8\r\n0\r\n 90\r\n" + std::to_string(outline.points.size()) + "\r\n 70\r\n" +
                (outline.closed ? "1" : "0") + "\r\n";
        for (const auto& [x, y] : outline.points) {
            // The fixed text and terminator take 15 of the 64 bytes, so two numbers of 24
            // characters each still fit.
            std::snprintf(number, sizeof number, " 10\r\n%.6f\r\n 20\r\n%.6f\r\n", x, y);
            text += number;
        }
    }
    text += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    return text;
}

} // namespace kxtest
