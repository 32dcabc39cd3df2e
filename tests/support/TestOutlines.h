#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kxtest {

// One outline of a DXF drawing: its points and whether it is closed.
struct TestOutline {
    std::vector<std::pair<double, double>> points;
    bool closed = false;
};

// A DXF file of LWPOLYLINE entities as drawing programs write them: a header
// with the version, CR LF line ends.
std::string LwPolylineDxf(const std::vector<TestOutline>& outlines);

} // namespace kxtest
