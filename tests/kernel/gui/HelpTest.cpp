// Help topics in the help book: a topic shown by its dialog's id, and a
// clear message for a topic or book that is not there.
#include <cstring>

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "common/Texts.h"
#include "harness/GuiTest.h"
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

} // namespace
