// The HTML wizard files and their loader, in a program folder of the
// test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "wizard/html/KxHtmlWizardLoader.h"

namespace kxtest {
namespace {

using namespace kx::KxScript;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Gives each test a program folder of its own with an empty Wizard folder in it. The process id
// and the test's name make up the folder's name, so test programs running side by side do not see
// each other's files.
class WizardFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = fs::temp_directory_path() /
                  ("kxwizard" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier run that got the same process id would otherwise be counted as
        // wizards.
        fs::remove_all(program);
        fs::create_directories(program / "Wizard");
    }
    void TearDown() override
    {
        // The current folder belongs to the whole process, and one test moves it into the program
        // folder. Going back first keeps the next fixture from asking for a current folder that
        // has been deleted.
        fs::current_path(startFolder);
        fs::remove_all(program);
    }
    // Writes text to the file at relative below the program folder.
    void Write(const fs::path& relative, const std::string& text)
    {
        fs::create_directories((program / relative).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a loader reads it. Binary mode keeps the line ends just as the test wrote them.
        std::ofstream(program / relative, std::ios::binary) << text;
    }
    // pages is appended as it stands, so the caller supplies PageCount, the page lines and their
    // line ends.
    static std::string Wizard(const std::string& name, const std::string& pages)
    {
        return "[Korvantix HTML Wizard]\nName=" + name + "\n" + pages;
    }
    Strings Names(const CKxHtmlWizardLoader& loader) const
    {
        Strings names;
        for (int i = 0; i < loader.GetWizardCount(); ++i)
            names.push_back(loader.GetWizard(i)->GetName());
        return names;
    }
    // Ends in a slash and uses one before Wizard too, because the tests compare the loader's paths
    // as plain text.
    std::string Folder() const { return program.string() + "/Wizard/"; }

    fs::path program;
    // Taken while the fixture is constructed, before a test body can change the current folder.
    fs::path startFolder = fs::current_path();
};

// One small file per rule of the profile reading; listed or not, and what
// the record holds.
TEST_F(WizardFolder, FilesAreReadByTheProfileRules)
{
    // 300 characters against a limit of 255: the expected page is the first 255, and the wizard is
    // still listed.
    const std::string longPage(300, 'x');
    struct Case {
        const char* what;
        std::string text;
        bool listed;
        std::string name;
        Strings pages;
    };
    // A wizard is listed whole or not at all. With PageCount=3 and only Page0 and Page1 given,
    // Page2 is empty and the file is dropped, not shortened to two pages. The commented-out Page0
    // fails the same way: PageCount=1 finds no page. Spaces inside quotes survive the trimming, so
    // the quoted name keeps two before and one after.
    const Case cases[] = {
        {"complete", "[Korvantix HTML Wizard]\nName=Plain\nPageCount=2\nPage0=http://a\nPage1=http://b\n", true,
         "Plain", {"http://a", "http://b"}},
        {"section and keys in other case", "[KORVANTIX html wizard]\nname=Cased\npagecount=1\nPAGE0=http://a\n", true,
         "Cased", {"http://a"}},
        {"values trimmed, one pair of quotes removed",
         "[Korvantix HTML Wizard]\nName =  \"  Quoted \"  \nPageCount= 1 \nPage0 = 'http://a'\n", true, "  Quoted ",
         {"http://a"}},
        {"the first of duplicate keys wins",
         "[Korvantix HTML Wizard]\nName=First\nName=Second\nPageCount=1\nPageCount=0\nPage0=http://a\n", true, "First",
         {"http://a"}},
        {"comments are skipped", "[Korvantix HTML Wizard]\n;Name=Hidden\nName=Shown\nPageCount=1\n;Page0=http://c\n",
         false, "", {}},
        {"CR LF lines", "[Korvantix HTML Wizard]\r\nName=Windows\r\nPageCount=1\r\nPage0=http://a\r\n", true,
         "Windows", {"http://a"}},
        {"a negative page count reads 0", "[Korvantix HTML Wizard]\nName=Negative\nPageCount=-2\nPage0=http://a\n",
         false, "", {}},
        {"a page count beyond the pages", Wizard("Short", "PageCount=3\nPage0=http://a\nPage1=http://b\n"), false, "",
         {}},
        {"an empty page", Wizard("Gap", "PageCount=2\nPage0=http://a\nPage1=\n"), false, "", {}},
        {"no name", "[Korvantix HTML Wizard]\nName=\nPageCount=1\nPage0=http://a\n", false, "", {}},
        {"keys of another section do not count", "[Other]\nName=Else\nPageCount=1\nPage0=http://a\n", false, "", {}},
        {"values are cut at 255 characters", Wizard("Long", "PageCount=1\nPage0=" + longPage + "\n"), true, "Long",
         {std::string(255, 'x')}},
        {"pages beyond the count are ignored", Wizard("Extra", "PageCount=1\nPage0=http://a\nPage1=http://b\n"), true,
         "Extra", {"http://a"}},
    };
    for (const Case& c : cases) {
        // Leaves case.kxw as the sole file, so the count is 0 or 1 by this case's text alone.
        // Write creates the folder again.
        fs::remove_all(program / "Wizard");
        Write("Wizard/case.kxw", c.text);
        const CKxHtmlWizardLoader loader(program.string(), "English");
        // An assertion that ends the test, since the record at index 0 is dereferenced below.
        ASSERT_EQ(loader.GetWizardCount(), c.listed ? 1 : 0) << c.what;
        if (!c.listed)
            continue;
        const HtmlWizardInfo& info = *loader.GetWizard(0);
        EXPECT_EQ(info.GetName(), c.name) << c.what;
        EXPECT_EQ(info.pages, c.pages) << c.what;
        EXPECT_EQ(info.GetPath(), Folder() + "case.kxw") << c.what;
        // One past the last page and -1 both give an empty text, so a caller may ask for a page
        // without checking the range first.
        EXPECT_EQ(info.GetPage(info.GetPageCount()), "") << c.what;
        EXPECT_EQ(info.GetPage(-1), "") << c.what;
    }
}

// Each page entry takes another way through the path rules; the expected list below shows which
// are turned into full paths and which stay as written.
TEST_F(WizardFolder, APageFileOfTheWizardsFolderWinsOverOneInTheCurrentFolder)
{
    Write("Wizard/start.html", "<html/>");
    Write("Wizard/pages/step.html", "<html/>");
    Write("elsewhere/start.html", "<html/>");
    Write("elsewhere/only-here.html", "<html/>");
    // Page1 is written with a backslash and must come out with a slash. Page4 is already a full
    // path, and Page5 names a folder instead of a file.
    Write("Wizard/w.kxw", Wizard("Pages", "PageCount=6\nPage0=start.html\nPage1=pages\\step.html\n"
                                          "Page2=only-here.html\nPage3=http://example.org/a.html\n"
                                          "Page4=" + (program / "elsewhere/start.html").string() +
                                          "\nPage5=pages\n"));
    // Makes elsewhere/start.html reachable by its bare name too, so that start.html has two
    // candidates.
    fs::current_path(program / "elsewhere");
    const CKxHtmlWizardLoader loader(program.string(), "English");
    ASSERT_EQ(loader.GetWizardCount(), 1);
    // only-here.html exists in the current folder but stays a bare name, as only files of the
    // Wizard folder get its path in front. The folder name pages stays as it is as well.
    EXPECT_EQ(loader.GetWizard(0)->pages,
              (Strings{Folder() + "start.html", Folder() + "pages/step.html", "only-here.html",
                       "http://example.org/a.html", (program / "elsewhere/start.html").string(), "pages"}));
}

TEST_F(WizardFolder, EachLanguageHasItsOwnFolderWithoutFallback)
{
    // The folder names differ from the languages asked for only in case, which needs a file system
    // that tells case apart.
    Write("Wizard/e.kxw", Wizard("English one", "PageCount=1\nPage0=http://a\n"));
    Write("Wizard german/g.kxw", Wizard("lower german", "PageCount=1\nPage0=http://a\n"));
    Write("Wizard english/l.kxw", Wizard("lower english", "PageCount=1\nPage0=http://a\n"));
    Write("Wizard French/f.kxw", Wizard("French one", "PageCount=1\nPage0=http://a\n"));
    struct Case {
        const char* language;
        const char* folder;
        Strings names;
    };
    // Exactly "English" and the empty language use the plain Wizard folder; "english" is looked up
    // like any other language. "German" finds nothing, because the folder on disk is "Wizard
    // german", and the English wizards do not step in.
    const Case cases[] = {
        {"English", "Wizard/", {"English one"}},
        {"", "Wizard/", {"English one"}},
        {"english", "Wizard english/", {"lower english"}},
        {"French", "Wizard French/", {"French one"}},
        {"German", "Wizard German/", {}},
    };
    for (const Case& c : cases) {
        const CKxHtmlWizardLoader loader(program.string(), c.language);
        EXPECT_EQ(loader.WizardFolder(), program.string() + "/" + c.folder) << c.language;
        EXPECT_EQ(Names(loader), c.names) << c.language;
    }
}

TEST_F(WizardFolder, WizardsAreListedByFileNameWithoutRegardToCase)
{
    // Both wizards have the same name, so the order can come only from the file names, and the
    // pages tell the two apart.
    Write("Wizard/b.kxw", Wizard("Same", "PageCount=1\nPage0=http://b\n"));
    Write("Wizard/A.kxw", Wizard("Same", "PageCount=1\nPage0=http://a\n"));
    Write("Wizard/c.KXW", Wizard("Third", "PageCount=1\nPage0=http://c\n"));
    Write("Wizard/broken.kxw", Wizard("Broken", "PageCount=0\n"));
    Write("Wizard/notes.txt", Wizard("Not a wizard", "PageCount=1\nPage0=http://n\n"));
    // A folder with the wizard extension must not be taken for a wizard file.
    fs::create_directories(program / "Wizard/folder.kxw");
    const CKxHtmlWizardLoader loader(program.string(), "English");
    // A.kxw, b.kxw and c.KXW remain, the last showing that the extension matches in either case.
    // broken.kxw has no pages and notes.txt has another extension.
    ASSERT_EQ(loader.GetWizardCount(), 3);
    EXPECT_EQ(loader.GetWizard(0)->GetPage(0), "http://a");
    EXPECT_EQ(loader.GetWizard(1)->GetPage(0), "http://b");
    EXPECT_EQ(loader.GetWizard(2)->GetName(), "Third");
    EXPECT_EQ(loader.GetWizard(-1), nullptr);
    EXPECT_EQ(loader.GetWizard(3), nullptr);
    // The Welcome page's list.
    const kx::IWizardList& list = loader;
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Name(2), "Third");
}

TEST_F(WizardFolder, AddedWizardsJoinTheEndAndIncompleteOnesAreRefused)
{
    Write("Wizard/in.kxw", Wizard("In the folder", "PageCount=1\nPage0=http://a\n"));
    Write("other/out.kxw", Wizard("Outside", "PageCount=1\nPage0=http://b\n"));
    Write("other/bad.kxw", Wizard("Bad", "PageCount=2\nPage0=http://b\n"));
    CKxHtmlWizardLoader loader(program.string(), "English");
    const std::string other = program.string() + "/other/";
    // Both an incomplete file and a missing one give -1 and leave the list as it was, which the
    // count of 1 confirms.
    EXPECT_EQ(loader.AddWizard(other, "bad.kxw"), -1);
    EXPECT_EQ(loader.AddWizard(other, "missing.kxw"), -1);
    EXPECT_EQ(loader.GetWizardCount(), 1);
    // The result is the new wizard's index: one was listed, so this one gets 1.
    EXPECT_EQ(loader.AddWizard(other, "out.kxw"), 1);
    // The search ignores case: the file was added as out.kxw.
    EXPECT_EQ(loader.FindWizardByPath(other + "OUT.kxw"), 1);
    // The loader itself does not look for a listed file: that is its
    // caller's business.
    EXPECT_EQ(loader.AddWizard(Folder(), "in.kxw"), 2);
    EXPECT_EQ(Names(loader), (Strings{"In the folder", "Outside", "In the folder"}));
}

TEST_F(WizardFolder, NoFolderGivesNoWizards)
{
    fs::remove_all(program / "Wizard");
    // A missing Wizard folder, like an empty program path below, is an empty list and no error.
    EXPECT_EQ(CKxHtmlWizardLoader(program.string(), "English").GetWizardCount(), 0);
    EXPECT_EQ(CKxHtmlWizardLoader("", "English").GetWizardCount(), 0);
}

} // namespace
} // namespace kxtest
