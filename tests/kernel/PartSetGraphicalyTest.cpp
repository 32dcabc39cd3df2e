// The graphical segment of the active part: the dialog works on a copy of
// the part, and only OK hands the box to the part.
#include "ProjectObjectFixture.h"

#include "kernel/ProjectHost.h"
#include "model/Part.h"

namespace {

using namespace kx;
using namespace kxtest;

// Plays the user in the segment dialog. It registers itself for as long as it lives, so one object
// at a time may exist, and notes what it was offered before it edits the box.
class SegmentDialogs : public IProjectDialogs {
public:
    SegmentDialogs() { SetProjectDialogs(this); }
    ~SegmentDialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool SetPartSegmentGraphically(Part& part, SegmentBox& segment, const SegmentBox& reference) override
    {
        partName = part.GetName();
        offered = segment;
        offeredReference = reference;
        // The edit is made even when ok is false, so the cancel test shows that a changed box is
        // dropped, not that nothing was changed.
        segment.Set(segment.minX + 1, segment.minY + 2, segment.minZ, segment.maxX - 1, segment.maxY, segment.maxZ,
                    0, 360, false);
        return ok;
    }
    bool ok = true;
    std::string partName;
    SegmentBox offered, offeredReference;
};

class PartSetGraphicaly : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        NewProjectOnRamp();
    }
    // Reads the box through by-reference arguments: the call writes straight into v. The order
    // goes by axis, not by corner: index 0 is minX, 1 maxX, 2 minY and 5 maxZ.
    std::array<double, 6> Segment()
    {
        std::array<double, 6> v{};
        std::vector<VARIANT> refs;
        for (double& d : v) {
            VARIANT ref;
            ref.vt = VT_R8 | VT_BYREF;
            ref.pdblVal = &d;
            refs.push_back(ref);
        }
        VARIANT r = Call(56, refs);
        VariantClear(&r);
        return v;
    }
    // Built after the base fixture and destroyed before it, so the registration ends while the
    // fixture is still whole.
    SegmentDialogs dialogs;
};

TEST_F(PartSetGraphicaly, OKGivesTheEditedBoxToTheActivePart)
{
    const auto before = Segment();
    VARIANT r = Call(104);
    VariantClear(&r);
    EXPECT_EQ(dialogs.partName, "-") << "a copy of the part, not the part";
    EXPECT_DOUBLE_EQ(dialogs.offered.minX, before[0]);
    EXPECT_DOUBLE_EQ(dialogs.offered.maxZ, before[5]);
    EXPECT_TRUE(dialogs.offeredReference.IsValid());
    const auto after = Segment();
    EXPECT_DOUBLE_EQ(after[0], before[0] + 1);
    EXPECT_DOUBLE_EQ(after[1], before[1] - 1);
    EXPECT_DOUBLE_EQ(after[2], before[2] + 2);
    EXPECT_DOUBLE_EQ(after[5], before[5]);
}

TEST_F(PartSetGraphicaly, CancelLeavesThePartsSegment)
{
    dialogs.ok = false;
    const auto before = Segment();
    VARIANT r = Call(104);
    VariantClear(&r);
    EXPECT_FALSE(dialogs.partName.empty());
    EXPECT_EQ(Segment(), before);
}

} // namespace
