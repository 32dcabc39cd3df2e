// A machining segment's outlines and the part's size as an automation client
// reaches them: by value id only.
#include "ProjectObjectFixture.h"

#include <string>
#include <vector>

#include "common/Texts.h"

namespace {

using namespace kx;
using namespace kxtest;

class SegmentValues : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        ASSERT_TRUE(CallBool(29));
        Quiet();
    }
    static std::string Data(const std::string& file) { return std::string(KX_SOURCE_DIR) + "/tests/data/" + file; }
    double ReadDouble(int part, int operation, int id)
    {
        double value = -1e300;
        EXPECT_EQ(GetDouble(part, operation, id, value), 0) << "id " << id;
        return value;
    }
    // The outline texts of the operation's segment, one per polygon.
    std::vector<std::string> Outlines(int operation)
    {
        std::vector<std::string> out;
        std::string text;
        EXPECT_EQ(GetString(0, operation, 130, text), 0);
        while (text != "END" && out.size() < 100) {
            out.push_back(text);
            EXPECT_EQ(GetString(0, operation, 131, text), 0);
        }
        return out;
    }
    std::string LastMessage()
    {
        std::string message;
        EXPECT_EQ(GetString(0, 0, 3002, message), 0);
        return message;
    }
};

TEST_F(SegmentValues, ImportedOutlinesBecomeTheSegment)
{
    ASSERT_EQ(SetInt(0, 0, 5, 2), 0);
    ASSERT_EQ(SetString(0, 0, 24, Data("geometry2d/segment_cad_r2000.dxf")), 0);
    const std::vector<std::string> outlines = Outlines(0);
    ASSERT_EQ(outlines.size(), 3u);
    // The repeated corner of the polyline is one point.
    EXPECT_EQ(outlines[0], "0.00;0.00|60.00;0.00|60.00;40.00|0.00;40.00|");
    // The X and Y range follows the outlines; Z stays the box's.
    const double minZ = ReadDouble(0, 0, 14);
    EXPECT_EQ(ReadDouble(0, 0, 10), 0.0);
    EXPECT_EQ(ReadDouble(0, 0, 11), 100.0);
    EXPECT_EQ(ReadDouble(0, 0, 12), 0.0);
    EXPECT_EQ(ReadDouble(0, 0, 13), 40.0);
    EXPECT_EQ(ReadDouble(0, 0, 14), minZ);

    // A second import adds its outlines to those there.
    ASSERT_EQ(SetString(0, 0, 24, Data("geometry2d/closed_polyline.dxf")), 0);
    EXPECT_EQ(Outlines(0).size(), 4u);
}

// The outline of a freeformed segment is the edge of the work: no border
// method but none is taken there, by name, as the dialog offers none; a
// box segment takes each again.
TEST_F(SegmentValues, BordersAreRefusedByNameOnAFreeformedSegment)
{
    ASSERT_EQ(SetInt(0, 0, 5, 2), 0);
    const int before = ReadInt(0, 0, 25);
    for (const int method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(SetInt(0, 0, 25, method), -1);
        EXPECT_EQ(ReadInt(0, 0, 25), before);
        const std::string message = LastMessage();
        EXPECT_NE(message.find("Value 25 (border method) was not set"), std::string::npos) << message;
    }
    EXPECT_EQ(SetInt(0, 0, 25, 0), 0);
    EXPECT_EQ(ReadInt(0, 0, 25), 0);
    ASSERT_EQ(SetInt(0, 0, 5, 1), 0);
    for (const int method : {1, 2, 3}) {
        EXPECT_EQ(SetInt(0, 0, 25, method), 0) << method;
        EXPECT_EQ(ReadInt(0, 0, 25), method);
    }
}

TEST_F(SegmentValues, FailedImportsAnswerRefusedAndSayWhy)
{
    ASSERT_EQ(SetInt(0, 0, 5, 2), 0);
    const std::string stl = WriteStl("part.stl");
    struct Case {
        std::string file;
        int message; // 0: none
    } cases[] = {
        {"", 0}, // choosing a file is the main program's
        {Data("geometry2d/no_such_file.dxf"), 351},
        {Data("geometry2d/two_point_polyline.dxf"), 355},
        {Data("geometry2d/no_entities.dxf"), 354},
        {stl, 357},
    };
    // Each message differs from the one before it.
    for (const Case& c : cases) {
        const std::string before = LastMessage();
        EXPECT_EQ(SetString(0, 0, 24, c.file), -1) << c.file;
        EXPECT_EQ(LastMessage(), c.message ? LoadStr(c.message) : before) << c.file;
        EXPECT_TRUE(Outlines(0).empty()) << c.file;
    }
}

TEST_F(SegmentValues, ImportReachesOnlyMillingOperations)
{
    const int flat = CallInt(148, {I4(0), I4(0)});
    const std::string file = Data("geometry2d/closed_polyline.dxf");
    EXPECT_EQ(SetString(0, flat, 24, file), 8);
    EXPECT_EQ(SetString(0, 5, 24, file), 2);
    EXPECT_EQ(SetString(3, 0, 24, file), 1);
    EXPECT_EQ(SetInt(0, 0, 24, 0), 3);
}

TEST_F(SegmentValues, OutlinePolygonSetsTheSegmentRange)
{
    ASSERT_EQ(SetInt(0, 0, 5, 2), 0);
    ASSERT_EQ(SetArray(0, 0, 7, {10, 5, 30, 5, 30, 25, 10, 25}), 0);
    EXPECT_EQ(ReadDouble(0, 0, 10), 10.0);
    EXPECT_EQ(ReadDouble(0, 0, 11), 30.0);
    EXPECT_EQ(ReadDouble(0, 0, 12), 5.0);
    EXPECT_EQ(ReadDouble(0, 0, 13), 25.0);
    EXPECT_EQ(Outlines(0), (std::vector<std::string>{"10.00;5.00|30.00;5.00|30.00;25.00|10.00;25.00|"}));

    // Deleting the outlines leaves the range; the value given is ignored.
    EXPECT_EQ(SetInt(0, 0, 8, -7), 0);
    EXPECT_TRUE(Outlines(0).empty());
    EXPECT_EQ(ReadDouble(0, 0, 11), 30.0);
    EXPECT_EQ(SetInt(0, 0, 8, 0), 0);
}

// The part box follows the placed mesh only: without a mesh it keeps what
// it was, whatever 2D contours the part's operations hold.
TEST_F(SegmentValues, PartSizeFollowsTheMeshOnly)
{
    const int flat = CallInt(148, {I4(0), I4(0)});
    ASSERT_EQ(SetArray(0, flat, 161, {0, 0, 0, 40, 0, 0, 40, 0, 0, 40, 30, 0}), 0);
    ASSERT_EQ(ReadInt(0, flat, 162), 1);
    for (int id : {1150, 1151, 1152})
        EXPECT_EQ(ReadDouble(0, 0, id), 0.0) << id;

    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("ramp.stl"))}));
    const double withMesh[] = {10.0, 10.0, 1.0};
    for (int id : {1150, 1151, 1152})
        EXPECT_EQ(ReadDouble(0, 0, id), withMesh[id - 1150]) << id;
    // Setting a size is accepted and changes nothing.
    EXPECT_EQ(SetDouble(0, 0, 1150, 99.0), 0);
    EXPECT_EQ(ReadDouble(0, 0, 1150), 10.0);

    Call(153);
    for (int id : {1150, 1151, 1152})
        EXPECT_EQ(ReadDouble(0, 0, id), withMesh[id - 1150]) << id;
}

// The level the cutter stays above outside the part: the part's level by its
// method, never below the lowest the cutter reaches in the first operation.
TEST_F(SegmentValues, AmbientLevelInForceOfTheFirstOperation)
{
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("ramp.stl"))}));
    // The ramp reaches from 0 to 1; the operation is cut off at 0.4, which
    // its flat cutter reaches no lower than.
    ASSERT_EQ(Call(80).dblVal, 0.0);
    ASSERT_TRUE(CallBool(105, {I4(1), R8(0), R8(10), R8(0), R8(10), R8(0.4), R8(1)}));
    const double lowest = 0.4;
    struct Case {
        const char* what;
        int method;
        double level;
        bool inverted;
        double expected;
    };
    const Case cases[] = {
        {"lowest tool level", 0, 0.0, false, lowest},
        {"top of the segment", 1, 0.0, false, 1.0},
        {"top of the segment, milled inverted", 1, 0.0, true, 1.0 - 1e-6},
        {"level of the part", 2, 0.75, false, 0.75},
        {"level below the lowest tool level", 2, 0.25, false, lowest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SetInt(0, 0, 1008, c.inverted ? 1 : 0), 0);
        Call(73, {I4(c.method), R8(c.level)});
        VARIANT level = Call(77);
        EXPECT_EQ(level.vt, VT_R8);
        EXPECT_NEAR(level.dblVal, c.expected, 1e-9);
    }
    // A first operation of another kind has no level.
    const int flat = CallInt(148, {I4(0), I4(0)});
    ASSERT_EQ(flat, 1);
    ASSERT_TRUE(CallBool(150, {I4(0), I4(0)}));
    EXPECT_EQ(Call(77).dblVal, 0.0);
}

} // namespace
