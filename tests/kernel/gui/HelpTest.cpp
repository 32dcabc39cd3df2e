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

} // namespace
