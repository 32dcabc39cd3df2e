#include <gtest/gtest.h>

#include <wx/accel.h>

#include "app/MenuKeys.h"

namespace {

using kx::app::ToolkitMenuText;

// Each text is checked by what the toolkit reads from it, not by its
// spelling alone: the keys that work are the ones the menu shows.
TEST(MenuKeys, TheProgramsOwnSpellingsBecomeKeysTheToolkitReads)
{
    const struct {
        const char* text;
        const char* expected;
        int flags;
        int key;
    } cases[] = {
        {"Start &Wizard\tCrtl+W", "Start &Wizard\tCtrl+W", wxACCEL_CTRL, 'W'},
        {"Zoom &In\tCtrl +", "Zoom &In\tCtrl++", wxACCEL_CTRL, '+'},
        {"Zoom &Out\tCtrl -", "Zoom &Out\tCtrl+-", wxACCEL_CTRL, '-'},
        {"&New\tCtrl+N", "&New\tCtrl+N", wxACCEL_CTRL, 'N'},
        {"&Print Image...\tCtrl+P", "&Print Image...\tCtrl+P", wxACCEL_CTRL, 'P'},
        {"X\tctrl+shift+z", "X\tCtrl+Shift+Z", wxACCEL_CTRL | wxACCEL_SHIFT, 'Z'},
        {"X\tAlt - F4", "X\tAlt+F4", wxACCEL_ALT, WXK_F4},
        {"X\tCtrl++", "X\tCtrl++", wxACCEL_CTRL, '+'},
    };
    for (const auto& c : cases) {
        const std::string text = ToolkitMenuText(c.text);
        EXPECT_EQ(text, c.expected) << c.text;
        wxAcceleratorEntry entry;
        ASSERT_TRUE(entry.FromString(wxString::FromUTF8(text))) << c.text;
        EXPECT_EQ(entry.GetFlags(), c.flags) << c.text;
        EXPECT_EQ(entry.GetKeyCode(), c.key) << c.text;
    }
}

TEST(MenuKeys, TextsWithoutReadableKeysKeepOnlyTheirLabel)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"E&xit", "E&xit"},
        {"Zoom &All (100%)", "Zoom &All (100%)"},
        // A key the program cannot name would bind a key nobody sees.
        {"X\tStrg+W", "X"},
        {"X\tCtrl+Bogus", "X"},
        {"X\t", "X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolkitMenuText(c.text), c.expected) << c.text;
}

} // namespace
