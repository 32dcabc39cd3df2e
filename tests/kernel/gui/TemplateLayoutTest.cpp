// Every dialog and page template of the kernel builds without a complaint
// from the toolkit, which the program would show the user in a message box
// each time the window opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GuiTest.h"

namespace {

TEST(KernelTemplates, EveryWindowBuildsWithoutALoggedError)
{
    int built = 0;
    EXPECT_EQ(kxtest::TemplateComplaints(KX_SOURCE_DIR "/resources/kernel/xrc", built), std::vector<std::string>{});
    // The sheets' pages and the dialogs.
    EXPECT_GT(built, 60);
}

} // namespace
