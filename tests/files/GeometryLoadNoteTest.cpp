// A read that succeeds but leaves something of the file out says so in the
// project's load message.

#include <gtest/gtest.h>

#include "ProjectFileFixture.h"

namespace kx {
namespace {

using kxtest::ProjectFileTest;

TEST_F(ProjectFileTest, ASuccessfulLoadKeepsWhatTheReaderLeftOut)
{
    const struct {
        const char* file;
        const char* note;  // found in the load message; empty: no message
    } cases[] = {
        {"geometry/faces_and_inserted_blocks.dxf", "were left out (inserts: 3)"},
        {"geometry/skipped_shapes_v2.wrl", "1 Cone, 2 Cylinder, 1 Sphere"},
        {"geometry/binary_count_below_records.stl", "only the counted facets were read"},
        {"geometry/written_binary.stl", ""},
    };
    auto project = NewProject();
    for (const auto& c : cases) {
        const std::string path = kxtest::DataFile(c.file).string();
        ASSERT_EQ(project->LoadGeometry(path, false, nullptr, false), 0) << c.file;
        const std::string& message = project->GetLoadMessage();
        if (*c.note == '\0') {
            EXPECT_EQ(message, "") << c.file;
        } else {
            EXPECT_NE(message.find(c.note), std::string::npos) << c.file << ": " << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace kx
