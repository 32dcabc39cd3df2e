/*
 * Builds ASCII STL text for a box: the origin form forwards to the corner form, which writes
 * twelve triangles from a table of eight corners.
 */
#include "support/TestMeshes.h"

namespace kxtest {

std::string BoxStl(double x, double y, double z)
{
    return BoxStl(0, 0, 0, x, y, z);
}

std::string BoxStl(double x0, double y0, double z0, double x1, double y1, double z1)
{
    const double v[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                            {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // Each two rows make one face, wound counter-clockwise seen from outside while the first
    // corner is the lower one on every axis.
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::string text = "solid box\n";
    for (const auto& t : f) {
        text += " facet normal 0 0 0\n  outer loop\n";
        for (const int i : t)
            text += "   vertex " + std::to_string(v[i][0]) + " " + std::to_string(v[i][1]) + " " +
                    std::to_string(v[i][2]) + "\n";
        text += "  endloop\n endfacet\n";
    }
    return text + "endsolid box\n";
}

} // namespace kxtest
