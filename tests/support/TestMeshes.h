#pragma once

#include <string>

namespace kxtest {

// A closed box of x by y by z from the origin as an ASCII STL file's text,
// with zero normals, as other programs write one.
std::string BoxStl(double x, double y, double z);

} // namespace kxtest
