#pragma once

#include <string>

namespace kxtest {

// A closed box of x by y by z from the origin as an ASCII STL file's text,
// with zero normals, as other programs write one.
std::string BoxStl(double x, double y, double z);
// The same box from (x0, y0, z0) to (x1, y1, z1).
std::string BoxStl(double x0, double y0, double z0, double x1, double y1, double z1);

} // namespace kxtest
