// The rules of the send-to-machine dialogs: the Browse filter by extension,
// the make that gets the "View" notice, and the notice's lines.
#include <gtest/gtest.h>

#include "dialogs/project/SendToMachine.h"

namespace kx {
namespace {

// Checks the plain text rules behind sending a program to a machine by comparing whole strings, so
// a change in wording or punctuation shows up here.
TEST(SendToMachine, TheFilterNamesBothSpellingsOnlyWhereTheyDiffer)
{
    const struct {
        const char* extension;
        // A filter is a list of name and pattern pairs, split by bars and closed by two bars. The
        // second spelling is the extension in upper case, so "nc" gets two patterns while "NC" and
        // "*" get one.
        const char* filter;
    } cases[] = {
        {"nc", "NC-Program-files (*.nc, *.NC)|*.nc;*.NC|All Files (*.*)|*.*||"},
        {"NC", "NC-Program-files (*.NC)|*.NC|All Files (*.*)|*.*||"},
        {"*", "NC-Program-files (*.*)|*.*|All Files (*.*)|*.*||"},
        {"Tap", "NC-Program-files (*.Tap, *.TAP)|*.Tap;*.TAP|All Files (*.*)|*.*||"},
        {"", "NC-Program-files (*.)|*.|All Files (*.*)|*.*||"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NCProgramFileFilter(c.extension), c.filter) << c.extension;
}

TEST(SendToMachine, OnlyAVelmarMachineGetsTheViewNotice)
{
    EXPECT_TRUE(IsVelmarMachine("Velmar 3"));
    EXPECT_TRUE(IsVelmarMachine("Velmar"));
    // The make has to open the name, in exactly this case.
    EXPECT_FALSE(IsVelmarMachine("velmar 3"));
    EXPECT_FALSE(IsVelmarMachine("My Velmar"));
    EXPECT_FALSE(IsVelmarMachine("Velma"));
    EXPECT_EQ(SendNoticeText("Ready?", false), "Ready?");
    EXPECT_EQ(SendNoticeText("Ready?", true), "Ready?\n(The green LED 'View' needs to be off!)\nand press 'Send'.");
    EXPECT_EQ(SendBrowseTitle("/dev/ttyS0"), "Send NC-Program To Machine (/dev/ttyS0)");
}

} // namespace
} // namespace kx
