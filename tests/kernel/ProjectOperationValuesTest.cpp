// The 2D and bitmap operations and the simulation meshes as an automation
// client reaches them: added by kind, read and written by value id.
#include "ProjectObjectFixture.h"

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kx;
using namespace kxtest;

// Adds to the project fixture what operations need: making one by its kind, and reading arrays,
// which come back as the result of a call.
class OperationValues : public ProjectObject {
protected:
    // Adds an operation of the kind to part 0 and answers its index.
    int Add(int kind)
    {
        // A refused kind answers -1. EXPECT only records the failure, and the test goes on with
        // that index.
        const int index = CallInt(148, {I4(0), I4(kind)});
        EXPECT_GE(index, 0) << "kind " << kind;
        return index;
    }
    // The array of GetProjectValues and its error code.
    std::vector<double> GetArray(int part, int operation, int id, std::int32_t& error)
    {
        VARIANT ref;
        ref.vt = VT_I4 | VT_BYREF;
        ref.plVal = &error;
        // The data comes as the result and the error code through ref, so a caller can tell an
        // empty array from a refusal.
        VARIANT r = Call(146, {I4(part), I4(operation), I4(id), ref});
        std::vector<double> values;
        if (r.vt == (VT_ARRAY | VT_R8)) {
            EXPECT_EQ(r.parray->rgsabound[0].lLbound, 0);
            // Copied out before VariantClear below frees the array.
            values.assign(r.parray->pvData, r.parray->pvData + r.parray->rgsabound[0].cElements);
        } else {
            EXPECT_EQ(r.vt, VT_EMPTY);
        }
        VariantClear(&r);
        return values;
    }
    static std::string Data(const std::string& file) { return std::string(KX_SOURCE_DIR) + "/tests/data/" + file; }
};

// The kinds 0 and 2 are each added twice, since a second operation of one kind is where names
// could collide.
TEST_F(OperationValues, AddOperationMakesEachKindWithAUniqueName)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    for (int kind : {0, 2, 0, 2, 1}) {
        const int index = Add(kind);
        // Value 120 reads the kind back, by the numbers that Add takes.
        EXPECT_EQ(ReadInt(0, index, 120), kind);
    }
    std::int32_t count = 0;
    ASSERT_EQ(GetInt(0, 0, 1006, count), 0);
    // Five were added to the one that a new project starts with.
    EXPECT_EQ(count, 6);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name;
        ASSERT_EQ(GetString(0, i, 70, name), 0);
        // Compares the name with those collected so far, so that each pair is checked once.
        for (const std::string& other : names)
            EXPECT_NE(name, other);
        names.push_back(name);
    }
    // A part made after them starts from the default part again.
    EXPECT_EQ(CallInt(147), 1);
    ASSERT_EQ(GetInt(1, 0, 1006, count), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(OperationValues, IdsOfAKindAnswerOnlyForThatKind)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    // The new project's operation has index 0, so flat is 1 and picture is 2.
    const int flat = Add(0);
    const int picture = Add(2);
    struct Case {
        int operation, id, expected;
    };
    // 0 is the 3D operation of a new project.
    const Case cases[] = {
        {flat, 150, 0},    {picture, 150, 8}, {0, 150, 8},      {flat, 240, 8},    {picture, 240, 0},
        {0, 240, 8},       {flat, 45, 8},     {picture, 45, 0}, {0, 45, 0},        {flat, 275, 8},
        {picture, 275, 0}, {flat, 35, 0},     {picture, 35, 0}, {flat + 5, 150, 2}, {flat, 210, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetInt(0, c.operation, c.id, 1), c.expected) << "operation " << c.operation << " id " << c.id;
    // Part 3 does not exist, and the missing part is reported even though the index is good for
    // part 0.
    EXPECT_EQ(SetInt(3, flat, 150, 1), 1);
    double d = 0;
    EXPECT_EQ(GetDouble(0, 0, 140, d), 8);
    EXPECT_EQ(GetDouble(0, flat, 213, d), 8);
    EXPECT_EQ(SetArray(0, picture, 161, std::vector<double>(12, 0.0)), 8);
    std::string text;
    EXPECT_EQ(GetString(0, picture, 155, text), 8);
    EXPECT_EQ(GetString(0, flat, 200, text), 8);
}

TEST_F(OperationValues, TwoDimensionalValuesKeepTheirTwinAndCheckTheirRange)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    const int o = Add(0);
    struct Case {
        int id;
        double value;
        int twin;
    };
    // Each row names a value and its neighbour in the same pair. Setting one must leave the other
    // as it was, which would catch two ids that share a field.
    const Case cases[] = {{140, 2.5, 141}, {141, 0.5, 140}, {145, 12.0, 146}, {146, -4.0, 145}};
    for (const Case& c : cases) {
        double twin = 0, after = 0, read = 0;
        ASSERT_EQ(GetDouble(0, o, c.twin, twin), 0);
        EXPECT_EQ(SetDouble(0, o, c.id, c.value), 0);
        ASSERT_EQ(GetDouble(0, o, c.id, read), 0);
        EXPECT_EQ(read, c.value) << "id " << c.id;
        ASSERT_EQ(GetDouble(0, o, c.twin, after), 0);
        EXPECT_EQ(after, twin) << "id " << c.id;
    }
    EXPECT_EQ(SetDouble(0, o, 160, -1.5), 0);
    double read = 0;
    ASSERT_EQ(GetDouble(0, o, 160, read), 0);
    EXPECT_EQ(read, -1.5);

    // Negative angles come round by whole turns, however many; larger ones
    // stay as given.
    const std::pair<double, double> angles[] = {{-30.0, 330.0}, {-720.0, 0.0}, {-1e300, -1.0}, {400.0, 400.0}};
    for (const auto& [given, expected] : angles) {
        ASSERT_EQ(SetDouble(0, o, 147, given), 0);
        ASSERT_EQ(GetDouble(0, o, 147, read), 0);
        EXPECT_GE(read, 0.0) << given;
        if (expected >= 0)
            EXPECT_DOUBLE_EQ(read, expected) << given;
        else
            EXPECT_LT(read, 360.0) << given;
    }
    // Infinity cannot be brought round by whole turns and is refused, leaving the 400 of the last
    // pair.
    EXPECT_EQ(SetDouble(0, o, 147, -std::numeric_limits<double>::infinity()), 7);
    ASSERT_EQ(GetDouble(0, o, 147, read), 0);
    EXPECT_EQ(read, 400.0);

    double precision = 0;
    ASSERT_EQ(GetDouble(0, o, 151, precision), 0);
    // A change as small as 0.0004 is answered with success but not stored; one of 0.01 is.
    EXPECT_EQ(SetDouble(0, o, 151, precision + 4e-4), 0);
    ASSERT_EQ(GetDouble(0, o, 151, read), 0);
    EXPECT_EQ(read, precision);
    EXPECT_EQ(SetDouble(0, o, 151, precision + 0.01), 0);
    ASSERT_EQ(GetDouble(0, o, 151, read), 0);
    EXPECT_EQ(read, precision + 0.01);

    // 143 counts 1 as on and any other value as off; 150 is a flag.
    EXPECT_EQ(SetInt(0, o, 143, 1), 0);
    EXPECT_EQ(ReadInt(0, o, 143), 1);
    EXPECT_EQ(SetInt(0, o, 143, -7), 0);
    EXPECT_EQ(ReadInt(0, o, 143), 0);
    EXPECT_EQ(SetInt(0, o, 150, 2), 7);
    EXPECT_EQ(SetInt(0, o, 150, -1), 7);
    EXPECT_EQ(SetInt(0, o, 150, 1), 0);
    EXPECT_EQ(ReadInt(0, o, 150), 1);
    std::int32_t v = 0;
    // 163 is an order to remove the geometry and cannot be read; 162 tells whether there is any
    // and cannot be set. Both give 3.
    EXPECT_EQ(GetInt(0, o, 163, v), 3);
    EXPECT_EQ(SetInt(0, o, 162, 1), 3);
}

TEST_F(OperationValues, LinesGiveTheOperationGeometryUntilItIsRemoved)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    const int o = Add(0);
    EXPECT_EQ(ReadInt(0, o, 162), 0);
    EXPECT_EQ(SetInt(0, o, 163, 0), 0); // nothing to remove
    // Six numbers, thirteen numbers and a lower bound of 1 are all refused, and none of them
    // leaves geometry behind.
    EXPECT_EQ(SetArray(0, o, 161, {0, 0, 0, 10, 0, 0}), 7);
    EXPECT_EQ(SetArray(0, o, 161, std::vector<double>(13, 0.0)), 7);
    EXPECT_EQ(SetArray(0, o, 161, std::vector<double>(12, 0.0), 1), 7);
    EXPECT_EQ(ReadInt(0, o, 162), 0);
    // Twelve numbers make two lines of two points each: from 0, 0 to 10, 0 and on to 10, 20, all
    // at height -1.
    EXPECT_EQ(SetArray(0, o, 161, {0, 0, -1, 10, 0, -1, 10, 0, -1, 10, 20, -1}), 0);
    EXPECT_EQ(ReadInt(0, o, 162), 1);
    // The value passed does not matter here: 123 removes the lines just as 0 was accepted above.
    EXPECT_EQ(SetInt(0, o, 163, 123), 0);
    EXPECT_EQ(ReadInt(0, o, 162), 0);
    std::string name;
    ASSERT_EQ(GetString(0, o, 155, name), 0);
    // Geometry that came from lines and was then removed leaves no file name, which reads as this
    // text.
    EXPECT_EQ(name, "<none>");
}

TEST_F(OperationValues, FileNamesLoadTheDrawingAndThePicture)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    const int flat = Add(0);
    const int picture = Add(2);
    // Dispid 125 stays false until a picture has really been loaded; a failed try does not change
    // it.
    EXPECT_FALSE(CallBool(125));
    // A file that cannot be loaded gives -1, apart from the positive codes for a wrong id or
    // value.
    EXPECT_EQ(SetString(0, flat, 155, Data("geometry2d/no_such_file.dxf")), -1);
    EXPECT_EQ(ReadInt(0, flat, 162), 0);
    const std::string drawing = Data("geometry2d/circle_and_square.dxf");
    EXPECT_EQ(SetString(0, flat, 155, drawing), 0);
    EXPECT_EQ(ReadInt(0, flat, 162), 1);
    std::string name;
    ASSERT_EQ(GetString(0, flat, 155, name), 0);
    EXPECT_EQ(name, drawing);

    EXPECT_EQ(SetString(0, picture, 200, Data("pictures/no_such_picture.bmp")), -1);
    EXPECT_FALSE(CallBool(125));
    const std::string bitmap = Data("pictures/bmp-4000ppm.bmp");
    EXPECT_EQ(SetString(0, picture, 200, bitmap), 0);
    EXPECT_TRUE(CallBool(125));
    ASSERT_EQ(GetString(0, picture, 200, name), 0);
    EXPECT_EQ(name, bitmap);
}

TEST_F(OperationValues, BitmapValuesKeepTheirTwinAndCheckTheirRange)
{
    ASSERT_TRUE(CallBool(29));
    Quiet();
    const int o = Add(2);
    struct RealCase {
        int id;
        double value;
        int twin;
    };
    // As with the 2D values, each row sets one of a pair and checks that its partner keeps its
    // value.
    const RealCase reals[] = {{213, 40.0, 214}, {214, 30.0, 213}, {220, 5.0, 221},
                              {221, -6.0, 220}, {230, 2.0, 231},  {231, -3.0, 230}};
    for (const RealCase& c : reals) {
        double twin = 0, after = 0, read = 0;
        ASSERT_EQ(GetDouble(0, o, c.twin, twin), 0);
        EXPECT_EQ(SetDouble(0, o, c.id, c.value), 0);
        ASSERT_EQ(GetDouble(0, o, c.id, read), 0);
        EXPECT_EQ(read, c.value) << "id " << c.id;
        ASSERT_EQ(GetDouble(0, o, c.twin, after), 0);
        EXPECT_EQ(after, twin) << "id " << c.id;
    }
    struct IntCase {
        int id, value, expected;
    };
    // 210 takes 3 but neither 4 nor -1, and 240 takes 1 but not 2. Only accepted values are read
    // back.
    const IntCase ints[] = {{210, 4, 7}, {210, -1, 7}, {210, 3, 0}, {240, 2, 7}, {240, 1, 0}, {211, 3, 0}, {212, 2, 0}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(SetInt(0, o, c.id, c.value), c.expected) << "id " << c.id << " value " << c.value;
        if (c.expected == 0) {
            EXPECT_EQ(ReadInt(0, o, c.id), c.value) << "id " << c.id;
        }
    }
    // Setting 212 to 2 after 211 must not have changed the 3 stored for 211.
    EXPECT_EQ(ReadInt(0, o, 211), 3);
}

TEST_F(OperationValues, SimulationMeshesFollowTheSimulation)
{
    NewProjectOnRamp();
    std::int32_t error = 0;
    EXPECT_TRUE(GetArray(0, 0, 273, error).empty());
    // Without a simulation there are no meshes, and the code is 12.
    EXPECT_EQ(error, 12);
    EXPECT_EQ(SetInt(0, 0, 275, 1), 0); // nothing to drop yet
    // Runs in the calling thread, since NewProjectOnRamp set 3020 to 0, so the meshes can be asked
    // for at once.
    ASSERT_TRUE(CallBool(97, {I4(2)}));
    std::size_t total = 0;
    std::vector<double> meshes[3];
    const int ids[3] = {273, 274, 272};
    for (int i = 0; i < 3; ++i) {
        meshes[i] = GetArray(0, 0, ids[i], error);
        ASSERT_EQ(error, 0) << ids[i];
        // A mesh is a run of triangles of 12 numbers each. One of the three may be empty, so only
        // their total has to be above 0.
        EXPECT_EQ(meshes[i].size() % 12, 0u) << ids[i];
        total += meshes[i].size();
    }
    ASSERT_GT(total, 0u);
    // Dropped meshes are made again on the next request.
    EXPECT_EQ(SetInt(0, 0, 275, 2), 7);
    EXPECT_EQ(SetInt(0, 0, 275, 1), 0);
    for (int i = 0; i < 3; ++i) {
        // The same sizes come back without a second simulation: dropping the meshes keeps the
        // simulation they are made from.
        EXPECT_EQ(GetArray(0, 0, ids[i], error).size(), meshes[i].size()) << ids[i];
        EXPECT_EQ(error, 0);
    }
    EXPECT_TRUE(GetArray(0, 0, 275, error).empty());
    EXPECT_EQ(error, 3);
    // A change that outdates the simulation outdates the meshes.
    ASSERT_EQ(SetInt(0, 0, 45, 2), 0);
    EXPECT_TRUE(GetArray(0, 0, 272, error).empty());
    EXPECT_EQ(error, 12);
    const int flat = Add(0);
    EXPECT_TRUE(GetArray(0, flat, 273, error).empty());
    // A 2D operation has no such meshes at all, so the answer is 8 for the wrong kind and not 12
    // for a missing simulation.
    EXPECT_EQ(error, 8);
}

} // namespace
