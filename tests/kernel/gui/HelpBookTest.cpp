// The help book the build puts beside the kernel: a topic for every help
// context the program asks for, and no page whose link, anchor or picture
// leads nowhere.
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpdata.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "dialogs/operation/BitmapSheetState.h"
#include "dialogs/operation/DlgCreateMillingTime.h"
#include "dialogs/operation/Operation2DSheetState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "dialogs/part/PartPages.h"
#include "dialogs/project/DlgAddGeometryTransformation.h"
#include "dialogs/project/DlgDefaultView.h"
#include "dialogs/project/DlgImportExport.h"
#include "dialogs/project/DlgInitialSettings.h"
#include "dialogs/project/DlgSaveGeometry.h"
#include "dialogs/project/DlgSaveGridAs.h"
#include "dialogs/project/DlgSendToMachine.h"
#include "dialogs/project/DlgSetFreeformSegment.h"
#include "dialogs/project/DlgSetSegment.h"
#include "dialogs/project/DlgViewGeometryExpanded.h"
#include "dialogs/project/DlgViewSubjects.h"
#include "dialogs/project/DlgViewViewpoint.h"
#include "dialogs/project/PreferencePages.h"
#include "dialogs/project/StrategyCentreValues.h"
#include "dialogs/project/ViewGeometrySheet.h"
#include "dialogs/script/DlgRunScript.h"
#include "dialogs/tools/DlgCutterLibrary.h"
#include "dialogs/tools/DlgCutterSettings.h"
#include "dialogs/tools/DlgMillingMachineLibrary.h"
#include "dialogs/tools/DlgMillingMachineSettings.h"
#include "dialogs/tools/DlgPostProcessorLibrary.h"
#include "dialogs/tools/PostProcessorSheet.h"
#include "harness/GuiTest.h"
#include "wizard/html/KxHtmlWizardNavigator.h"
#include "wizard/steps/WizardSequence.h"

namespace {

using namespace kx;

// Added to a dialog's template id to give its help context: 2053 becomes 131072 + 2053 = 133125.
constexpr int kResourceBase = 0x20000;

// Every help context the kernel's dialogs, sheets and wizards and the main
// program's windows ask for, with where it is asked.
std::vector<std::pair<int, std::string>> ContextIds()
{
    // The list is kept by hand. A context that is missing here is not checked by the test that
    // walks it, so a new dialog with a Help button needs its entry.
    std::vector<std::pair<int, std::string>> ids;
    // For ids that are template ids. Contexts that are already complete are put into the list
    // directly, without the base.
    auto dialog = [&](int templateId, const std::string& where) { ids.emplace_back(kResourceBase + templateId, where); };
    for (int page : {kPageGeneral, kPageStrategy, kPageRoughing, kPageSegment, kPageBorders, kPageMovement,
                     kPageAdvanced, kPageSimulation, kPageFifthAxis})
        dialog(page, "operation sheet");
    for (int index = 0; index < 5; ++index)
        dialog(Operation2DSheetState::HelpTopic(index), "2D operation sheet");
    for (int page : {kPageBitmapGeneral, kPageBitmapXY, kPageBitmapZ})
        dialog(BitmapSheetState::HelpTopic(0, page), "bitmap operation sheet");
    for (int index = 0; index < 5; ++index)
        dialog(PreferencesHelpTopic(index), "preferences");
    for (int page : {CPartGeneralPage::kTemplateId, CPartTransformPage::kTemplateId, CPartSupportPage::kTemplateId,
                     CPartSegmentPage::kTemplateId, CPartAmbientPage::kTemplateId, CPartTranslatePage::kTemplateId})
        dialog(page, "part sheet");
    // Counts on the seven pages having consecutive template ids from the first one on.
    for (int page = 0; page < 7; ++page)
        dialog(CPostProcessorSheet::kFirstTemplateId + page, "postprocessor sheet");
    dialog(kWizardPageWelcome, "wizard");
    // Runs over the wizard types by their numeric order and stops before kWizardScript, so a type
    // placed between the two bounds is covered without a change here.
    for (int type = kWizardBasic3D; type < kWizardScript; ++type)
        for (const WizardPageEntry& page : WizardPagesForType(type))
            ids.emplace_back(WizardHelpContext(type, page.templateId),
                             "wizard " + std::to_string(type) + ", page " + std::to_string(page.templateId));
    dialog(KxScript::kHtmlWizardHelpTopic, "HTML wizard");
    // The entries given as bare numbers follow no constant, so an id changed in its dialog has to
    // be changed here by hand too.
    const std::pair<int, const char*> dialogs[] = {
        {CDlgCreateMillingTime::kTemplateId, "milling time"},
        {CDlgAddGeometryTransformation::kTemplateId, "add geometry transformation"},
        {CDlgDefaultView::kTemplateId, "default view"},
        {CDlgImportExport::kTemplateId, "import/export"},
        {CDlgInitialSettings::kTemplateId, "welcome screen"},
        {CDlgSaveGeometry::kTemplateId, "save geometry"},
        {CDlgSaveGridAs::kTemplateId, "save grid"},
        {CDlgSendNCProgramFile::kTemplateId, "send NC file"},
        {CDlgSendToolpathsToMachine::kTemplateId, "send toolpaths"},
        {CDlgSetFreeformSegment::kTemplateId, "freeform segment"},
        {CDlgSetSegment::kTemplateId, "set segment"},
        {2053, "set segment of a support bridge"},
        {CDlgViewGeometryExpanded::kTemplateId, "geometry information, expanded"},
        {CViewGeometrySheet::kHelpId, "geometry information"},
        {CDlgViewSubjects::kTemplateId, "view subjects"},
        {CDlgViewViewpoint::kTemplateId, "viewpoint"},
        {StrategyCentreValues::kHelpTopic, "strategy centre"},
        {CDlgRunScript::kTemplateId, "run script"},
        {CDlgCutterLibrary::kTemplateId, "cutter library"},
        {CDlgCutterSettings::kTemplateId, "cutter"},
        {CDlgMillingMachineLibrary::kTemplateId, "machine library"},
        {CDlgMillingMachineSettings::kTemplateId, "machine"},
        {CDlgMillingMachineAdvancedSettings::kTemplateId, "advanced machine settings"},
        {CDlgPostProcessorLibrary::kTemplateId, "postprocessor library"},
        {886, "project sheet, general"},
        {887, "project sheet, chaining"},
        {2011, "choose part"},
        {2018, "choose operation"},
        {2912, "operation start/end"},
        {2926, "surface sampling refinement"},
        {842, "align"},
        {2051, "views layout"},
        {2055, "project tree"},
        {347, "NC file list"},
    };
    for (const auto& [id, where] : dialogs)
        dialog(id, where);
    // These four are complete contexts and do not all lie above kResourceBase: 0x10000 + 32901 is
    // 98437, and 32837 is used as it is.
    ids.emplace_back(133131, "panes of the main window");
    ids.emplace_back(133132, "main window");
    ids.emplace_back(0x10000 + 32901, "drawing views");
    ids.emplace_back(32837, "quick start");
    return ids;
}

// The files of the book by name.
std::map<std::string, std::string> ReadBook(const std::string& path)
{
    // A book that cannot be opened gives an empty map and no error, so callers have to check for
    // the files they need.
    std::map<std::string, std::string> files;
    wxFFileInputStream in(path);
    wxZipInputStream zip(in);
    // GetNextEntry hands over ownership of each entry, which the pointer frees as it moves on. A
    // null entry marks the end of the archive.
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        if (entry->IsDir())
            continue;
        std::string bytes;
        char buffer[4096];
        // LastRead is 0 at the end of the entry, and the last piece may be shorter than the
        // buffer: 5000 bytes come as 4096, then 904, then 0.
        while (zip.Read(buffer, sizeof buffer).LastRead() > 0)
            bytes.append(buffer, zip.LastRead());
        // Unix form gives forward slashes on every platform, as the links in the pages have them.
        files[entry->GetName(wxPATH_UNIX).utf8_string()] = bytes;
    }
    return files;
}

class HelpBook : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Locations with "#zip:" need this handler. It is registered for the whole process, so the
        // check avoids adding a second one when another test has done it already. AddHandler takes
        // ownership of the object.
        if (!wxFileSystem::HasHandlerForPath("book.htb#zip:index.html"))
            wxFileSystem::AddHandler(new wxZipFSHandler);
        // Without the handlers wxImage could not decode the formats of the book's pictures, and
        // the picture check would fail on good files.
        wxInitAllImageHandlers();
    }
    const std::string book = KX_HELP_BOOK;
};

TEST_F(HelpBook, EveryContextTheProgramAsksForHasATopic)
{
    wxHtmlHelpData data;
    ASSERT_TRUE(data.AddBook(wxString::FromUTF8(book))) << book;
    const std::map<std::string, std::string> files = ReadBook(book);
    for (const auto& [id, where] : ContextIds()) {
        const std::string page = data.FindPageById(id).utf8_string();
        // Stops at the first context without a topic, while a topic that leads to a missing page
        // is only noted and the loop goes on.
        ASSERT_FALSE(page.empty()) << "no topic for " << id << " (" << where << ")";
        // Pages lie inside the zip: "...kx.htb#zip:page.html#anchor".
        std::string file = page.substr(page.rfind(':') + 1);
        // Cuts off the anchor, since the map holds file names: "cutter.html#top" becomes
        // "cutter.html". A name without an anchor stays whole.
        file = file.substr(0, file.find('#'));
        EXPECT_TRUE(files.count(file)) << id << " (" << where << ") leads to " << page;
    }
}

TEST_F(HelpBook, EveryLinkAnchorAndPictureOfEveryPageResolves)
{
    const std::map<std::string, std::string> files = ReadBook(book);
    // Keeps the test from passing on an empty map, for which the loops below would find nothing to
    // complain about.
    ASSERT_TRUE(files.count("kx.hhp") && files.count("kx.hhc") && files.count("kx.hhk")) << book;
    // Filled from all files before any link is checked, because a link may lead to a page that
    // comes later in the map.
    std::map<std::string, std::set<std::string>> anchors;
    // Matches only this exact form, in lower case and with name as the first attribute. A link to
    // an anchor written in another way is reported as broken.
    const std::regex anchor(R"(<a name="([^"]+)\")");
    for (const auto& [name, text] : files)
        for (std::sregex_iterator it(text.begin(), text.end(), anchor), end; it != end; ++it)
            anchors[name].insert((*it)[1]);
    const std::regex link(R"((href|src|value)="([^"]+)\")");
    int pictures = 0;
    for (const auto& [name, text] : files) {
        // Links are looked for in the pages, the contents and the index. Pictures and other files
        // are skipped.
        if (!name.ends_with(".html") && !name.ends_with(".hhc") && !name.ends_with(".hhk"))
            continue;
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            const std::string kind = (*it)[1], target = (*it)[2];
            // In the contents and the index a value may be a title as well as a page: "Cutter
            // settings" is passed over, "cutter.html" or "cutter.html#top" is checked.
            if (kind == "value" && !target.ends_with(".html") && target.find(".html#") == std::string::npos)
                continue;
            // The target has to be the exact name of a file in the book. A bare "#top" leaves an
            // empty name and an outside address matches no file, so both fail below: a link within
            // a page has to name that page too.
            const std::string file = target.substr(0, target.find('#'));
            const std::string mark = target.find('#') == std::string::npos ? "" : target.substr(target.find('#') + 1);
            SCOPED_TRACE(name + " -> " + target);
            ASSERT_TRUE(files.count(file)) << "no such file in the book";
            if (!mark.empty()) {
                // For a page without anchors the lookup adds an empty set, so the count is 0 and
                // the check fails as it should.
                EXPECT_TRUE(anchors[file].count(mark)) << "no such anchor";
            }
            if (kind == "src") {
                ++pictures;
                const std::string& bytes = files.at(file);
                // The stream reads the bytes where they lie in the map and makes no copy, so they
                // have to outlive it.
                wxMemoryInputStream in(bytes.data(), bytes.size());
                wxImage image(in);
                EXPECT_TRUE(image.IsOk()) << "the picture does not decode";
            }
        }
    }
    // Puts the number of pictures decoded into the test report. It is not compared with anything,
    // so a book without pictures passes.
    RecordProperty("pictures", pictures);
}

} // namespace

namespace {

// Each job of the wizard explains its pages in its own chapter, where every
// page has a section of its own under the page's template id: help asked on
// a page never opens another job's words for it.
TEST_F(HelpBook, EveryWizardPageOpensItsOwnJobsSection)
{
    wxHtmlHelpData data;
    ASSERT_TRUE(data.AddBook(wxString::FromUTF8(book))) << book;
    // The five job types that have a chapter. A new type has to be added here by hand, as this
    // table does not follow the type numbers.
    const std::pair<int, std::string> chapters[] = {
        {kWizardBasic3D, "wizard-3d.html"},       {kWizardBasic2D, "wizard-2d.html"},
        {kWizardTwoSided, "wizard-twosided.html"}, {kWizardRotationAxis, "wizard-rotary.html"},
        {kWizardNSided, "wizard-nsided.html"},
    };
    // Shared by all the chapters, so that a section opened from two different jobs would be found
    // as well.
    std::map<std::string, std::string> pageOf; // section -> the job's page that opens it
    for (const auto& [type, chapter] : chapters) {
        for (const WizardPageEntry& page : WizardPagesForType(type)) {
            const std::string where = chapter + ", page " + std::to_string(page.templateId);
            SCOPED_TRACE(where);
            const std::string opened = data.FindPageById(WizardHelpContext(type, page.templateId)).utf8_string();
            ASSERT_FALSE(opened.empty()) << "no topic";
            const std::string section = opened.substr(opened.rfind(':') + 1);
            // Page 2100 of the 2D job, say, has to open exactly "wizard-2d.html#p2100": both the
            // job's chapter and the page's own anchor.
            EXPECT_EQ(section, chapter + "#p" + std::to_string(page.templateId));
            // The two sides of a two-sided job calculate and write on the
            // same page, which explains both.
            const auto [known, added] = pageOf.emplace(section, where);
            // When the section is already in the map, emplace leaves the old entry and returns it.
            // A page listed twice in one job has the same description and passes; a different page
            // that leads to the same section fails.
            EXPECT_TRUE(added || known->second == where) << section << " is opened by " << known->second;
        }
    }
    const std::string welcome = data.FindPageById(kResourceBase + kWizardPageWelcome).utf8_string();
    // The welcome page belongs to no single job, so it opens the general page. The whole name is
    // compared, so an anchor after it would fail.
    EXPECT_EQ(welcome.substr(welcome.rfind(':') + 1), "wizard.html");
}

} // namespace
