// The printed project report on a printer of fixed metrics, read back as
// (page, tab, line, text) from what it draws.
#include "drawing/ProjectReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CubeProject.h"
#include "GLRecorder.h"
#include "common/PrintInfo.h"
#include "drawing/PrintLayout.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Preferences.h"
#include "support/TempDir.h"

namespace {

// 100 pixels per inch, letter paper, no unprintable edge: with the report's
// 1 inch margins and 0.26 inch bands, text starts at (100, 126), tabs are
// 33, 66, 300, 400 and 500 pixels in and lines 13 pixels apart.
kx::PrintInfo Letter100()
{
    kx::PrintInfo info;
    info.resolutionX = info.resolutionY = 100;
    info.paperWidth = 850;
    info.paperHeight = 1100;
    return info;
}

// Writes every call as a line of the golden file: body lines as
// "p<page> t<tab> l<line on the page> <text>", the bands by name.
class ReportRecorder : public kx::PrintSurface {
public:
    std::vector<std::string> lines;
    int page = 1;

    bool TextOut(int x, int y, std::string_view text) override
    {
        if (y < kTop) {
            lines.push_back("p" + std::to_string(page) + " header " + std::string(text));
            return true;
        }
        static const int kTabs[] = {0, 33, 66, 300, 400, 500};
        int tab = -1;
        for (int i = 0; i < 6; ++i)
            if (x - kLeft == kTabs[i])
                tab = i;
        const int offset = y - kTop;
        lines.push_back("p" + std::to_string(page) + " t" + std::to_string(tab) + " l" +
                        (offset % 13 == 0 ? std::to_string(offset / 13) : "?" + std::to_string(offset)) + " " +
                        std::string(text));
        return true;
    }
    void TextAtBottom(int, int, int, int, std::string_view text) override
    {
        lines.push_back("p" + std::to_string(page) + " footer " + std::string(text));
    }
    void Line(int, int, int, int) override {}
    void Picture(int, int, int, int, const kx::DecodedPicture&) override {}
    const kx::PrintFont* SelectFont(const kx::PrintFont* font) override
    {
        std::swap(font, font_);
        return font;
    }
    void EndPage() override {}
    void StartPage() override { ++page; }

    std::string Text() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
    bool Has(const std::string& needle) const { return Text().find(needle) != std::string::npos; }

private:
    static constexpr int kLeft = 100, kTop = 126;
    const kx::PrintFont* font_ = nullptr;
};

class ProjectReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        rotary.SetPostProcessor(&p.post);
        rotary.SetName("Lathe");
        rotary.SetRotationAxis(true, 0);
        fifth.SetPostProcessor(&p.post);
        fifth.SetName("Tilting");
        fifth.Set5thAxis(true, 10);
        p.machine.SetName("Mill");
        p.cutter.SetName("Ball 6");
        p.Cube(10);
    }

    // The sample: a 3-axis part with a 3D and a chained bitmap operation
    // with a pre-step, and a part on the rotation axis with a 2D operation.
    void Sample()
    {
        kx::Part& block = *p.part();
        block.SetName("Block");
        kx::Operation& rough = *block.AddOperation3D(&p.cutter);
        rough.SetName("Rough");
        rough.SetStrategy(kx::Strategy_CircularX);
        kx::OperationBitmap& relief = *block.AddOperationBitmap(&p.cutter);
        relief.SetName("Relief");
        kx::OperationStep& pre = *relief.GetNCSteps()->GetPreStep();
        pre.UserDefined = "M8";
        pre.Flags = kx::OperationStep::kZMovement;
        pre.ZMovement = 5;
        ASSERT_TRUE(rough.SetChainOperation(&relief, false));

        const int index = p.project->AddPart(&rotary, &p.cutter);
        kx::Part& shaft = *p.project->GetPart(index);
        shaft.SetName("Shaft");
        shaft.SetAxesUsed(true, false);
        shaft.AddOperation2D(&p.cutter)->SetName("Engrave");
    }

    std::string Print(kx::PrintInfo info = Letter100())
    {
        recorder = ReportRecorder();
        kx::PrintLayout layout(recorder, info);
        kx::SetUpReportLayout(layout, "Monday, June 01, 2026");
        kx::PrintProjectReport(layout, recorder, *p.project, preferences.prefs);
        return recorder.Text();
    }

    void CompareWithGolden(const std::string& text, const std::string& name)
    {
        const auto golden = kxtest::DataFile("report/" + name);
        if (std::getenv("KX_UPDATE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << text;
        std::ifstream in(golden, std::ios::binary);
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(text, expected.str()) << "golden file " << golden;
    }

    // The parts leave the machines they use, so the project goes first.
    void TearDown() override { p.project.reset(); }

    kxtest::TestPreferences preferences;
    kxtest::DrawingProject p;
    kx::MillingMachine rotary, fifth;
    ReportRecorder recorder;
};

// Our choices where the report's rows are open: a custom Y translation has
// its own label "Custom Y translation"; the resulting X translation of a
// 5th-axis part is a length in the display unit like every other; the
// distances of strategies other than plain parallel are the whole number of
// grid cells the calculation machines, times the precision.
TEST_F(ProjectReport, SampleProjectInMillimetresAndInches)
{
    Sample();
    const std::string mm = Print();
    CompareWithGolden(mm, "sample-mm.txt");
    preferences.prefs.SetUnit(true);
    const std::string inch = Print();
    CompareWithGolden(inch, "sample-inch.txt");
    // Lengths turn into inches with four decimals; scale and angles stay.
    EXPECT_NE(mm.find("t3 l2 mm"), std::string::npos);
    EXPECT_NE(inch.find("t3 l2 inch"), std::string::npos);
    EXPECT_NE(mm.find("t5 l15 10.00"), std::string::npos) << "segment maximum Z of the 10 mm cube";
    // The part's first operation roughs in layers whatever its flag says, as
    // its sheet shows; the second follows its flag.
    EXPECT_NE(mm.find("p1 t2 l31 Use roughing layers\np1 t3 l31 yes\np1 t2 l32 Layer height"), std::string::npos);
    EXPECT_NE(mm.find("p1 t2 l63 Use roughing layers\np1 t3 l63 no"), std::string::npos);
    EXPECT_NE(inch.find("t5 l15 0.3937"), std::string::npos);
    // Feeds too: no millimetre among the inches.
    EXPECT_EQ(inch.find("mm/"), std::string::npos);
    EXPECT_NE(inch.find("inch/sec"), std::string::npos);
    EXPECT_NE(inch.find(" 1.00000"), std::string::npos);
    // Long enough for a second page, each numbered in its footer.
    EXPECT_NE(mm.find("p1 footer page 1"), std::string::npos);
    EXPECT_NE(mm.find("p2 header Korvantix Project Data;  printed by Korvantix 5.0 on Monday, June 01, 2026"),
              std::string::npos);
    EXPECT_NE(mm.find("p2 t"), std::string::npos);
}

// The header's date reads as English writes it, whatever the hour.
TEST(ReportHeader, DateReadsAsWritten)
{
    for (int hour : {0, 12, 23}) {
        std::tm local{};
        local.tm_year = 2026 - 1900;
        local.tm_mon = 5;
        local.tm_mday = 1;
        local.tm_hour = hour;
        local.tm_isdst = -1;
        EXPECT_EQ(kx::ReportDate(std::mktime(&local)), "Monday, June 01, 2026") << hour;
    }
}

TEST_F(ProjectReport, FifthAxisPartTranslationAndTilt)
{
    p.part()->SetMachine(&fifth);
    p.part()->SetAxesUsed(false, true);
    p.part()->AddOperation3D(&p.cutter);
    Print();
    for (const char* row : {"t1 l", "Distance to part segment", "Resulting X translation", "Tilt angle",
                            "Uses 5th-axis", "Center around rotation-axis"})
        EXPECT_TRUE(recorder.Has(row)) << row;
    for (const char* row : {"Translation X method", "Translation Y method", "Translation Z method", "Inverse milling"})
        EXPECT_FALSE(recorder.Has(row)) << row;
}

TEST_F(ProjectReport, StrategyRowsFollowTheStrategy)
{
    struct Case {
        int strategy;
        bool steps, waterline, corners, centre;
    } cases[] = {
        {kx::Strategy_ParallelX, true, false, false, false},
        {kx::Strategy_Contour, false, false, false, false},
        {kx::Strategy_WaterlineDown, true, true, false, false},
        {kx::Strategy_SpiralIn, true, false, true, false},
        {kx::Strategy_RadialX, true, false, true, true},
    };
    while (p.part()->GetNumberOfOperations() > 0)
        ASSERT_TRUE(p.part()->DeleteOperation(0, true));
    kx::Operation& op = *p.part()->AddOperation3D(&p.cutter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strategy);
        op.SetStrategy(c.strategy);
        Print();
        EXPECT_TRUE(recorder.Has("Distance between toolpaths"));
        EXPECT_EQ(recorder.Has("Size of steps along toolpath"), c.steps);
        EXPECT_EQ(recorder.Has("Waterline distance (Z)"), c.waterline);
        EXPECT_EQ(recorder.Has("Round strategy - Machine corners"), c.corners);
        EXPECT_EQ(recorder.Has("Round strategy - Centre"), c.centre);
    }
}

TEST_F(ProjectReport, NoPartsPrintsTheProjectRowsAndTheFooterOnPageOne)
{
    while (p.project->GetPartCount() > 0)
        ASSERT_TRUE(p.project->RemovePart(0));
    const std::string text = Print();
    EXPECT_EQ(text, "p1 header Korvantix Project Data;  printed by Korvantix 5.0 on Monday, June 01, 2026\n"
                    "p1 t0 l0 Project:  \n"
                    "p1 t0 l2 Unit\n"
                    "p1 t3 l2 mm\n"
                    "p1 t0 l3 Flip normals\n"
                    "p1 t3 l3 no\n"
                    "p1 t0 l4 Skip backfaces with calculations\n"
                    "p1 t3 l4 no\n"
                    "p1 footer page 1\n");
}

} // namespace
