// The printed view picture and the report through the project object, on
// a printer of fixed metrics: the picture rendered offscreen, pixel by
// pixel, and what the printout draws on its page.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../drawing/gl/PixelColors.h"
#include "../DirectProjectFixture.h"
#include "common/PrintInfo.h"
#include "drawing/PrintLayout.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectPrinting.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "support/ScriptedUserInterface.h"

namespace {

using kxtest::ExpectColor;
using kxtest::ExpectLitColor;

// Keeps the texts and the picture a printout draws.
class PageRecorder : public kx::PrintSurface {
public:
    // Entries stand in the order drawn and begin with "text x,y " or "bottom ", so front() is the
    // header and back() the footer.
    std::vector<std::string> texts;
    // Left, top, width and height of the latest picture; an earlier one is overwritten, which is
    // why pictures counts them.
    std::array<int, 4> pictureAt{};
    int pictures = 0;

    bool TextOut(int x, int y, std::string_view text) override
    {
        texts.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + std::string(text));
        return true;
    }
    // The four numbers are dropped, so a test can check the words of a footer but not its place.
    void TextAtBottom(int, int, int, int, std::string_view text) override
    {
        texts.push_back("bottom " + std::string(text));
    }
    void Line(int, int, int, int) override {}
    void Picture(int x, int y, int width, int height, const kx::DecodedPicture&) override
    {
        pictureAt = {x, y, width, height};
        ++pictures;
    }
    const kx::PrintFont* SelectFont(const kx::PrintFont* font) override
    {
        // After the swap the parameter holds the font selected before. The caller gets that back
        // and can restore it; the first call returns null.
        std::swap(font, font_);
        return font;
    }
    void EndPage() override {}
    void StartPage() override {}

private:
    const kx::PrintFont* font_ = nullptr;
};

// Letter paper at dpi pixels per inch, a quarter inch unprintable.
kx::PrintInfo Letter(int dpi)
{
    kx::PrintInfo info;
    info.resolutionX = info.resolutionY = dpi;
    // Multiplied before dividing, so 8.5 inches stays in whole numbers: 300 * 17 / 2 = 2550.
    info.paperWidth = dpi * 17 / 2;
    info.paperHeight = dpi * 11;
    info.offsetX = info.offsetY = dpi / 4;
    return info;
}

// Runs the printing methods on a real project whose four views have a known size, so the expected
// picture sizes can be worked out by hand. Pixel and BlackNear read the current printout and may
// be called only between a successful BeginPrintingPicture and the end of that printout.
class ProjectPrinting : public DirectProject {
protected:
    void SetUp() override
    {
        // The base class goes first, because part() reaches the views through the project.
        DirectProject::SetUp();
        // Four views of 200 x 150 on the screen.
        for (int i = 0; i < 4; ++i)
            part().GetDrawingScene(i)->GetView().SetViewport({0, 0, 200, 150});
    }
    // Looked up anew at each call and dereferenced unchecked, so it must not be used once the
    // project has no parts.
    kx::Part& part() const { return *project->ModelProject()->GetActivePart(); }

    // Pixel x, y from the picture's top left.
    std::array<int, 3> Pixel(int x, int y) const
    {
        const kx::DecodedPicture& p = project->Printout()->picture;
        // Rows follow each other from the top without padding, three bytes to a pixel. In a
        // picture 2100 wide, pixel (1, 2) starts at byte (2 * 2100 + 1) * 3 = 12603.
        const std::uint8_t* at = &p.rgb[(std::size_t(y) * p.width + x) * 3];
        return {at[0], at[1], at[2]};
    }

    // Looks for pure black at five steps along a line through x, y. Note the order, dy before dx:
    // (0, 2) searches two pixels to the left and right, (2, 0) two up and down. Points outside the
    // picture are skipped, so edges can be asked for.
    bool BlackNear(int x, int y, int dy, int dx) const
    {
        const kx::DecodedPicture& p = project->Printout()->picture;
        for (int k = -2; k <= 2; ++k) {
            const int px = x + k * dx / 2, py = y + k * dy / 2;
            if (px >= 0 && py >= 0 && px < p.width && py < p.height && Pixel(px, py) == std::array<int, 3>{0, 0, 0})
                return true;
        }
        return false;
    }

};

TEST_F(ProjectPrinting, PictureResolutionAndLineWidthFollowThePrinter)
{
    // Layout 1 shows all four views, two by two; layout 0 shows one.
    part().SetWindowLayout(1);
    struct Case {
        int dpi;
        double scale;
        int lineWidth;
    } cases[] = {{600, 0.5, 1}, {300, 1.0, 2}, {1200, 0.25, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        kx::PrintInfo info = Letter(c.dpi);
        // The printout keeps the address of info, not a copy, so info has to outlive the printing.
        ASSERT_TRUE(project->BeginPrintingPicture(info, "today"));
        const kx::ProjectPrintout& printout = *project->Printout();
        EXPECT_EQ(printout.scale, c.scale);
        EXPECT_EQ(printout.lineWidth, c.lineWidth);
        // Four views of 400 x 300 in all fill the content's width: 7 inches
        // less nothing (1 inch left, 0.5 right margin) at the picture's
        // 300 dots per inch.
        EXPECT_EQ(printout.picture.width, static_cast<int>(7 * c.dpi * c.scale));
        // 0.75 is the shape of the views, 150 / 200; two by two keeps it. 2100 * 0.75 = 1575.
        EXPECT_EQ(printout.picture.height, static_cast<int>(7 * c.dpi * c.scale * 0.75));
        // Printed at the printer's resolution at the content's corner.
        PageRecorder page;
        ASSERT_TRUE(project->PrintPicture(page));
        // At 600 dpi this is 150 + 120 = 270.
        const int originY = c.dpi / 4 + c.dpi / 5; // top margin less the edge, plus the header
        // The 1 inch left margin less the quarter inch the printer cannot reach: 450 at 600 dpi.
        EXPECT_EQ(page.pictureAt[0], c.dpi * 3 / 4);
        EXPECT_EQ(page.pictureAt[1], originY);
        // The picture has whole pixels, and at scale 0.25 one of them covers 4 printer pixels,
        // hence the tolerance.
        EXPECT_NEAR(page.pictureAt[2], 7 * c.dpi, 4);
        EXPECT_TRUE(project->OpenGLOnEndPrinting());
        EXPECT_EQ(project->Printout(), nullptr);
    }
}

TEST_F(ProjectPrinting, HeaderAndFooterOfANeverSavedProjectWithoutGeometry)
{
    kx::PrintInfo info = Letter(300);
    ASSERT_TRUE(project->BeginPrintingPicture(info, "Monday, June 01, 2026"));
    PageRecorder page;
    ASSERT_TRUE(project->PrintPicture(page));
    ASSERT_EQ(page.texts.size(), 2u);
    // At 300 dpi, 225 is the left margin less the unprintable edge, 300 * 3 / 4, and 75 the top
    // one, 300 / 4.
    EXPECT_EQ(page.texts[0], "text 225,75 Korvantix Image;  printed by Korvantix 5.0 on Monday, June 01, 2026");
    // With no file and no geometry to name, just the line break of the footer is left.
    EXPECT_EQ(page.texts[1], "bottom \n");
    EXPECT_EQ(page.pictures, 1);
}

TEST_F(ProjectPrinting, PrintAndEndWithoutBeginAnswerFalse)
{
    PageRecorder page;
    EXPECT_FALSE(project->PrintPicture(page));
    EXPECT_FALSE(project->PrintReport(page));
    EXPECT_FALSE(project->OpenGLOnEndPrinting());
    EXPECT_FALSE(project->OpenGLOnPrint(0));
    EXPECT_FALSE(project->OnPrintData(0));
    // The refused calls draw nothing at all, not even a header.
    EXPECT_TRUE(page.texts.empty());
}

TEST_F(ProjectPrinting, ALayoutOfNoSizeHasNoPicture)
{
    // Replaces the sizes given in SetUp; with no width or height there is no shape to scale to the
    // page.
    for (int i = 0; i < 4; ++i)
        part().GetDrawingScene(i)->GetView().SetViewport({0, 0, 0, 0});
    kx::PrintInfo info = Letter(300);
    EXPECT_FALSE(project->BeginPrintingPicture(info, "today"));
    // A failed begin leaves no printout behind that would have to be ended.
    EXPECT_EQ(project->Printout(), nullptr);
}

TEST_F(ProjectPrinting, AProjectWithoutPartsHasNoPictureButAReport)
{
    // Index 0 each time, since the remaining parts move up. The ASSERT also keeps a refused
    // removal from looping without end.
    while (project->ModelProject()->GetPartCount() > 0)
        ASSERT_TRUE(project->ModelProject()->RemovePart(0));
    kx::PrintInfo info = Letter(300);
    EXPECT_FALSE(project->BeginPrintingPicture(info, "today"));
    ASSERT_TRUE(project->BeginPrintingReport(info, "today"));
    // The begin call writes the page count into the caller's info.
    EXPECT_EQ(info.pageCount, 1);
    PageRecorder page;
    EXPECT_TRUE(project->PrintReport(page));
    EXPECT_EQ(page.texts.back(), "bottom page 1");
}

TEST_F(ProjectPrinting, ASecondBeginEndsTheFirstPrintout)
{
    kx::PrintInfo first = Letter(300), second = Letter(600);
    ASSERT_TRUE(project->BeginPrintingReport(first, "today"));
    ASSERT_TRUE(project->BeginPrintingPicture(second, "today"));
    // Comparing addresses shows that the second begin replaced the printout and did not just
    // refresh it.
    EXPECT_EQ(project->Printout()->info, &second);
    PageRecorder page;
    // The current printout is a picture now, so the report has nothing to print from.
    EXPECT_FALSE(project->PrintReport(page));
    EXPECT_TRUE(project->PrintPicture(page));
}

TEST_F(ProjectPrinting, ReportPagesAreCountedAtBeginAndPrintedOneByOne)
{
    // Enough parts for more than one page.
    for (int i = 0; i < 3; ++i)
        project->AddPart();
    kx::PrintInfo info = Letter(300);
    ASSERT_TRUE(project->BeginPrintingReport(info, "today"));
    ASSERT_GE(info.pageCount, 2);
    for (int pageNumber = 1; pageNumber <= info.pageCount; ++pageNumber) {
        SCOPED_TRACE(pageNumber);
        // The caller chooses the page here; the printout sees the change because it points to this
        // info.
        info.currentPage = pageNumber;
        PageRecorder page;
        ASSERT_TRUE(project->PrintReport(page));
        // Header, footer and at least one line of data between them, so no page comes out empty.
        ASSERT_GE(page.texts.size(), 3u);
        // Searched for and not compared whole, because the entry begins with its position.
        EXPECT_NE(page.texts.front().find("Korvantix Project Data;  printed by Korvantix 5.0 on today"),
                  std::string::npos);
        EXPECT_EQ(page.texts.back(), "bottom page " + std::to_string(pageNumber));
    }
    EXPECT_TRUE(project->OnEndPrintingData());
    EXPECT_EQ(project->Printout(), nullptr);
}

TEST_F(ProjectPrinting, OneViewLayoutDrawsViewZeroOnly)
{
    // The single 200 x 150 view is enlarged 10.5 times, to 2100 x 1575.
    part().SetWindowLayout(0);
    kx::PrintInfo info = Letter(300);
    ASSERT_TRUE(project->BeginPrintingPicture(info, "today"));
    const kx::DecodedPicture& p = project->Printout()->picture;
    // One view of 200 x 150: a frame round the whole picture, white inside.
    EXPECT_EQ(p.width, 2100);
    EXPECT_EQ(p.height, 1575);
    // Two opposite corners and the middles of the top and left edges.
    for (auto [x, y] : {std::pair{0, 0}, {p.width - 1, p.height - 1}, {p.width / 2, 0}, {0, p.height / 2}})
        EXPECT_EQ(Pixel(x, y), (std::array<int, 3>{0, 0, 0})) << x << "," << y;
    // No geometry is loaded, so even the centre, where a cube would be, has to be exactly white.
    ExpectColor(Pixel(p.width / 2, p.height / 2), 0xFFFFFF, 0);
    ExpectColor(Pixel(p.width / 2, p.height / 4), 0xFFFFFF, 0);
}

TEST_F(ProjectPrinting, CubeInEveryViewOnWhiteWithFramesAndOrientators)
{
    LoadCube();
    part().SetWindowLayout(1);
    kx::PrintInfo info = Letter(300);
    ASSERT_TRUE(project->BeginPrintingPicture(info, "today"));
    const kx::DecodedPicture& p = project->Printout()->picture;
    ASSERT_EQ(p.width, 2100);
    // 1575 is odd, so h is 787 and the real split may lie a pixel off; the frames are therefore
    // searched for with BlackNear.
    const int w = p.width / 2, h = p.height / 2;
    const kx::Preferences& prefs = *kx::ThePreferences();
    // r = 2100 / 400: the orientator is 420 picture pixels, its centre 210 in.
    const int o = static_cast<int>(2100.0 / 400 * 80) / 2;
    for (int view = 0; view < 4; ++view) {
        SCOPED_TRACE(view);
        // Views 0 and 1 are the upper row, 2 and 3 the lower: view 3 starts at (1050, 787).
        const int left = (view % 2) * w, top = (view / 2) * h;
        ExpectLitColor(Pixel(left + w / 2, top + h / 2), prefs.GetColorGeometryRendered());
        // Near the upper right corner, clear of the frame, the cube and the orientator.
        ExpectColor(Pixel(left + w - 40, top + 40), 0xFFFFFF, 0);
        // Black frames at the view's edges (within the rounding of the split).
        EXPECT_TRUE(BlackNear(left, top + h / 2, 0, 2));
        // In the lower views the search runs past the last row, 1573 + 2 = 1575, and that point is
        // skipped.
        EXPECT_TRUE(BlackNear(left + w / 2, top + h - 1, 2, 0));
        // The orientator's green cube in the lower left.
        int green = 0;
        // Every fourth pixel both ways of a 420 x 420 square makes 105 * 105 = 11025 samples, of
        // which more than 200 have to be green.
        for (int y = top + h - 2 * o; y < top + h; y += 4)
            for (int x = left; x < left + 2 * o; x += 4) {
                const auto px = Pixel(x, y);
                // Adds one where green leads both red and blue by more than 40, so white, grey and
                // black do not count while shaded greens do.
                green += px[1] > px[0] + 40 && px[1] > px[2] + 40;
            }
        EXPECT_GT(green, 200);
    }
}

} // namespace
