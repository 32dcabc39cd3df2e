// The printed page's geometry on a printer of fixed metrics, drawn into a
// recorder: margins, bands, tab stops, fitted pictures and page breaks.
#include "drawing/PrintLayout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/PrintInfo.h"

namespace kx {
namespace {

// Keeps what the layout draws, one line of text per call.
class Recorder : public PrintSurface {
public:
    // Kept in drawing order. The page tests compare the whole vector, so a changed order fails
    // just as a missing call does.
    std::vector<std::string> calls;
    // Starts at 1 because the first page is drawn without a StartPage call. StartPage counts up
    // before it records, so the first break reads "end page 1", "start page 2".
    int page = 1;

    bool TextOut(int x, int y, std::string_view text) override
    {
        calls.push_back("text " + Where(x, y) + " " + std::string(text) + FontName());
        return true;
    }
    void TextAtBottom(int left, int top, int right, int bottom, std::string_view text) override
    {
        calls.push_back("bottom " + Where(left, top) + "-" + Where(right, bottom) + " " + std::string(text) +
                        FontName());
    }
    void Line(int x0, int y0, int x1, int y1) override { calls.push_back("line " + Where(x0, y0) + "-" + Where(x1, y1)); }
    void Picture(int x, int y, int width, int height, const DecodedPicture&) override
    {
        calls.push_back("picture " + Where(x, y) + " " + Where(width, height));
    }
    const PrintFont* SelectFont(const PrintFont* font) override
    {
        // The caller gets the former font back so that it can restore it after drawing a band in
        // another one.
        const PrintFont* before = font_;
        font_ = font;
        return before;
    }
    void EndPage() override { calls.push_back("end page " + std::to_string(page)); }
    void StartPage() override { calls.push_back("start page " + std::to_string(++page)); }

private:
    static std::string Where(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    // Empty while no font is selected, which is why the tab stop test expects plain "text 450,450
    // a" with no bracket.
    std::string FontName() const { return font_ ? " [" + std::to_string(font_->height) + "]" : ""; }
    // Not owned: FontName reads through it, so a selected font must still exist whenever text is
    // drawn.
    const PrintFont* font_ = nullptr;
};

// A letter sheet at 600 dpi: 8.5 x 11 inches, offsets 0.25 inch.
PrintInfo Letter600(bool landscape = false, int offset = 150)
{
    PrintInfo info;
    info.resolutionX = info.resolutionY = 600;
    // The sheet's sides are given as already turned, 11 inches (6600) wide in landscape.
    info.paperWidth = landscape ? 6600 : 5100;
    info.paperHeight = landscape ? 5100 : 6600;
    info.offsetX = info.offsetY = offset;
    info.landscape = landscape;
    return info;
}

TEST(PrintLayout, MarginsStayOutsideTheUnprintableEdgeAndTurnOnLandscape)
{
    struct Case {
        const char* name;
        PrintInfo info;
        // Left, top, right, bottom in inches, as is out. In the landscape rows only the left
        // margin differs from the others, so the turn shows as the 1 inch moving to the top.
        double in[4];
        bool rotate;
        double out[4];
    } cases[] = {
        {"no edge: any margin", Letter600(false, 0), {0.1, 0.05, 0, 0.3}, true, {0.1, 0.05, 0, 0.3}},
        {"raised to the edge", Letter600(), {0.1, 1, 0, 0.5}, true, {0.25, 1, 0.25, 0.5}},
        {"landscape turns", Letter600(true), {1, 0.5, 0.5, 0.5}, true, {0.5, 1, 0.5, 0.5}},
        {"landscape kept", Letter600(true), {1, 0.5, 0.5, 0.5}, false, {1, 0.5, 0.5, 0.5}},
        {"portrait never turns", Letter600(), {1, 0.5, 0.75, 2}, true, {1, 0.5, 0.75, 2}},
    };
    Recorder recorder;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintLayout layout(recorder, c.info);
        layout.SetMargins(c.in[0], c.in[1], c.in[2], c.in[3], c.rotate);
        EXPECT_DOUBLE_EQ(layout.MarginLeft(), c.out[0]);
        EXPECT_DOUBLE_EQ(layout.MarginTop(), c.out[1]);
        EXPECT_DOUBLE_EQ(layout.MarginRight(), c.out[2]);
        EXPECT_DOUBLE_EQ(layout.MarginBottom(), c.out[3]);
        const ViewRect page = layout.PageRect();
        // Each margin is cut to whole pixels by itself before it is subtracted. For "raised to the
        // edge" the width is 5100 - 150 - 150 = 4800.
        EXPECT_EQ(page.Width(), c.info.paperWidth - int(600 * c.out[0]) - int(600 * c.out[2]));
        EXPECT_EQ(page.Height(), c.info.paperHeight - int(600 * c.out[1]) - int(600 * c.out[3]));
        // Text coordinates count from the printable area, not the paper's edge: a 1 inch margin
        // gives 600 - 150 = 450, and a margin raised to the edge gives 0.
        EXPECT_EQ(layout.TextOriginX(), int(600 * c.out[0]) - c.info.offsetX);
    }
}

TEST(PrintLayout, BandsTakeTheirHeightOffTheContent)
{
    Recorder recorder;
    PrintLayout layout(recorder, Letter600());
    layout.SetMargins(1, 1, 1, 1, false);
    EXPECT_EQ(layout.ContentRect().Width(), layout.PageRect().Width());
    EXPECT_EQ(layout.ContentRect().Height(), layout.PageRect().Height());
    // Taken before any band exists, so the checks below measure only what the bands add.
    const int originY = layout.TextOriginY();
    layout.SetHeader("head", 0.2, false, false);
    EXPECT_EQ(layout.TextOriginY(), originY + 120);
    EXPECT_EQ(layout.ContentRect().Height(), layout.PageRect().Height() - 120);
    // The footer takes 0.5 * 600 = 300 pixels, 420 with the header's 120. It lies below the text,
    // so the origin stays where the header put it.
    layout.SetFooter("foot", 0.5, false, false);
    EXPECT_EQ(layout.TextOriginY(), originY + 120);
    EXPECT_EQ(layout.ContentRect().Height(), layout.PageRect().Height() - 420);
    // New margins keep the bands.
    layout.SetMargins(0.5, 0.5, 0.5, 0.5, false);
    EXPECT_EQ(layout.ContentRect().Height(), layout.PageRect().Height() - 420);
}

TEST(PrintLayout, TabStopsAscendAndEndAtTheContentWidth)
{
    Recorder recorder;
    PrintLayout layout(recorder, Letter600());
    layout.SetMargins(1, 1, 1, 1, false);
    // Added out of order and with 1.0 twice: the stops come back sorted and the duplicate keeps
    // its own index, so 2.0 is tab 3.
    layout.AddTabStop(3.0);
    layout.AddTabStop(1.0);
    layout.AddTabStop(2.0);
    layout.AddTabStop(1.0);
    const double expected[] = {0.0, 0.0, 1.0, 1.0, 2.0, 3.0, 6.5, 6.5};
    // Index 0 and anything below is the left edge; past the last stop the answer is the content
    // width, 8.5 - 1 - 1 = 6.5. The loop starts at -1, hence the shift by one into expected.
    for (int index = -1; index <= 6; ++index)
        EXPECT_DOUBLE_EQ(layout.GetTabPosition(index), expected[index + 1]) << index;
    layout.SetLineSpacing(0.25);
    layout.PrintLine("a", 0, 0);
    layout.PrintLine("b", 3, 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"text 450,450 a", "text 1650,600 b"}));
}

TEST(PrintLayout, FitRectKeepsThePicturesShape)
{
    Recorder recorder;
    PrintLayout layout(recorder, Letter600(false, 0)); // content 5100 x 6600
    struct Case {
        ViewRect in;
        double fraction;
        int width, height;
    } cases[] = {
        {{0, 0, 200, 100}, 1.0, 5100, 2550},  // wider than the content: its width
        {{0, 0, 100, 200}, 1.0, 3300, 6600},  // taller: its height
        {{10, 10, 210, 110}, 0.5, 2550, 1275},
        {{0, 0, 100, 200}, 3.0, 3300, 6600},  // at most the whole content
    };
    for (Case& c : cases) {
        // Rewrites the rectangle in place and moves it to the origin. The 200 x 100 picture at
        // fraction 0.5 gets half the content width, 2550, and keeps its 2:1 shape with 1275.
        layout.FitRect(c.in, c.fraction);
        EXPECT_EQ(c.in.left, 0);
        EXPECT_EQ(c.in.top, 0);
        EXPECT_EQ(c.in.right, c.width);
        EXPECT_EQ(c.in.bottom, c.height);
    }
}

// Five lines on pages that hold two, with a header and a numbered footer,
// printed onto surface.
int PrintFiveLines(PrintSurface& surface)
{
    PrintInfo info = Letter600(false, 0);
    info.paperHeight = 1000;
    PrintLayout layout(surface, info);
    // The layout owns the fonts. Their heights differ so that the bracket in each recorded call
    // tells which one was in use.
    layout.headerFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kSwiss, 40, true});
    layout.footerFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kSwiss, 30, false});
    layout.bodyFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kFixed, 50, false});
    layout.SetHeader("report", 0.2, true, false); // 120
    layout.SetFooter("page %d", 0.1, true, true); // 60
    layout.SetLineSpacing(0.5);                   // 300: content 820 holds two lines
    // Selected once for the whole run; body lines after a page break still show [50] because the
    // bands put the former font back.
    surface.SelectFont(layout.bodyFont.get());
    // Only the first page needs this call; later headers are drawn when PrintLine breaks the page.
    layout.DrawHeader();
    for (int line = 0; line < 5; ++line)
        layout.PrintLine("line " + std::to_string(line), 0, line);
    // A page break draws the footer of the page it closes, but no break follows the last line, so
    // page 3 needs its footer drawn here.
    layout.DrawFooter();
    return layout.PageNumber();
}

TEST(PrintLayout, TheFirstLineThatDoesNotFitStartsTheNextPage)
{
    Recorder recorder;
    EXPECT_EQ(PrintFiveLines(recorder), 3);
    const std::vector<std::string> expected = {
        "text 0,0 report [40]",
        "line 0,40-5100,40",
        "text 0,120 line 0 [50]",
        "text 0,420 line 1 [50]",
        "bottom 0,940-5100,1000 page 1 [30]",
        "line 0,940-5100,940",
        "end page 1",
        "start page 2",
        "text 0,0 report [40]",
        "line 0,40-5100,40",
        "text 0,120 line 2 [50]",
        "text 0,420 line 3 [50]",
        "bottom 0,940-5100,1000 page 2 [30]",
        "line 0,940-5100,940",
        "end page 2",
        "start page 3",
        "text 0,0 report [40]",
        "line 0,40-5100,40",
        "text 0,120 line 4 [50]",
        "bottom 0,940-5100,1000 page 3 [30]",
        "line 0,940-5100,940",
    };
    EXPECT_EQ(recorder.calls, expected);
}

TEST(PrintLayout, OnePageOfAPrintoutReachesTheDeviceAlone)
{
    // With no device nothing is drawn and the run serves only to count the pages.
    SinglePageSurface count(nullptr, 0);
    PrintFiveLines(count);
    EXPECT_EQ(count.Page(), 3);

    const std::vector<std::vector<std::string>> pages = {
        {"text 0,0 report [40]", "line 0,40-5100,40", "text 0,120 line 0 [50]", "text 0,420 line 1 [50]",
         "bottom 0,940-5100,1000 page 1 [30]", "line 0,940-5100,940"},
        {"text 0,0 report [40]", "line 0,40-5100,40", "text 0,120 line 2 [50]", "text 0,420 line 3 [50]",
         "bottom 0,940-5100,1000 page 2 [30]", "line 0,940-5100,940"},
        {"text 0,0 report [40]", "line 0,40-5100,40", "text 0,120 line 4 [50]",
         "bottom 0,940-5100,1000 page 3 [30]", "line 0,940-5100,940"},
    };
    // The whole printout runs again for each page, with a fresh recorder. The body font is
    // selected before page 1, yet lines on pages 2 and 3 must show [50], so the font has to carry
    // over the skipped pages.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        Recorder device;
        SinglePageSurface single(&device, page);
        PrintFiveLines(single);
        EXPECT_EQ(device.calls, pages[page - 1]) << "no page ends or starts: the print system makes them";
    }
}

} // namespace
} // namespace kx
