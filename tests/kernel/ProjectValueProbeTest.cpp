// Values a script may send that the project must refuse at the door: numbers
// that are no finite numbers, texts the project file cannot keep, and view
// coordinates at the ends of the int range. Probed through Invoke; under
// UndefinedBehaviorSanitizer these cases once converted NaN to int or
// overflowed.
#include "ProjectObjectFixture.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kx;
using namespace kxtest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ValueProbe : public ProjectObject {
protected:
    int Add(int kind) { return CallInt(148, {I4(0), I4(kind)}); }
    std::string LastMessage()
    {
        std::string text;
        EXPECT_EQ(GetString(0, 0, 3002, text), 0);
        return text;
    }
    std::string ProjectText()
    {
        std::string text;
        EXPECT_EQ(GetString(0, 0, 2031, text), 0);
        return text;
    }
    static bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(ValueProbe, NumbersThatAreNotFiniteAreRefusedAndNamed)
{
    NewProjectOnRamp();
    Quiet();
    const int outlines = Add(0);
    const int picture = Add(2);
    ASSERT_GE(outlines, 0);
    ASSERT_GE(picture, 0);
    struct Case {
        int operation, id;
    };
    // Every real value id that can be set, on an operation of its kind.
    std::vector<Case> cases;
    for (int id : {30, 31, 32, 33, 40, 41, 51, 73, 75, 76, 78, 106, 111, 112, 121, 122, 250, 251, 252, 253, 257, 258,
                   259, 260, 1010, 1011, 1012, 1020, 1021, 1022, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1131,
                   1145, 1146, 1147})
        cases.push_back({0, id});
    for (int id : {140, 141, 145, 146, 147, 151, 160})
        cases.push_back({outlines, id});
    for (int id : {213, 214, 220, 221, 230, 231})
        cases.push_back({picture, id});

    for (const Case& c : cases) {
        for (const double bad : {kNaN, kInf, -kInf}) {
            double before = 0;
            const bool readable = GetDouble(0, c.operation, c.id, before) == 0;
            EXPECT_EQ(SetDouble(0, c.operation, c.id, bad), 7) << "id " << c.id << " " << bad;
            const std::string message = LastMessage();
            EXPECT_NE(message.find(std::to_string(c.id)), std::string::npos) << c.id << ": " << message;
            EXPECT_NE(message.find(std::isnan(bad) ? "nan" : "inf"), std::string::npos) << message;
            double after = 0;
            if (readable) {
                ASSERT_EQ(GetDouble(0, c.operation, c.id, after), 0);
                EXPECT_TRUE(SameBits(before, after)) << "id " << c.id << " changed to " << after;
            }
        }
    }
    const std::string text = ProjectText();
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
}

// A value a setter would leave as it was is refused with its name, so the
// caller never takes "done" for a change that did not happen.
TEST_F(ValueProbe, LengthsASetterWouldIgnoreAreRefusedByName)
{
    NewProjectOnRamp();
    Quiet();
    const int outlines = Add(0);
    ASSERT_GE(outlines, 0);
    const struct {
        int operation, id;
        double bad, good;
        const char* name;
    } cases[] = {
        {0, 51, -300, 12, "free movement height"},
        {outlines, 51, -300, 12, "free movement height"},
        {0, 40, -300, 0.5, "roughing skin"},
        {0, 41, 0, 4, "roughing layer"},
        {0, 41, -2, 4, "roughing layer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.id == 41) {
            // A layer of its own, not the cutter's length.
            ASSERT_EQ(SetInt(0, c.operation, 36, 1), 0);
        }
        double before = 0;
        ASSERT_EQ(GetDouble(0, c.operation, c.id, before), 0);
        EXPECT_EQ(SetDouble(0, c.operation, c.id, c.bad), 7) << c.bad;
        EXPECT_NE(LastMessage().find(c.name), std::string::npos) << LastMessage();
        double after = 0;
        ASSERT_EQ(GetDouble(0, c.operation, c.id, after), 0);
        EXPECT_TRUE(SameBits(before, after));
        EXPECT_EQ(SetDouble(0, c.operation, c.id, c.good), 0);
        ASSERT_EQ(GetDouble(0, c.operation, c.id, after), 0);
        EXPECT_EQ(after, c.good);
    }
    // The plunge and start rates are percentages of the feed rate that the
    // project file keeps from 1 to 100: beyond, the NC program would ask
    // for more than the machine runs, or for its slowest feed.
    const struct {
        int id;
        int operation;
        const char* name;
    } rates[] = {{55, 0, "plunge rate"}, {55, outlines, "plunge rate"}, {56, 0, "start rate"}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.name);
        const int before = ReadInt(0, r.operation, r.id);
        for (const int bad : {0, -50, 101, 100000}) {
            EXPECT_EQ(SetInt(0, r.operation, r.id, bad), 7) << bad;
            EXPECT_NE(LastMessage().find(r.name), std::string::npos) << LastMessage();
            EXPECT_EQ(ReadInt(0, r.operation, r.id), before);
        }
        EXPECT_EQ(SetInt(0, r.operation, r.id, 35), 0);
        EXPECT_EQ(ReadInt(0, r.operation, r.id), 35);
    }
}

// The segment members refuse what no segment can hold, by the segment's
// value ids, and a refused call leaves nothing that a save would write as
// "nan" or that the project file would refuse.
TEST_F(ValueProbe, SegmentMembersRefuseNumbersNoSegmentHolds)
{
    NewProjectOnRamp();
    Quiet();
    const std::string before = ProjectText();
    const struct {
        DISPID id;
        int type;
    } members[] = {{105, 1}, {55, 1}, {55, 4}};
    for (const auto& m : members) {
        for (const double bad : {kNaN, kInf, 1e300, -1e300}) {
            for (int at = 0; at < 6; ++at) {
                std::vector<VARIANT> args = {I4(m.type), R8(0), R8(10), R8(0), R8(10), R8(0), R8(5)};
                args[1 + at] = R8(bad);
                EXPECT_FALSE(CallBool(m.id, args)) << m.id << " " << bad << " at " << at;
                EXPECT_NE(LastMessage().find(std::to_string(1115 + at)), std::string::npos) << LastMessage();
            }
        }
    }
    EXPECT_EQ(ProjectText(), before);
    EXPECT_TRUE(CallBool(105, {I4(1), R8(0), R8(10), R8(0), R8(10), R8(0), R8(5)}));
    EXPECT_EQ(ProjectText().find("nan"), std::string::npos);
    // What was saved opens again.
    const std::string saved = (folders.dir / "saved.kxj").string();
    ASSERT_TRUE(CallBool(2, {Str(saved)}));
    EXPECT_TRUE(CallBool(1, {Str(saved)})) << LastMessage();
}

TEST_F(ValueProbe, ArraysHoldingANumberThatIsNotFiniteAreRefusedWhole)
{
    NewProjectOnRamp();
    Quiet();
    const int outlines = Add(0);
    ASSERT_EQ(SetInt(0, 0, 5, 2), 0); // an outline segment takes polygon points
    std::vector<double> facet = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> polygon = {0, 0, 10, 0, 10, 10, 0, 10};
    std::vector<double> lines = {0, 0, 0, 10, 0, 0, 10, 0, 0, 10, 10, 0};
    struct Case {
        int operation, id;
        std::vector<double>* values;
    } cases[] = {{0, 2030, &facet}, {0, 7, &polygon}, {outlines, 161, &lines}};
    for (const Case& c : cases) {
        for (std::size_t at : {std::size_t{0}, c.values->size() - 1}) {
            std::vector<double> values = *c.values;
            values[at] = kNaN;
            const std::string before = ProjectText();
            EXPECT_EQ(SetArray(0, c.operation, c.id, values), 7) << "id " << c.id << " at " << at;
            EXPECT_NE(LastMessage().find(std::to_string(c.id)), std::string::npos);
            EXPECT_EQ(ProjectText(), before) << "id " << c.id;
        }
        EXPECT_EQ(SetArray(0, c.operation, c.id, *c.values), 0) << "id " << c.id << " finite";
    }
    // Outlines as text: a point that is no number adds no outline.
    for (const int id : {130, 131}) {
        for (const char* text : {"0;0|nan;1|2;2|", "0;0|1;inf|2;2|", "-inf;0|1;1|2;0|"}) {
            const std::string before = ProjectText();
            EXPECT_EQ(SetString(0, 0, id, text), 7) << id << " " << text;
            EXPECT_EQ(ProjectText(), before) << id << " " << text;
        }
    }
}

TEST_F(ValueProbe, NumbersAtTheEndsOfTheirRangeLeaveTheCalculationWithAClearAnswer)
{
    NewProjectOnRamp();
    Quiet();
    // Finite but far beyond any machine: a grid cannot be made of them, and
    // validation or the calculation says so instead of converting them to
    // int.
    for (int id : {30, 31, 40, 75, 76, 106, 111, 112, 121, 122, 1010, 1020, 1131, 1145, 1115, 1116}) {
        for (const double value : {1e300, -1e300, 1e-300, 0.0}) {
            NewProjectOnRamp();
            Quiet();
            SetDouble(0, 0, id, value);
            CallBool(34);
            CallBool(6, {I4(0)});
        }
    }
    // Integers at the ends of their range.
    for (int id : {55, 56, 61, 72, 81}) {
        for (const int value : {INT_MIN, INT_MAX, -1}) {
            NewProjectOnRamp();
            Quiet();
            SetInt(0, 0, id, value);
            CallBool(34);
            CallBool(6, {I4(0)});
        }
    }
}

TEST_F(ValueProbe, StepSizeTooFineForTheGridIsRefusedByValidationNamingIt)
{
    NewProjectOnRamp();
    Quiet();
    struct Case {
        int id;
        double value;
        const char* named;
    } cases[] = {
        {75, 0.0, "stepsize"},   {75, 1e-300, "stepsize"}, {75, -1.0, "stepsize"},
        {76, 0.0, "distance"},   {76, 1e-9, "distance"},
    };
    for (const Case& c : cases) {
        NewProjectOnRamp();
        Quiet();
        ASSERT_EQ(SetDouble(0, 0, c.id, c.value), 0);
        EXPECT_FALSE(CallBool(34)) << c.id << " " << c.value;
        EXPECT_NE(LastMessage().find(c.named), std::string::npos) << LastMessage();
        EXPECT_FALSE(CallBool(6, {I4(0)}));
    }
    // A fine step that the grid holds still passes.
    ASSERT_EQ(SetDouble(0, 0, 75, 0.05), 0);
    ASSERT_EQ(SetDouble(0, 0, 76, 0.05), 0);
    EXPECT_TRUE(CallBool(34)) << LastMessage();
}

TEST_F(ValueProbe, TextsWithALineBreakOrAZeroAreRefusedAndSavingStillWorks)
{
    NewProjectOnRamp();
    Quiet();
    const std::string zero("A\0B", 3);
    struct Case {
        int id;
        std::string text;
    } cases[] = {
        {70, "Rough\nName = other"}, {70, "Rough\r"}, {70, zero},  {1001, "Part\n"}, {1001, zero},
        {255, "M08\nM30"},           {256, zero},     {262, "\r"}, {263, "x\ny"},
    };
    for (const Case& c : cases) {
        std::string before;
        ASSERT_EQ(GetString(0, 0, c.id, before), 0);
        EXPECT_EQ(SetString(0, 0, c.id, c.text), 7) << c.id;
        std::string after;
        ASSERT_EQ(GetString(0, 0, c.id, after), 0);
        EXPECT_EQ(after, before) << c.id;
        EXPECT_NE(LastMessage().find(std::to_string(c.id)), std::string::npos);
    }
    EXPECT_TRUE(CallBool(2, {Str((folders.dir / "saved.kxj").string())}));
    EXPECT_EQ(SetString(0, 0, 70, "Finish"), 0);
}

TEST_F(ValueProbe, ViewpointsRefuseNumbersThatAreNotFiniteAndSurviveTheIntRange)
{
    NewProjectOnRamp();
    Quiet();
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(CallBool(38, {I4(0), Ref(x), Ref(y), Ref(z)}));
    EXPECT_FALSE(CallBool(15, {I4(0), R8(kNaN), R8(0), R8(0), I4(10)}));
    EXPECT_FALSE(CallBool(16, {I4(0), R8(kInf), I4(30)}));
    EXPECT_FALSE(CallBool(17, {I4(0), R8(0), R8(kNaN), I4(20)}));
    EXPECT_FALSE(CallBool(110, {I4(0), R8(2), R8(kNaN), R8(0), I4(34)}));
    double x2 = 1, y2 = 1, z2 = 1;
    ASSERT_TRUE(CallBool(38, {I4(0), Ref(x2), Ref(y2), Ref(z2)}));
    EXPECT_EQ(x2, x);
    EXPECT_EQ(y2, y);
    EXPECT_EQ(z2, z);

    // Ends of the int range: answered without overflow.
    EXPECT_TRUE(CallBool(110, {I4(0), R8(2), R8(1e300), R8(-1e300), I4(34)}));
    EXPECT_TRUE(CallBool(110, {I4(0), R8(2), R8(INT_MIN), R8(INT_MAX), I4(34)}));
    const struct {
        int left, top, right, bottom;
    } windows[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, {INT_MIN, 0, INT_MIN, 10},
        {5, 5, 5, 5},                         {0, 0, 10, 10},
    };
    for (const auto& w : windows)
        EXPECT_TRUE(CallBool(25, {I4(0), I4(w.left), I4(w.top), I4(w.right), I4(w.bottom)}));
    EXPECT_TRUE(CallBool(26, {I4(0), I4(INT_MIN), I4(INT_MIN), I4(INT_MAX), I4(INT_MAX)}));
    EXPECT_TRUE(CallBool(16, {I4(0), R8(1e300), I4(33)}));
    EXPECT_TRUE(CallBool(16, {I4(0), R8(1e300), I4(33)}));
}

} // namespace
