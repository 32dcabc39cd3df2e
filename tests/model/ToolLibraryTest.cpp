/*
 * Tests the cutter, postprocessor and machine libraries, which keep tools as small text files in
 * one folder. Most tests write such files into a temporary folder, load a library from it, change
 * something, then check the entries, the files' bytes and the messages the program showed.
 * Machines name their postprocessor by its name, so the postprocessor library is loaded before the
 * machine library and outlives it. The last group runs the same classes on the shipped drivers
 * folder and puts a short G-code program together from its settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/Texts.h"
#include "files/File_Cutter.h"
#include "files/File_MillingMachine.h"
#include "files/File_PostProcessor.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/Observers.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kx::Cutter;
using kx::Library_Cutter;
using kx::Library_MillingMachine;
using kx::Library_PostProcessor;
using kx::MillingMachine;
using kx::PostProcessor;
using kxtest::ReadFileBytes;
using kxtest::WriteFileBytes;

// Cutters() passes this name as the preferred default. The temporary folders hold no cutter of
// this name, so there GetDefault falls back to its second rule; the shipped folder does hold one.
constexpr const char* kPreferredCutter = "Ball nose, radius 3 = diameter 6 mm";

// An empty name leaves the Name line out altogether. Lines end in a bare "\n" while the library
// writes "\r\n", so a file that still equals this text has not been saved again. std::to_string
// gives six decimals: 6.0 becomes "6.000000".
std::string CutterFile(const std::string& name, int type = 0, double diameter = 6.0)
{
    std::string text = "[Korvantix Cutter]\nVersion = 5.0\n";
    if (!name.empty())
        text += "Name = " + name + "\n";
    return text + "Type = " + std::to_string(type) + "\nDiameter = " + std::to_string(diameter) + "\n";
}

// The name stands under [General] here, not directly under the header section as in cutter and
// machine files.
std::string PostProcessorFile(const std::string& name)
{
    return "[Korvantix PostProcessor]\nVersion = 5.0\n[General]\nName = " + name + "\n";
}

// The second argument is the postprocessor's name, not its file title; a machine finds its
// postprocessor by it on loading.
std::string MachineFile(const std::string& name, const std::string& postProcessor)
{
    return "[Korvantix Machine]\nVersion = 5.0\nName = " + name + "\nPostProcessor = " + postProcessor + "\n";
}

// Two temporary folders keep the preferences' files apart from the drivers, so a test can count or
// compare what lies in the drivers folder. ui_ collects the messages shown during a test, and they
// add up until its end. Members are destroyed in reverse order, so preferences_ goes first, while
// the registry scope and the folders still exist.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { preferences_ = std::make_unique<kx::Preferences>(kernel_.path().string()); }

    void Put(const std::string& name, const std::string& content) { WriteFileBytes(drivers_ / name, content); }
    // The closing slash lets a test write an expected path as Folder() plus a file name, which is
    // then compared as text with GetFilePath and with messages.
    std::string Folder() const { return drivers_.path().string() + "/"; }
    // The library comes back unloaded, so a test can still change files or preferences before it
    // calls Load. It is given the fixture's own preferences, and a later change of language there
    // takes effect at its next Load.
    std::unique_ptr<Library_Cutter> Cutters(const std::string& preferred = kPreferredCutter)
    {
        return std::make_unique<Library_Cutter>(Folder(), "nameless cutter", preferred, *preferences_);
    }
    // GetNextName(true) restarts the library's own walk and GetNextName(false) steps on; an empty
    // string marks the end. The walk's position lives in the library, so calling this moves it.
    static std::vector<std::string> Names(kx::Library_ToolBase& library)
    {
        std::vector<std::string> names;
        for (std::string name = library.GetNextName(true); !name.empty(); name = library.GetNextName(false))
            names.push_back(name);
        return names;
    }

    kxtest::ScopedRegistry registry_;
    kxtest::ScriptedUserInterface ui_;
    kxtest::TempDir kernel_;
    kxtest::TempDir drivers_;
    std::unique_ptr<kx::Preferences> preferences_;
};

// ---------------------------------------------------------------- loading

TEST_F(LibraryTest, LoadsSortedWithNumberedDuplicatesAndNamelessFilesUnderTheirTitle)
{
    // b, d and e share one name on purpose, and the names mix upper and lower case to show the
    // sort order.
    Put("a.ctr", CutterFile("beta"));
    Put("b.ctr", CutterFile("Flat 3"));
    Put("c.ctr", CutterFile("Alpha"));
    Put("d.ctr", CutterFile("Flat 3"));
    Put("e.ctr", CutterFile("Flat 3"));
    Put("f.ctr", CutterFile("gamma"));
    // With no Name line, the file title "Untitled tool" must become the cutter's name.
    Put("Untitled tool.ctr", CutterFile(""));
    Put("H.CTR", CutterFile("Upper-case extension"));
    // Not cutter files of this library.
    Put("m.mch", MachineFile("A machine", "x"));
    // The content is a valid cutter, so the extension alone keeps this file out. The same holds
    // for the German file below, which belongs to another language.
    Put("notes.txt", CutterFile("Not a cutter file"));
    Put("g.ctr.German", CutterFile("German cutter"));
    // A folder with the right extension must be passed over without a message.
    fs::create_directory(drivers_ / "folder.ctr");

    auto library = Cutters();
    // False does not mean failure: Load returns true when it had to generate a default entry, as
    // the test on an empty folder shows.
    EXPECT_FALSE(library->Load());
    EXPECT_TRUE(ui_.shown().empty());
    // The order ignores case: by bytes "Flat 3" would come before "beta", since 'F' is 70 and 'b'
    // is 98.
    EXPECT_EQ(Names(*library), (std::vector<std::string>{"Alpha", "beta", "Flat 3", "Flat 3 [#2]", "Flat 3 [#3]",
                                                         "gamma", "Untitled tool", "Upper-case extension"}));
    // The folder's name order decides which duplicate keeps the plain name.
    EXPECT_EQ(library->GetEntry(2)->GetFilePath(), Folder() + "b.ctr");
    EXPECT_EQ(library->GetEntry(3)->GetFilePath(), Folder() + "d.ctr");
    EXPECT_EQ(library->GetEntry(4)->GetFilePath(), Folder() + "e.ctr");
    EXPECT_TRUE(library->ContainsFileTitle("Untitled tool"));

    // The names given by the library are saved with the files.
    EXPECT_TRUE(library->SaveModified());
    EXPECT_NE(ReadFileBytes(drivers_ / "d.ctr").find("Name = Flat 3 [#2]\r\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(drivers_ / "Untitled tool.ctr").find("Name = Untitled tool\r\n"), std::string::npos);
    // "beta" kept the name from its file, so it is not modified and SaveModified leaves its bytes,
    // bare "\n" included.
    EXPECT_EQ(ReadFileBytes(drivers_ / "a.ctr"), CutterFile("beta"));
}

// Three kinds of bad file lie beside a good one: an old version, a text that breaks off and a
// foreign header. Each costs one message and no entry, and the good file still loads.
TEST_F(LibraryTest, UnreadableAndOutdatedFilesAreSkippedWithAMessageNamingThem)
{
    Put("good.ctr", CutterFile("Good"));
    Put("old.ctr", "[Korvantix Cutter]\nVersion = 1.0\nName = Old\n");
    Put("cut short.ctr", "[Korvantix Cutter]\nVersion = 5.0\nName = Short\nDiameter = 6.0\nCuttingLen");
    Put("other kind.ctr", PostProcessorFile("A postprocessor"));

    auto library = Cutters();
    EXPECT_FALSE(library->Load());
    EXPECT_EQ(Names(*library), std::vector<std::string>{"Good"});

    const auto shown = ui_.shown();
    // An assertion that stops the test, because the lines below index the three messages. Name
    // order puts "cut short" first, then "old", then "other kind".
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& box : shown)
        EXPECT_EQ(box.caption, "Library Error");
    // Files are visited in name order.
    EXPECT_NE(shown[0].text.find(Folder() + "cut short.ctr"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("Line 5"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[1].text, "The driver file '" + Folder() +
                                 "old.ctr' was not read.\nIt is of a version that is no longer supported");
    EXPECT_NE(shown[2].text.find(Folder() + "other kind.ctr"), std::string::npos) << shown[2].text;
}

// Generating a default and reporting it are separate steps: Load puts the entry in memory, and
// ReportGeneratedDefault shows the message and writes the file.
TEST_F(LibraryTest, EmptyFolderGetsTheDefaultEntryOfEachKindAndItsMessage)
{
    Library_PostProcessor postProcessors(Folder(), "nameless postprocessor");
    // The machine library refers to the postprocessor library and is declared after it, so it is
    // destroyed first.
    Library_MillingMachine machines(Folder(), "nameless machine", postProcessors);
    auto cutters = Cutters();

    EXPECT_TRUE(cutters->Load());
    // Postprocessors come before machines, so that the generated machine can be given their
    // default one, as checked below.
    EXPECT_TRUE(postProcessors.Load());
    EXPECT_TRUE(machines.Load());
    ASSERT_EQ(cutters->GetCount(), 1);
    ASSERT_EQ(postProcessors.GetCount(), 1);
    ASSERT_EQ(machines.GetCount(), 1);
    EXPECT_EQ(cutters->GetEntry(0)->GetFilePath(), Folder() + "nameless cutter.ctr");
    auto* machine = static_cast<MillingMachine*>(machines.GetEntry(0)->GetTool());
    EXPECT_EQ(machine->GetPostProcessor(), postProcessors.GetDefault());
    // Nothing is written before it is reported.
    EXPECT_TRUE(fs::is_empty(drivers_.path()));

    cutters->ReportGeneratedDefault();
    postProcessors.ReportGeneratedDefault();
    machines.ReportGeneratedDefault();
    const auto shown = ui_.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "No cutters available. One default cutter generated.");
    EXPECT_EQ(shown[1].text, "No postprocessors available. One default postprocessor generated.");
    EXPECT_EQ(shown[2].text, "No machines available. One default machine generated.");
    for (const auto& box : shown)
        EXPECT_EQ(box.caption, "Library Error");
    EXPECT_TRUE(fs::exists(drivers_ / "nameless cutter.ctr"));
    EXPECT_TRUE(fs::exists(drivers_ / "nameless postprocessor.ppr"));
    EXPECT_TRUE(fs::exists(drivers_ / "nameless machine.mch"));
    // Writing the file has cleared the modified flag, so a later SaveModified has no reason to
    // write the machine again.
    EXPECT_FALSE(machine->IsModified());

    // What was written loads again as the library's only entries.
    EXPECT_FALSE(postProcessors.Load());
    EXPECT_FALSE(machines.Load());
    // The entry is fetched again because Load has rebuilt the library; the pointer from before
    // belongs to the earlier load.
    machine = static_cast<MillingMachine*>(machines.GetEntry(0)->GetTool());
    EXPECT_TRUE(machine->IsPostProcessorFound());
    EXPECT_EQ(machine->GetPostProcessor(), postProcessors.FindByName("nameless postprocessor"));
}

// A cutter file in another language than English carries the language as a second extension. In
// German the library sees "Kugel.ctr.German" and not "Ball.ctr", and the file title is "Kugel"
// without either extension.
TEST_F(LibraryTest, CutterFilesFollowTheLanguageOfThePreferences)
{
    Put("Ball.ctr", CutterFile("English ball"));
    Put("Kugel.ctr.German", CutterFile("German ball"));

    preferences_->SetLanguage("German");
    auto library = Cutters();
    EXPECT_FALSE(library->Load());
    EXPECT_EQ(Names(*library), std::vector<std::string>{"German ball"});
    EXPECT_TRUE(library->ContainsFileTitle("Kugel"));
    std::string title = "Kugel";
    // The title is changed in place; a taken one gets the same " [#2]" ending as a duplicate name.
    library->MakeUniqueFileTitle(title);
    EXPECT_EQ(title, "Kugel [#2]");
    // Made with plain new because a successful Add hands the cutter to the library. When Add
    // fails, the caller still owns it.
    auto* added = new Cutter();
    added->SetName("Added");
    EXPECT_TRUE(library->Add(added, "Neu"));
    EXPECT_TRUE(fs::exists(drivers_ / "Neu.ctr.German"));

    preferences_->SetLanguage("English");
    // The same library object loads again after the change of language. Both German cutters, the
    // added one too, must be gone from its entries.
    EXPECT_FALSE(library->Load());
    EXPECT_EQ(Names(*library), std::vector<std::string>{"English ball"});
}

// ---------------------------------------------------------------- lookup

TEST_F(LibraryTest, DefaultIsThePreferredNameElseTheSmallestInByteOrder)
{
    Put("1.ctr", CutterFile("apple"));
    Put("2.ctr", CutterFile("Banana"));
    auto library = Cutters();
    library->Load();
    // The list is sorted without regard to case, but the fallback default is chosen by bytes: 'B'
    // is 66 and 'a' is 97, so "Banana" is the smaller although it is listed second.
    EXPECT_EQ(Names(*library), (std::vector<std::string>{"apple", "Banana"}));
    EXPECT_EQ(library->GetDefault()->GetName(), "Banana");

    // The new preferred name counts at the next GetDefault, without another Load.
    library->SetPreferredDefaultName("apple");
    EXPECT_EQ(library->GetDefault()->GetName(), "apple");
    // The preferred name is compared exactly.
    library->SetPreferredDefaultName("APPLE");
    EXPECT_EQ(library->GetDefault()->GetName(), "Banana");
}

TEST_F(LibraryTest, LookupByNameAndFileTitle)
{
    Put("Ball 6mm.ctr", CutterFile("Ball 6"));
    auto library = Cutters();
    library->Load();
    EXPECT_EQ(library->IndexOfName("Ball 6"), 0);
    // Names are compared with their case, although the list is sorted without it.
    EXPECT_EQ(library->IndexOfName("ball 6"), -1);
    EXPECT_EQ(library->FindByName("Ball 6"), library->GetEntry(0)->GetTool());
    EXPECT_EQ(library->GetFileTitleOfTool(library->GetEntry(0)->GetTool()), "Ball 6mm");
    // A tool the library does not hold gives no value at all, which differs from an empty title.
    Cutter stranger;
    EXPECT_FALSE(library->GetFileTitleOfTool(&stranger).has_value());
    // With one entry, index 1 is the first past the end. Bad indexes throw instead of returning
    // null.
    EXPECT_THROW(library->GetEntry(1), std::invalid_argument);
    EXPECT_THROW(library->GetEntry(-1), std::invalid_argument);

    std::string name = "Ball 6";
    // The name is taken, so the first free number, 2, is appended in place.
    library->MakeUniqueName(name);
    EXPECT_EQ(name, "Ball 6 [#2]");

    EXPECT_EQ(library->GetNextName(true), "Ball 6");
    EXPECT_EQ(library->GetNextName(false), "");
    // Past the end the walk stays at the end and does not wrap round; it starts anew with true.
    EXPECT_EQ(library->GetNextName(false), "");
    EXPECT_EQ(library->GetNextName(true), "Ball 6");
}

// One row of the table: the cutters to put in the folder, what is asked for, and the name that
// must be found. The text in what also becomes the name of the test.
struct BestCutterCase {
    const char* what;
    std::vector<std::tuple<std::string, int, double>> cutters; // name, type, diameter
    int type;
    double diameter;
    const char* expected;
};

// Takes the folders and helpers from LibraryTest and adds the table row as its parameter.
class FindBestCutterTest : public LibraryTest, public ::testing::WithParamInterface<BestCutterCase> {};

TEST_P(FindBestCutterTest, PicksTheTypeFirstThenTheNearestDiameter)
{
    // Files are numbered in table order, but the library sorts its entries by name, so a row's
    // order does not decide a tie.
    int i = 0;
    for (const auto& [name, type, diameter] : GetParam().cutters)
        Put(std::to_string(i++) + ".ctr", CutterFile(name, type, diameter));
    auto library = Cutters();
    library->Load();
    Cutter* best = library->FindBestCutter(GetParam().type, GetParam().diameter);
    // Stops here on null, because the next line reads the cutter's name.
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->GetName(), GetParam().expected);
}

// Type 3 is the ball in these rows. For a 6 mm ball, "Ball 8" is 2 mm off and "Ball 3" is 3 mm
// off, so 8 wins, and the exact "Flat 6" loses by type. "Ball 4" and "Ball 8" are both 2 mm off;
// "Ball 4" sorts first and is kept. With no ball, "V 8" at 2 mm beats "Flat 3" at 3 mm.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindBestCutterTest,
    ::testing::Values(
        BestCutterCase{"a ball of 10 mm beats a flat of 6 mm", {{"Flat 6", 0, 6.0}, {"Ball 10", 3, 10.0}}, 3, 6.0, "Ball 10"},
        BestCutterCase{"nearest ball", {{"Ball 3", 3, 3.0}, {"Ball 8", 3, 8.0}, {"Flat 6", 0, 6.0}}, 3, 6.0, "Ball 8"},
        BestCutterCase{"a tie keeps the earlier", {{"Ball 8", 3, 8.0}, {"Ball 4", 3, 4.0}}, 3, 6.0, "Ball 4"},
        BestCutterCase{"no ball: nearest of any type", {{"Flat 3", 0, 3.0}, {"V 8", 1, 8.0}}, 3, 6.0, "V 8"},
        BestCutterCase{"the default is no ball", {{"Aa flat", 0, 6.0}, {"Ball 2", 3, 2.0}}, 3, 6.0, "Ball 2"}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in these names, so "nearest ball"
        // becomes "nearest_ball". Two rows must not end up with the same name after the change.
        // The cast is needed because std::isalnum is undefined for a negative char.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// ---------------------------------------------------------------- changes

class Veto : public kx::Observer_Library_Cutter {
public:
    // Notes the cutter before it answers, so a test can check who was asked and how often,
    // whatever the answer was.
    bool CanRemoveCutter(Cutter* cutter) override
    {
        asked.push_back(cutter);
        return allow;
    }
    // Refuses unless a test sets it.
    bool allow = false;
    std::vector<Cutter*> asked;
};

// One refusing observer is enough to stop a removal, even beside one that agrees. A refusal is a
// plain false without a message, while an unknown name throws.
TEST_F(LibraryTest, RemoveAsksTheObserversAndDeletesTheFile)
{
    Put("keep.ctr", CutterFile("Keep"));
    Put("go.ctr", CutterFile("Go"));
    auto library = Cutters();
    library->Load();
    Veto agree;
    agree.allow = true;
    Veto refuse;
    library->AddObserver(&agree);
    library->AddObserver(&refuse);

    Cutter* keep = static_cast<Cutter*>(library->FindByName("Keep"));
    EXPECT_FALSE(library->Remove("Keep"));
    // Asked exactly once, about the very cutter held by the library.
    EXPECT_EQ(refuse.asked, std::vector<Cutter*>{keep});
    EXPECT_TRUE(fs::exists(drivers_ / "keep.ctr"));
    EXPECT_TRUE(library->ContainsName("Keep"));

    // The agreeing observer stays registered, so the next removal is still asked about and
    // allowed.
    library->RemoveObserver(&refuse);
    EXPECT_TRUE(library->Remove("Go"));
    EXPECT_FALSE(fs::exists(drivers_ / "go.ctr"));
    EXPECT_FALSE(library->ContainsName("Go"));
    EXPECT_THROW(library->Remove("Go"), std::invalid_argument);
    EXPECT_TRUE(ui_.shown().empty());
    // The observers are declared after the library and so destroyed before it; the library must
    // not be left holding a pointer to one of them.
    library->RemoveObserver(&agree);
}

TEST_F(LibraryTest, RemoveReportsAFileThatCannotBeDeleted)
{
    Put("stuck.ctr", CutterFile("Stuck"));
    Put("other.ctr", CutterFile("Other"));
    auto library = Cutters();
    library->Load();
    // A folder in the file's place cannot be deleted as a file, whoever runs
    // the test.
    fs::remove(drivers_ / "stuck.ctr");
    // The inner folder matters: fs::remove deletes an empty directory without complaint, but not
    // one with something in it.
    fs::create_directories(drivers_ / "stuck.ctr" / "inside");

    EXPECT_FALSE(library->Remove("Stuck"));
    // The entry must stay as long as its file cannot be deleted, so that the library and the
    // folder do not drift apart.
    EXPECT_TRUE(library->ContainsName("Stuck"));
    const auto shown = ui_.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(Folder() + "stuck.ctr"), std::string::npos) << shown[0].text;
}

// The machine library watches the postprocessor library and refuses the removal of one that its
// machines use. The inner block ends the machine library's life early, to show that the refusal
// ends with it.
TEST_F(LibraryTest, PostProcessorInUseByAMachineCannotBeRemoved)
{
    Put("used.ppr", PostProcessorFile("Used"));
    Put("spare.ppr", PostProcessorFile("Spare"));
    Put("mill.mch", MachineFile("Mill", "Used"));
    Library_PostProcessor postProcessors(Folder(), "nameless postprocessor");
    ASSERT_FALSE(postProcessors.Load());
    {
        Library_MillingMachine machines(Folder(), "nameless machine", postProcessors);
        ASSERT_FALSE(machines.Load());
        auto* mill = static_cast<MillingMachine*>(machines.FindByName("Mill"));
        EXPECT_EQ(mill->GetPostProcessor(), postProcessors.FindByName("Used"));
        EXPECT_FALSE(machines.UsesPostProcessor(mill->GetPostProcessor()));

        EXPECT_FALSE(postProcessors.Remove("Used"));
        EXPECT_TRUE(fs::exists(drivers_ / "used.ppr"));
        EXPECT_TRUE(postProcessors.Remove("Spare"));
        EXPECT_FALSE(fs::exists(drivers_ / "spare.ppr"));
    }
    // The machine library has left the postprocessor library's observers.
    EXPECT_TRUE(postProcessors.Remove("Used"));
}

// The machine file refers to its postprocessor by name, so a rename must reach that file too, or
// the machine would not find its postprocessor at the next load. A second machine on another
// postprocessor shows that unrelated files stay as they are.
TEST_F(LibraryTest, APostProcessorRenamedUnderALibraryMachineIsNamedAnewInItsFile)
{
    Put("used.ppr", PostProcessorFile("Used"));
    Put("spare.ppr", PostProcessorFile("Spare"));
    Put("mill.mch", MachineFile("Mill", "Used"));
    Put("lathe.mch", MachineFile("Lathe", "Spare"));
    {
        // The block stands for one run of the program: both libraries are gone at its end, and
        // what follows can rely on the files alone.
        Library_PostProcessor postProcessors(Folder(), "nameless postprocessor");
        ASSERT_FALSE(postProcessors.Load());
        Library_MillingMachine machines(Folder(), "nameless machine", postProcessors);
        ASSERT_FALSE(machines.Load());
        auto* used = static_cast<PostProcessor*>(postProcessors.FindByName("Used"));
        auto* spare = static_cast<PostProcessor*>(postProcessors.FindByName("Spare"));
        EXPECT_TRUE(used->HasReferences()) << "no part uses it, a library machine does";
        EXPECT_TRUE(spare->HasReferences());
        // A postprocessor outside the library, which no machine uses, has no references.
        PostProcessor loose;
        EXPECT_FALSE(loose.HasReferences());

        // The bytes are taken before the rename, for the comparison at the end of the block.
        const std::string lathe = kxtest::ReadFileBytes(drivers_ / "lathe.mch");
        used->SetName("Renamed");
        // SetName changes the object; this call is what passes the rename on and writes the
        // postprocessor's file and those of its machines, before any SaveModified.
        Library_PostProcessor::TellRenamed(used);
        EXPECT_NE(kxtest::ReadFileBytes(drivers_ / "mill.mch").find("PostProcessor = Renamed"), std::string::npos)
            << "written at once";
        EXPECT_NE(kxtest::ReadFileBytes(drivers_ / "used.ppr").find("Renamed"), std::string::npos)
            << "the postprocessor's own file too";
        ASSERT_TRUE(postProcessors.SaveModified());
        EXPECT_EQ(kxtest::ReadFileBytes(drivers_ / "lathe.mch"), lathe) << "a machine of another one is not written";
    }
    // At the next start the machine finds it under its new name.
    Library_PostProcessor postProcessors(Folder(), "nameless postprocessor");
    ASSERT_FALSE(postProcessors.Load());
    Library_MillingMachine machines(Folder(), "nameless machine", postProcessors);
    ASSERT_FALSE(machines.Load());
    auto* mill = static_cast<MillingMachine*>(machines.FindByName("Mill"));
    // Found by the new name: "Renamed" now stands both in mill.mch and in used.ppr.
    EXPECT_TRUE(mill->IsPostProcessorFound());
    EXPECT_EQ(mill->GetPostProcessor(), postProcessors.FindByName("Renamed"));
    EXPECT_TRUE(ui_.shown().empty());
}

// A postprocessor whose new name cannot be written leaves its machines
// naming the old one, which its file still holds.
TEST_F(LibraryTest, APostProcessorRenamedButNotWrittenLeavesItsMachinesAlone)
{
    Put("used.ppr", PostProcessorFile("Used"));
    Put("mill.mch", MachineFile("Mill", "Used"));
    // Kept to show later that the machine file was not touched, down to its line ends.
    const std::string mill = kxtest::ReadFileBytes(drivers_ / "mill.mch");
    Library_PostProcessor postProcessors(Folder(), "nameless postprocessor");
    ASSERT_FALSE(postProcessors.Load());
    Library_MillingMachine machines(Folder(), "nameless machine", postProcessors);
    ASSERT_FALSE(machines.Load());
    auto* used = static_cast<PostProcessor*>(postProcessors.FindByName("Used"));
    // A folder in the file's place cannot be replaced by a file, whoever
    // runs the test.
    fs::remove(drivers_ / "used.ppr");
    // The folder is not empty, so it cannot simply be cleared away to make room for the file.
    fs::create_directories(drivers_ / "used.ppr" / "inside");

    used->SetName("Renamed");
    Library_PostProcessor::TellRenamed(used);
    EXPECT_EQ(kxtest::ReadFileBytes(drivers_ / "mill.mch"), mill);
    const auto shown = ui_.shown();
    // One message, about the postprocessor's file; the machine file left alone gives none.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(Folder() + "used.ppr"), std::string::npos) << shown[0].text;
}

// A title becomes part of a path, so empty titles, parent folders, both kinds of slash and control
// characters are refused, each with its own message. Refusal must leave the folder and the entries
// as they were.
TEST_F(LibraryTest, AddRefusesFileTitlesThatLeaveTheFolder)
{
    Put("one.ctr", CutterFile("One"));
    auto library = Cutters();
    library->Load();
    // The length 5 is given so that the string keeps its zero byte and the "x" after it; without
    // it the text would end at "nul".
    const std::vector<std::string> bad = {"", "../evil", "..", "a/b", "a\\b", "sub/../x", "tab\there",
                                          "line\nbreak", std::string("nul\0x", 5), "del\x7f"};
    for (const std::string& title : bad) {
        SCOPED_TRACE(title);
        // Add fails for these titles and does not take the cutter over, so the unique_ptr deletes
        // it at the end of each round.
        auto cutter = std::make_unique<Cutter>();
        EXPECT_FALSE(library->Add(cutter.get(), title));
    }
    EXPECT_EQ(ui_.shown().size(), bad.size());
    // Index 1 is the second title of the list, since messages come in the order of the calls.
    EXPECT_EQ(ui_.shown()[1].text.find("'../evil' cannot be used"), 0u) << ui_.shown()[1].text;
    EXPECT_EQ(library->GetCount(), 1);
    // one.ctr is still the single entry of the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(drivers_.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(drivers_.path().parent_path() / "evil.ctr"));

    auto* cutter = new Cutter();
    cutter->SetName("Two");
    // A dot and a blank inside a title are allowed. The part after the dot is not taken for an
    // extension: ".ctr" is appended to the whole title.
    EXPECT_TRUE(library->Add(cutter, "Two. flutes"));
    EXPECT_EQ(library->GetCount(), 2);
    // SetName came before Add, and writing the new file settles that change.
    EXPECT_FALSE(cutter->IsModified());
    EXPECT_NE(ReadFileBytes(drivers_ / "Two. flutes.ctr").find("Name = Two\r\n"), std::string::npos);
}

TEST_F(LibraryTest, AddOfAFileThatCannotBeWrittenKeepsNoEntry)
{
    Put("one.ctr", CutterFile("One"));
    auto library = Cutters();
    library->Load();
    // A folder in the file's place makes the write fail.
    fs::create_directories(drivers_ / "two.ctr" / "inside");
    // Held by a unique_ptr because this Add must fail and leave the cutter with its caller.
    auto cutter = std::make_unique<Cutter>();
    cutter->SetName("Two");
    EXPECT_FALSE(library->Add(cutter.get(), "two"));
    EXPECT_EQ(library->GetCount(), 1);
    EXPECT_FALSE(library->ContainsName("Two"));
    EXPECT_EQ(cutter->GetName(), "Two") << "the caller still owns the cutter";
}

// A failed save must keep the tool marked as modified, since that mark is what makes the next
// SaveModified try again. The unchanged cutter "B" is not written in either round.
TEST_F(LibraryTest, SaveModifiedWritesChangedToolsAndRetriesAFailedSave)
{
    Put("a.ctr", CutterFile("A"));
    Put("b.ctr", CutterFile("B"));
    auto library = Cutters();
    library->Load();
    auto* a = static_cast<Cutter*>(library->FindByName("A"));
    a->SetNumberInMachine(5);
    // A folder in the file's place makes the save fail.
    fs::remove(drivers_ / "a.ctr");
    // As this folder is not empty, it takes remove_all further down to clear the way for the
    // second save.
    fs::create_directories(drivers_ / "a.ctr" / "inside");

    EXPECT_FALSE(library->SaveModified());
    EXPECT_TRUE(a->IsModified());
    auto shown = ui_.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].text.find("Problem accessing the file\n\n" + Folder() + "a.ctr\n\n"), 0u) << shown[0].text;
    EXPECT_EQ(ReadFileBytes(drivers_ / "b.ctr"), CutterFile("B"));

    fs::remove_all(drivers_ / "a.ctr");
    EXPECT_TRUE(library->SaveModified());
    EXPECT_FALSE(a->IsModified());
    EXPECT_NE(ReadFileBytes(drivers_ / "a.ctr").find("NumberInMachine = 5\r\n"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(drivers_ / "b.ctr"), CutterFile("B"));
    // Messages add up over the test, so a count that is still 1 means the second save showed none.
    EXPECT_EQ(ui_.shown().size(), 1u);
}

// ---------------------------------------------------------------- the shipped drivers folder

class ShippedDriversTest : public LibraryTest {
protected:
    // This is the real folder, not a copy. Tests here read from it, and the one that saves copies
    // the files to the temporary folder first.
    static fs::path Shipped() { return kxtest::DataFile("../../drivers"); }
};

// Reads the files one by one through their own classes instead of loading a library, so a failure
// is reported with its path and the reader's own error text.
TEST_F(ShippedDriversTest, EveryFileReads)
{
    // Needed first, because a machine file looks up its postprocessor in this library.
    Library_PostProcessor postProcessors(Shipped().string(), "nameless postprocessor");
    ASSERT_FALSE(postProcessors.Load());
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Shipped())) {
        const std::string path = entry.path().string();
        const std::string extension = entry.path().extension().string();
        SCOPED_TRACE(path);
        std::unique_ptr<kx::File_ToolBase> file;
        if (extension == ".ctr")
            file = std::make_unique<kx::File_Cutter>(path, new Cutter(), "English");
        else if (extension == ".mch")
            file = std::make_unique<kx::File_MillingMachine>(path, new MillingMachine(), postProcessors);
        else if (extension == ".ppr")
            file = std::make_unique<kx::File_PostProcessor>(path, new PostProcessor());
        // Any other extension leaves the pointer null and stops the test, so the folder may hold
        // nothing but these three kinds of file.
        ASSERT_NE(file, nullptr) << "not a library file";
        EXPECT_EQ(file->Read(nullptr), kx::ToolFile_Read) << file->GetReadError();
        EXPECT_FALSE(file->GetTool()->GetName().empty());
        ++files;
    }
    // A lower bound, so that the loop cannot pass by meeting hardly any files.
    EXPECT_GE(files, 7);
}

TEST_F(ShippedDriversTest, LibrariesLoadWithTheirDefaults)
{
    // The preferred name is taken from the program's own texts here, not from kPreferredCutter.
    // The check of the default below ties the two together.
    auto cutters = std::make_unique<Library_Cutter>(Shipped().string(), "nameless cutter", kx::LoadStr(558),
                                                    *preferences_);
    Library_PostProcessor postProcessors(Shipped().string(), "nameless postprocessor");
    Library_MillingMachine machines(Shipped().string(), "nameless machine", postProcessors);
    // False from all three: the shipped folder has tools of each kind, and no default had to be
    // generated.
    EXPECT_FALSE(cutters->Load());
    EXPECT_FALSE(postProcessors.Load());
    EXPECT_FALSE(machines.Load());
    EXPECT_TRUE(ui_.shown().empty());

    // Ball, flat, bull-nose and V cutters in millimetres.
    bool shapes[6] = {};
    // The type serves as the index, so it must lie between 0 and 5; a new type beyond that needs a
    // larger array.
    for (int i = 0; i < cutters->GetCount(); ++i)
        shapes[static_cast<Cutter*>(cutters->GetEntry(i)->GetTool())->GetType()] = true;
    EXPECT_TRUE(shapes[kx::CutterType_Flat] && shapes[kx::CutterType_Conic] && shapes[kx::CutterType_Ball] &&
                shapes[kx::CutterType_BallFlatTip]);
    EXPECT_EQ(cutters->GetDefault()->GetName(), kPreferredCutter);
    Cutter* ball = cutters->FindBestCutter(kx::CutterType_Ball, 6.0);
    EXPECT_EQ(ball->GetName(), kPreferredCutter);
    EXPECT_EQ(ball->GetDiameter(), 6.0);

    // Each machine sets one of the two flags, so both end up true if the folder has a machine with
    // a rotation axis and one without.
    bool threeAxis = false;
    bool fourAxis = false;
    for (int i = 0; i < machines.GetCount(); ++i) {
        auto* machine = static_cast<MillingMachine*>(machines.GetEntry(i)->GetTool());
        SCOPED_TRACE(machine->GetName());
        EXPECT_TRUE(machine->IsPostProcessorFound());
        ASSERT_NE(machine->GetPostProcessor(), nullptr);
        EXPECT_FALSE(machine->GetHas5thAxis());
        (machine->HasRotationAxis() ? fourAxis : threeAxis) = true;
        // Every shipped cutter fits the tool changer.
        for (int c = 0; c < cutters->GetCount(); ++c)
            EXPECT_LE(static_cast<Cutter*>(cutters->GetEntry(c)->GetTool())->GetNumberInMachine(),
                      machine->GetNumberOfTools());
    }
    EXPECT_TRUE(threeAxis);
    EXPECT_TRUE(fourAxis);
}

TEST_F(ShippedDriversTest, PostProcessorSpeaksPlainGCode)
{
    Library_PostProcessor postProcessors(Shipped().string(), "nameless postprocessor");
    ASSERT_FALSE(postProcessors.Load());
    auto* pp = static_cast<PostProcessor*>(postProcessors.FindByName("Generic G-code (mm)"));
    ASSERT_NE(pp, nullptr);

    // One buffer serves all the calls because each result is compared before the next call
    // overwrites it.
    char buffer[256];
    // Three decimals, rounded: 12.3456 gives 12.346.
    EXPECT_STREQ(pp->FormatX(12.3456, buffer, sizeof buffer), "12.346");
    EXPECT_STREQ(pp->FormatY(-7.0, buffer, sizeof buffer), "-7.000");
    // A small negative value that rounds to zero must lose its sign; "-0.000" would be wrong here.
    EXPECT_STREQ(pp->FormatZ(-0.0004, buffer, sizeof buffer), "0.000");
    // An angle beyond a full turn is written as it is and not brought back below 360.
    EXPECT_STREQ(pp->FormatA(362.5, buffer, sizeof buffer), "362.500");
    EXPECT_STREQ(pp->FormatFeedrate(600.0, buffer, sizeof buffer), "600");
    EXPECT_STREQ(pp->FormatSpindlespeed(18000, buffer, sizeof buffer), "18000");

    // Feed rates in mm/min, as G94 G21 expect them.
    EXPECT_EQ(pp->GetFeedrateDistanceUnit(), 0);
    EXPECT_EQ(pp->GetFeedrateTimeUnit(), 1);
    EXPECT_EQ(pp->GetFeedrateFactor(), 1.0);
    EXPECT_EQ(pp->GetRapidMovementMethod(), 0);
    EXPECT_EQ(pp->GetRapidMovementStartCommand(), "G0");
    EXPECT_EQ(pp->GetMovementStartCommand(), "G1");
    EXPECT_EQ(pp->GetXValueStartCommand(), " X");
    EXPECT_EQ(pp->GetAValueStartCommand(), " A");
    EXPECT_EQ(pp->GetFeedrateStartCommand(), " F");
    EXPECT_EQ(pp->GetSpindlespeedStartCommand(), "S");
    EXPECT_EQ(pp->GetSpindlespeedEndCommand(), " M3");
    EXPECT_EQ(pp->GetToolChangeMethod(), 0);
    EXPECT_EQ(pp->GetToolChangeStartCommand(), "M5");
    EXPECT_EQ(pp->GetExtraStartCommand(), "T");
    EXPECT_EQ(pp->GetExtraEndCommand(), " M6");
    // Every movement line carries its axis words: some controllers refuse a
    // G0 or G1 without them.
    EXPECT_FALSE(pp->GetCoordinatesWriteOnlyIfChanged());
    // At least two, so that the first and the last command read below exist and are different
    // ones.
    ASSERT_GE(pp->GetNumberOfEndCommands(), 2);
    EXPECT_EQ(pp->GetEndCommand(0), "M5");
    EXPECT_EQ(pp->GetEndCommand(pp->GetNumberOfEndCommands() - 1), "M30");
}

// The lines of a short program put together from the shipped settings the
// way they are meant to be used: every line must be words a common controller
// takes, a letter and a plain number each, one blank apart.
TEST_F(ShippedDriversTest, MovesBecomePlainGCodeLines)
{
    Library_PostProcessor postProcessors(Shipped().string(), "nameless postprocessor");
    ASSERT_FALSE(postProcessors.Load());
    const auto* pp = static_cast<PostProcessor*>(postProcessors.FindByName("Generic G-code (mm)"));
    ASSERT_NE(pp, nullptr);
    // The lines below are put together by hand for exactly these settings. If one of them changes,
    // the test stops here instead of comparing lines built in the wrong way.
    ASSERT_FALSE(pp->GetLineNumberingToBeUsed());
    ASSERT_EQ(pp->GetRapidMovementMethod(), 0) << "rapid moves have their own command";
    ASSERT_EQ(pp->GetFeedratePlacement(), 2) << "the feed follows the movement";
    ASSERT_EQ(pp->GetSpindlespeedPlacement(), 0) << "the spindle speed has its own line";
    ASSERT_EQ(pp->GetToolChangeMethod(), 0);
    ASSERT_FALSE(pp->GetUseFirstToolChangeNumber());
    ASSERT_TRUE(pp->GetUseExtraCommandline());
    ASSERT_TRUE(pp->GetUseSecondToolChangeNumber());
    // 13 and 10 are carriage return and line feed.
    EXPECT_EQ(pp->GetNewLineValues(), (std::array<std::int32_t, 4>{13, 10, 0, 0}));

    // Each number is its own string: the calls share no buffer.
    const auto text = [](char* (PostProcessor::*format)(double, char*, std::size_t) const, const PostProcessor& p,
                          double value) {
        // The result is copied into a std::string before this buffer goes out of scope. The member
        // pointer chooses the axis or feed format, so one helper serves them all.
        char buffer[256];
        return std::string((p.*format)(value, buffer, sizeof buffer));
    };
    // The blanks between words come from the start commands, such as " X", so the result can
    // follow "G0" or "G1" directly.
    const auto words = [&](double x, double y, double z) {
        return pp->GetXValueStartCommand() + text(&PostProcessor::FormatX, *pp, x) + pp->GetXValueEndCommand() +
               pp->GetYValueStartCommand() + text(&PostProcessor::FormatY, *pp, y) + pp->GetYValueEndCommand() +
               pp->GetZValueStartCommand() + text(&PostProcessor::FormatZ, *pp, z) + pp->GetZValueEndCommand();
    };
    const auto rapid = [&](double x, double y, double z) {
        return pp->GetRapidMovementStartCommand() + words(x, y, z) + pp->GetMovementEndCommand();
    };
    // The feed comes after the end of the movement, in line with the placement asserted above:
    // "G1", the three axis words, then " F600".
    const auto feed = [&](double x, double y, double z, double f) {
        return pp->GetMovementStartCommand() + words(x, y, z) + pp->GetMovementEndCommand() +
               pp->GetFeedrateStartCommand() + text(&PostProcessor::FormatFeedrate, *pp, f) +
               pp->GetFeedrateEndCommand();
    };
    char spindle[256];
    pp->FormatSpindlespeed(18000, spindle, sizeof spindle);

    std::vector<std::string> program;
    for (int i = 0; i < pp->GetNumberOfStartCommands(); ++i)
        program.push_back(pp->GetStartCommand(i));
    program.push_back(pp->GetToolChangeStartCommand() + pp->GetToolChangeEndCommand());
    // The tool number stands between the two extra commands: "T", 3 and " M6" give "T3 M6".
    program.push_back(pp->GetExtraStartCommand() + std::to_string(3) + pp->GetExtraEndCommand());
    program.push_back(pp->GetSpindlespeedStartCommand() + spindle +
                      pp->GetSpindlespeedEndCommand());
    program.push_back(rapid(0.0, 0.0, 5.0));
    program.push_back(feed(12.3456, -7.0, -1.5, 600.0));
    // The tiny negative X checks that no "-0.000" reaches a whole line; it must come out as
    // "X0.000".
    program.push_back(feed(-0.0004, 250.0, -0.25, 1200.0));
    for (int i = 0; i < pp->GetNumberOfEndCommands(); ++i)
        program.push_back(pp->GetEndCommand(i));

    // Twelve lines: four start commands, three for the tool change and spindle, three moves and
    // two end commands.
    const std::vector<std::string> expected = {
        "G21", "G90", "G94", "G17", "M5", "T3 M6", "S18000 M3", "G0 X0.000 Y0.000 Z5.000",
        "G1 X12.346 Y-7.000 Z-1.500 F600", "G1 X0.000 Y250.000 Z-0.250 F1200", "M5", "M30"};
    EXPECT_EQ(program, expected);

    // One letter, an optional minus and digits with optional decimals. regex_match needs the whole
    // word to fit, so "X.5" or "X1e3" would fail.
    const std::regex word("[GMTSFXYZA]-?[0-9]+(\\.[0-9]+)?");
    for (const std::string& line : program) {
        std::size_t start = 0;
        while (true) {
            const std::size_t blank = line.find(' ', start);
            // For the last word blank is npos, and npos minus start is still larger than what is
            // left, so substr stops at the end of the line. Two blanks in a row give an empty
            // word, which the pattern refuses.
            const std::string w = line.substr(start, blank - start);
            EXPECT_TRUE(std::regex_match(w, word)) << "'" << w << "' in '" << line << "'";
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
    }
}

// Reading and writing must be exact opposites for the shipped files: a changed order of keys,
// number format or line end would show up as a difference in bytes.
TEST_F(ShippedDriversTest, FilesAreInTheFormTheProgramWrites)
{
    // Saved again unchanged, every shipped file keeps its bytes.
    for (const auto& entry : fs::directory_iterator(Shipped()))
        fs::copy_file(entry.path(), drivers_ / entry.path().filename());
    auto cutters = Cutters();
    Library_PostProcessor postProcessors(Folder(), "nameless postprocessor");
    Library_MillingMachine machines(Folder(), "nameless machine", postProcessors);
    ASSERT_FALSE(cutters->Load());
    ASSERT_FALSE(postProcessors.Load());
    ASSERT_FALSE(machines.Load());
    for (kx::Library_ToolBase* library : std::initializer_list<kx::Library_ToolBase*>{cutters.get(), &postProcessors, &machines}) {
        // SaveModified writes changed tools only, so without this mark the files would stay plain
        // copies and the comparison would prove nothing.
        for (int i = 0; i < library->GetCount(); ++i)
            library->GetEntry(i)->GetTool()->SetModified();
        EXPECT_TRUE(library->SaveModified());
    }
    for (const auto& entry : fs::directory_iterator(Shipped())) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(ReadFileBytes(drivers_ / entry.path().filename()), ReadFileBytes(entry.path()));
    }
}

} // namespace
