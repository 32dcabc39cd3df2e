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

const std::string kContentsEntries =
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Start\">"
    "<param name=\"Local\" value=\"index.html\"></object>\n"
    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Cutter settings\">"
    "<param name=\"ID\" value=133103><param name=\"Local\" value=\"cutter.html\"></object>\n";

// A help book whose contents give the dialog 2031 its topic; the contents'
// list and the topic's page may be given.
void WriteBook(const std::filesystem::path& file, const std::string& contents = "<ul>\n" + kContentsEntries + "</ul>",
               const std::string& page = "Cutter settings")
{
    wxFFileOutputStream out(file.string());
    wxZipOutputStream zip(out);
    auto add = [&](const char* name, const std::string& text) {
        zip.PutNextEntry(name);
        zip.Write(text.data(), text.size());
    };
    add("kx.hhp", "[OPTIONS]\nContents file=kx.hhc\nDefault topic=index.html\nTitle=Korvantix\n");
    add("kx.hhc", "<html><body>" + contents + "</body></html>\n");
    add("index.html", "<html><body>Start</body></html>");
    add("cutter.html", "<html><body>" + page + "</body></html>");
    zip.Close();
}

std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Tables nested n deep around a word.
std::string Tables(std::size_t n)
{
    return Repeat("<table><tr><td>", n) + "deep" + Repeat("</td></tr></table>", n);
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

// A damaged copy of the book, nested too deeply for the help window's reader
// or far too long, gets the box a book that is no book gets; one nested as
// deeply as the reader is let go shows its page.
TEST_F(Help, DamagedBookIsExplained)
{
    const struct {
        const char* what;
        std::string contents;
        std::string page;
    } cases[] = {
        {"contents nested 200,000 lists deep", Repeat("<ul><li>", 200000) + Repeat("</ul>", 200000), "Cutter"},
        {"a page nested 100,000 tables deep", "<ul>" + kContentsEntries + "</ul>", Tables(100000)},
        {"a page one table too deep", "<ul>" + kContentsEntries + "</ul>", Tables(43)},
        {"contents of more than 4 MB",
         "<ul>" + kContentsEntries + "</ul>" + Repeat("<p>padding</p>", (std::size_t{4} << 20) / 14 + 1), "Cutter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBook(dir / "kx.htb", c.contents, c.page);
        EXPECT_EQ(app.ShowHelpTopic(nullptr, 2031), nullptr);
        const auto shown = ui.shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().caption, "Help Error");
        EXPECT_NE(shown.back().text.find("The file is not a valid help file."), std::string::npos)
            << shown.back().text;
    }
    // html, body and 42 tables of three elements each: as deep as a page may
    // be.
    WriteBook(dir / "kx.htb", "<ul>" + kContentsEntries + "</ul>", Tables(42));
    const std::size_t boxes = ui.shown().size();
    wxWindow* window = app.ShowHelpTopic(nullptr, 2031);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(kxtest::WaitFor([&] { return window->IsShown(); }));
    EXPECT_EQ(ui.shown().size(), boxes);
    window->Close(true);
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
