#include <gtest/gtest.h>

#include "ProjectFixture.h"

namespace kx {
namespace {

class LookupValueTargetTest : public kxtest::ProjectFixture {};

TEST_F(LookupValueTargetTest, FindsTargetsByGroupAndRefusesWhatIsMissing)
{
    project->AddPart(&machine, &cutter);
    Part* second = project->GetPart(1);
    Operation_Base* secondOp = second->GetOperation(0);
    struct Case {
        int part;
        int operation;
        int id;
        int error;
        Part* foundPart;
        Operation_Base* foundOperation;
    };
    const Case cases[] = {
        // 3D and bitmap settings need a part and an operation not of the 2D kind.
        {1, 0, 5, 0, second, secondOp},
        {1, 0, 275, 0, second, secondOp},
        {2, 0, 5, 1, nullptr, nullptr},
        {-1, 0, 5, 1, nullptr, nullptr},
        {1, 1, 5, 2, nullptr, nullptr},
        {1, -1, 42, 2, nullptr, nullptr},
        // Any operation.
        {1, 0, 256, 0, second, secondOp},
        {1, 3, 276, 2, nullptr, nullptr},
        // The 2D and bitmap ids refuse a 3D operation; a bad part still comes first.
        {1, 0, 140, 8, nullptr, nullptr},
        {1, 0, 200, 8, nullptr, nullptr},
        {5, 0, 200, 1, nullptr, nullptr},
        {1, 9, 163, 2, nullptr, nullptr},
        // Part ids need only the part; a bad operation index is no matter.
        {1, 9, 1001, 0, second, nullptr},
        {0, 0, 1152, 0, project->GetPart(0), project->GetPart(0)->GetOperation(0)},
        {7, 0, 1100, 1, nullptr, nullptr},
        // Project and kernel ids need nothing.
        {-1, -1, 2001, 0, nullptr, nullptr},
        {-1, -1, 3020, 0, nullptr, nullptr},
        // Ids outside the table.
        {1, 0, 9, 3, nullptr, nullptr},
        {1, 0, 142, 3, nullptr, nullptr},
        {1, 0, 1003, 3, nullptr, nullptr},
        {1, 0, 0, 3, nullptr, nullptr},
    };
    Operation_Base* const untouchedOp = reinterpret_cast<Operation_Base*>(0x10);
    Part* const untouchedPart = reinterpret_cast<Part*>(0x20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " part " << c.part << " operation " << c.operation);
        Operation_Base* op = untouchedOp;
        Part* part = untouchedPart;
        int error = -1;
        EXPECT_EQ(project->LookupValueTarget(c.part, c.operation, c.id, &op, &part, &error), c.error == 0);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(part, c.foundPart);
            EXPECT_EQ(op, c.foundOperation);
        } else {
            EXPECT_EQ(part, untouchedPart);
            EXPECT_EQ(op, untouchedOp);
        }
    }
}

} // namespace
} // namespace kx
