// The nesting of HTML texts as a reader that pairs tags sees it: what a help
// page or contents file is measured by before it is shown.
#include <gtest/gtest.h>

#include <string>

#include "common/HtmlNesting.h"

namespace {

std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(HtmlNesting, CountsTheElementsThatAreClosed)
{
    const struct {
        const char* what;
        std::string html;
        std::size_t depth;
    } cases[] = {
        {"plain text", "no tags at all", 0},
        {"a page", "<html><body><p>text</p></body></html>", 3},
        {"list items without their closing tags", "<ul><li>a<li>b<li>c</ul>", 1},
        {"contents lists", "<ul><li><object><param name=\"Name\" value=\"a\"></object><ul><li>b</ul></ul>", 2},
        {"tables in tables", "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>", 6},
        {"capitals", "<TABLE><tr><TD>x</td></TR></table>", 3},
        {"a closing tag closes what was left open inside", "<div><p>a<span>b</div><div>c</div>", 1},
        {"a closing tag nothing opened", "</div></table><b>x</b>", 1},
        {"tags in comments", "<!-- <div><div><div> --><b>x</b>", 1},
        {"a declaration", "<!DOCTYPE html><html></html>", 1},
        {"a '>' in a quoted value", "<a title=\"<b>\">x</a>", 1},
        {"self-closed tags", "<div><br/><img src=\"a.png\"/></div>", 1},
        {"a '<' of the text", "<p>1 < 2 and 3 <4</p>", 1},
        {"a tag cut off at the end", "<div>x</div><table", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kx::HtmlNestingDepth(c.html), c.depth);
    }
}

// Texts nested far beyond what a reader that recurses survives are
// measured, and so are long runs of elements left open.
TEST(HtmlNesting, MeasuresTextsNestedHundredsOfThousandsDeep)
{
    EXPECT_EQ(kx::HtmlNestingDepth(Repeat("<ul><li>", 200000) + Repeat("</ul>", 200000)), 200000u);
    EXPECT_EQ(kx::HtmlNestingDepth(Repeat("<table><tr><td>", 100000) + "x" +
                                   Repeat("</td></tr></table>", 100000)),
              300000u);
    EXPECT_EQ(kx::HtmlNestingDepth("<ul>" + Repeat("<li>item", 500000) + "</ul>"), 1u);
    EXPECT_EQ(kx::HtmlNestingDepth(Repeat("<div>", 300000)), 0u);
}

} // namespace
