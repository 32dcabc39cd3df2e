// The General and Start/End rules of the postprocessor editor, without a
// window.
#include <gtest/gtest.h>

#include "dialogs/tools/PostProcessorPageRules.h"
#include "model/PostProcessor.h"

namespace {

using namespace kx;

// The first failing check decides: with both names empty the answer is 414 for the name, not 415
// for the file. A colon or backslash in the file name gives 416, while "?", "|", "*" and a leading
// "$" give 410. A "$" further on and a dot are accepted, which 0 stands for.
TEST(PostProcessorPageRules, NameChecksInOrder)
{
    const struct {
        const char* name;
        const char* file;
        unsigned message;
    } cases[] = {
        {"", "", 414},        {"P", "", 415},      {"P", "a:b", 416},   {"P", "a\\b", 416}, {"P", "a?b", 410},
        {"P", "$a", 410},     {"P", "a|b", 410},   {"P", "a*b", 410},   {"P", "a.b", 0},    {"P", "a$", 0},
        {"P", "generic", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPostProcessorName(c.name, c.file), c.message) << c.name << " / " << c.file;
}

// There are two radios but more possible characters. A stored ';' selects the comma radio, so a
// trip through the page turns it into ','.
TEST(PostProcessorPageRules, DecimalCharacterRadios)
{
    EXPECT_EQ(DecimalRadioOf('.'), 0);
    EXPECT_EQ(DecimalRadioOf(','), 1);
    EXPECT_EQ(DecimalRadioOf(';'), 1);
    EXPECT_EQ(DecimalCharacterOf(DecimalRadioOf(';')), ',');
    EXPECT_EQ(DecimalCharacterOf(0), '.');
}

// A line end closes a line and does not open another: "G21" and "G21\n" are both one line, an
// empty text is none, and "\n\n" is two empty lines. A '\r' before the '\n' is not part of the
// line.
TEST(PostProcessorPageRules, LinesOfAnEditsText)
{
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"G21", {"G21"}},
        {"G21\n", {"G21"}},
        {"G21\r\nG90\r\n", {"G21", "G90"}},
        {"G21\nG90", {"G21", "G90"}},
        {"\n\n", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLinesOf(c.text), c.lines) << c.text;
}

TEST(PostProcessorPageRules, ApplyChangesOnlyTheLinesThatDiffer)
{
    PostProcessor post;
    ASSERT_TRUE(ApplyCommandLines(post, CommandList::Start, CommandLinesOf("G21\nG90\nG17\n")));
    EXPECT_EQ(CommandTextOf(post, CommandList::Start), "G21\nG90\nG17\n");
    // Cleared so that the next IsModified() speaks for the following call alone.
    post.ClearModified();
    ASSERT_TRUE(ApplyCommandLines(post, CommandList::Start, CommandLinesOf(CommandTextOf(post, CommandList::Start))));
    EXPECT_FALSE(post.IsModified()) << "an unchanged text";
    // Three lines again, with only the second different. The missing final line end makes no
    // difference, since CommandTextOf ends each line with '\n'.
    ASSERT_TRUE(ApplyCommandLines(post, CommandList::Start, CommandLinesOf("G21\nG91\nG17")));
    EXPECT_TRUE(post.IsModified());
    EXPECT_EQ(CommandTextOf(post, CommandList::Start), "G21\nG91\nG17\n");

    // Another count refills the list; the end list is its own.
    ASSERT_TRUE(ApplyCommandLines(post, CommandList::End, CommandLinesOf("M30")));
    EXPECT_EQ(CommandTextOf(post, CommandList::End), "M30\n");
    EXPECT_EQ(post.GetNumberOfStartCommands(), 3);

    // A line the file cannot keep refuses the whole text.
    EXPECT_FALSE(ApplyCommandLines(post, CommandList::End, {"M5", std::string("M\0", 2)}));
    EXPECT_EQ(CommandTextOf(post, CommandList::End), "M30\n");
}

} // namespace
