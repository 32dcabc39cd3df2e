// Help topics in the help book: a topic shown by its dialog's id, and a
// clear message for a topic or book that is not there.
#include <cstring>

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "common/Texts.h"
#include "harness/GuiTest.h"
#include "kernel/HelpWindow.h"
#include "kernel/KxKernelApp.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

using namespace kx;

// A help book whose contents give the dialog 2031 its topic.
void WriteBook(const std::filesystem::path& file)
{
    wxFFileOutputStream out(file.string());
    wxZipOutputStream zip(out);
    auto add = [&](const char* name, const char* text) {
        zip.PutNextEntry(name);
        zip.Write(text, std::strlen(text));
    };
    add("kx.hhp", "[OPTIONS]\nContents file=kx.hhc\nDefault topic=index.html\nTitle=Korvantix\n");
    add("kx.hhc", "<html><body><ul>\n"
                  "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Start\">"
                  "<param name=\"Local\" value=\"index.html\"></object>\n"
                  "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Cutter settings\">"
                  "<param name=\"ID\" value=133103><param name=\"Local\" value=\"cutter.html\"></object>\n"
                  "</ul></body></html>\n");
    add("index.html", "<html><body>Start</body></html>");
    add("cutter.html", "<html><body>Cutter settings</body></html>");
    zip.Close();
}

class Help : public ::testing::Test {
protected:
    kxtest::TempDir dir;
    kxtest::ScriptedUserInterface ui;
    CKxKernelApp app{dir.path().string(), "/usr/bin/kx"};
};

TEST_F(Help, TopicOfADialogIsShown)
{
    WriteBook(dir / "kx.htb");
    wxWindow* window = app.ShowHelpTopic(nullptr, 2031);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(kxtest::WaitFor([&] { return window->IsShown(); }));
    EXPECT_TRUE(ui.shown().empty());
    window->Close(true);
}

TEST_F(Help, MissingTopicIsExplained)
{
    WriteBook(dir / "kx.htb");
    EXPECT_EQ(app.ShowHelpTopic(nullptr, 2032), nullptr);
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Help Error");
    EXPECT_EQ(shown[0].text.rfind("There is a problem with the helpfile (" + (dir / "kx.htb").string() + ")\n"
                                  "The context id does not exist.\n", 0), 0u)
        << shown[0].text;
    EXPECT_NE(shown[0].text.find("133104"), std::string::npos);
}

TEST_F(Help, BookThatIsNoBookIsExplained)
{
    kxtest::WriteFileBytes(dir / "kx.htb", "not a zip archive");
    EXPECT_EQ(app.ShowHelpTopic(nullptr, 2031), nullptr);
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("The file is not a valid help file."), std::string::npos) << shown[0].text;
}

// Where the help window goes beside the dialog it explains, on a screen
// 1600 pixels wide: the dialog's labels and Help button stand at its left.
TEST(HelpPlace, TheDialogStaysReadableBesideTheHelp)
{
    const wxRect screen(0, 0, 1600, 1000);
    const wxSize help(700, 600);
    const struct {
        const char* what;
        wxRect dialog;
        wxRect expected;
    } cases[] = {
        {"room on the right", {0, 250, 600, 400}, {600, 250, 700, 600}},
        {"room on the left only", {1000, 100, 600, 400}, {300, 100, 700, 600}},
        {"centred, too wide for the whole help on either side: narrowed on the right",
         {400, 100, 800, 500}, {1200, 100, 400, 600}},
        {"more room on the left, narrowed there", {500, 100, 800, 500}, {0, 100, 500, 600}},
        {"low on the screen: the help stays on it", {0, 800, 600, 150}, {600, 400, 700, 600}},
        {"no room on either side: over the right part", {100, 100, 1400, 500}, {900, 100, 700, 600}},
        {"no room, the dialog far right: over its right half only", {299, 100, 1290, 500}, {944, 100, 656, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxRect placed = RectBeside(c.dialog, help, screen);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(screen.Contains(placed));
        // Where the screen has room, nothing of the dialog is covered; else
        // never its left part, with the labels and the Help button.
        if (std::max(c.dialog.GetLeft(), screen.GetRight() - c.dialog.GetRight()) >= 300)
            EXPECT_FALSE(placed.Intersects(c.dialog));
        else
            EXPECT_GE(placed.GetLeft(), c.dialog.GetLeft() + c.dialog.width / 2);
    }
}

} // namespace
