// What the project object shows beside the project: the language switch of
// the kernel, the geometry-information window through the dialog interface,
// the settings import and export, and the global model the first switch
// builds.
#include <memory>

#include "ProjectObjectFixture.h"

#include "common/Texts.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "geometry/Geometry.h"
#include "model/KxProject.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Operation_Base.h"
#include "model/Preferences.h"
#include "support/TempDir.h"

namespace {

using namespace kx;
using namespace kxtest;

// The two forms as the project sees them: where they are, which is shown.
struct FakeInfoWindows : IGeometryInfoWindows {
    struct State {
        int refills = 0;
        std::int64_t facets = -1; // the mesh's at the last refill
        bool expanded = false;
        bool visible[2] = {false, false};
        int x[2] = {-1, -1}, y[2] = {-1, -1};
        int page = -1;
        bool destroyed = false;
    };
    // The state outlives the test's dialogs: the project may still ask the
    // windows where they are as it goes, after the test's end.
    explicit FakeInfoWindows(std::shared_ptr<State> s) : keep(std::move(s)), state(*keep) {}
    ~FakeInfoWindows() override { state.destroyed = true; }
    void Refill(const KxProject& project) override
    {
        ++state.refills;
        state.facets = project.IsGeometryLoaded() ? project.GetGeometry()->GetNumberOfFacets() : 0;
    }
    void SetShownForm(bool expanded) override { state.expanded = expanded; }
    bool Exists() const override { return true; }
    bool IsVisible() const override { return state.visible[state.expanded]; }
    void Show(bool show) override { state.visible[state.expanded] = show; }
    void GetPosition(int& x, int& y) const override
    {
        x = state.x[state.expanded];
        y = state.y[state.expanded];
    }
    void Move(int x, int y) override
    {
        state.x[state.expanded] = x;
        state.y[state.expanded] = y;
    }
    int GetWidth() const override { return 300; }
    int GetScreenWidth() const override { return 1280; }
    int GetPage() const override { return state.page; }
    void SetPage(int page) override { state.page = page; }
    void FocusOwner() override {}
    std::shared_ptr<State> keep;
    State& state;
};

class Dialogs : public IProjectDialogs {
public:
    Dialogs() { SetProjectDialogs(this); }
    ~Dialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int dialogId) override
    {
        ran.push_back(dialogId);
        return answer;
    }
    std::unique_ptr<IGeometryInfoWindows> MakeGeometryInfoWindows(CProject&, int page) override
    {
        ++made;
        // New windows are hidden.
        info.page = page;
        info.visible[0] = info.visible[1] = false;
        return std::make_unique<FakeInfoWindows>(shared);
    }
    bool EditOperationBitmap(OperationBitmap& operation, CProject*, bool, bool, bool& modified) override
    {
        modified = false;
        edited.push_back(operation.GetName());
        return answer;
    }
    bool ImportExportSettings(Preferences& preferences, KxProject** defaultProject) override
    {
        EXPECT_EQ(&preferences, ThePreferences());
        EXPECT_EQ(defaultProject, &TheDefaultProject);
        ran.push_back(kDialogImportExport);
        return answer;
    }

    bool EditOperation2D(Operation2D& operation, CProject*, bool& modified) override
    {
        modified = false;
        edited.push_back(operation.GetName());
        return answer;
    }
    std::vector<int> ran;
    std::vector<std::string> edited;
    std::shared_ptr<FakeInfoWindows::State> shared = std::make_shared<FakeInfoWindows::State>();
    FakeInfoWindows::State& info = *shared;
    int made = 0;
    bool answer = true;
};

class ProjectWindows : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        // Shipped tool files: no default tool is generated.
        for (const auto& entry : std::filesystem::directory_iterator(KX_SOURCE_DIR "/drivers"))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(folders.drivers()) / entry.path().filename());
        Call(79, {Str(folders.dir.path().string())});
    }
    void TearDown() override
    {
        SetLanguageModule(nullptr);
        ProjectObject::TearDown();
    }
    void Module(const std::string& language, const std::string& table)
    {
        const std::filesystem::path folder = folders.dir / ("lang/resourcekernel" + language) / "strings";
        std::filesystem::create_directories(folder);
        WriteFileBytes(folder / "texts.txt", table);
    }
    bool Switch(const std::string& language) { return CallBool(107, {Str(language)}); }
};

TEST_F(ProjectWindows, SwitchingToEnglishBuildsTheGlobalModelWithoutAQuestion)
{
    ASSERT_EQ(TheDefaultProject, nullptr);
    EXPECT_TRUE(Switch("English"));
    EXPECT_NE(TheDefaultProject, nullptr);
    EXPECT_EQ(CurrentLanguageModule(), nullptr);
    EXPECT_EQ(ThePreferences()->GetLanguage(), "English");
    EXPECT_TRUE(ui.shown().empty()) << "shipped tools: nothing generated, nothing to tell";
    EXPECT_TRUE(CallBool(29)) << "New after the switch";
}

TEST_F(ProjectWindows, AMissingLanguageAsksAndYesFallsBackToEnglish)
{
    ui.answer(kButtonYes);
    EXPECT_TRUE(Switch("Klingon"));
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, FormatText(LoadStr(747), {"lang/resourcekernelKlingon"}));
    EXPECT_EQ(ui.shown()[0].caption, "Warning");
    EXPECT_EQ(ui.shown()[0].style & kMsgDefaultMask, unsigned{kMsgDefaultButton2});
    EXPECT_EQ(CurrentLanguageModule(), nullptr);
    EXPECT_EQ(ThePreferences()->GetLanguage(), "English");
    EXPECT_NE(TheDefaultProject, nullptr);
}

TEST_F(ProjectWindows, NoKeepsTheResourcesAndAnswersFalse)
{
    Module("Deutsch", "658\t5.0000\n553\tProjekt\n");
    ASSERT_TRUE(Switch("Deutsch"));
    const auto german = CurrentLanguageModule();
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(LoadStr(553), "Projekt");
    ThePreferences()->SetLanguage("Klingon");
    ui.answer(kButtonNo);
    EXPECT_FALSE(Switch("Klingon"));
    EXPECT_EQ(CurrentLanguageModule(), german) << "the resources in use stay";
    EXPECT_EQ(ThePreferences()->GetLanguage(), "Deutsch") << "the preference goes back";
}

TEST_F(ProjectWindows, AModuleOfAnotherVersionIsUsedOnlyAfterYes)
{
    Module("Deutsch", "658\t4.0000\n553\tProjekt\n");
    ui.answer(kButtonYes);
    EXPECT_TRUE(Switch("Deutsch"));
    // (German tool files are not shipped: the libraries then generate
    // their defaults and say so after the question.)
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown()[0].text, FormatText(LoadStr(659), {"lang/resourcekernelDeutsch", "4.0000", "5.0000"}));
    EXPECT_EQ(LoadStr(553), "Projekt");
    EXPECT_EQ(ThePreferences()->GetLanguage(), "Deutsch");
}

TEST_F(ProjectWindows, TheGeometryWindowGoesThroughTheDialogInterface)
{
    EXPECT_FALSE(CallBool(103)) << "headless there is no window";
    EXPECT_FALSE(CallBool(32));
    Dialogs dialogs;
    Call(60); // nothing to update before the window exists
    EXPECT_EQ(dialogs.made, 0);
    ASSERT_TRUE(CallBool(29));
    EXPECT_TRUE(CallBool(103));
    EXPECT_TRUE(CallBool(32));
    EXPECT_EQ(dialogs.made, 1);
    EXPECT_EQ(dialogs.info.page, 3) << "the part page the first time";
    EXPECT_TRUE(ThePreferences()->GetGeomInfoOnStartup());
    // First shown at the top right of the screen, and that is kept.
    EXPECT_EQ(dialogs.info.x[0], 1280 - 300);
    EXPECT_EQ(dialogs.info.y[0], 0);
    EXPECT_EQ(ThePreferences()->GetGeomInfoPositionX(), 980);
    const int refills = dialogs.info.refills;
    Call(60);
    Call(61);
    EXPECT_EQ(dialogs.info.refills, refills + 2);
    // The user leaves it on the Transformed page and hides it.
    dialogs.info.page = 2;
    EXPECT_TRUE(CallBool(103));
    EXPECT_FALSE(CallBool(32));
    EXPECT_FALSE(ThePreferences()->GetGeomInfoOnStartup());
    EXPECT_EQ(ThePreferences()->GetGeomInfoPage(), 2);
    EXPECT_EQ(dialogs.made, 1) << "hidden, not destroyed";
    // At the start the window comes back only when it was left open.
    EXPECT_TRUE(CallBool(100));
    EXPECT_FALSE(CallBool(32));
}

// Whatever the program redraws or not: the window holds the geometry just
// loaded, and a window hidden while the project changed shows it as it is.
TEST_F(ProjectWindows, TheGeometryWindowHoldsALoadedMeshAtOnceAndComesBackUpToDate)
{
    Dialogs dialogs;
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(103));
    EXPECT_EQ(dialogs.info.facets, 0);
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("ramp.stl"))}));
    EXPECT_EQ(dialogs.info.facets, 2) << "shown";
    // Hidden while a new project is made: shown again, it holds that one.
    ASSERT_TRUE(CallBool(103));
    ASSERT_FALSE(CallBool(32));
    ASSERT_TRUE(CallBool(29));
    EXPECT_EQ(dialogs.info.facets, 2) << "not refilled while hidden";
    ASSERT_TRUE(CallBool(103));
    EXPECT_EQ(dialogs.info.facets, 0);
    // A load that fails keeps the mesh, and the window says so.
    ASSERT_TRUE(CallBool(33, {Bool(false), Str(WriteStl("ramp.stl"))}));
    const int refills = dialogs.info.refills;
    ui.answer(kButtonOk);
    EXPECT_FALSE(CallBool(33, {Bool(false), Str((folders.dir / "missing.stl").string())}));
    EXPECT_EQ(dialogs.info.refills, refills + 1);
    EXPECT_EQ(dialogs.info.facets, 2);
}

TEST_F(ProjectWindows, TheOtherFormTakesTheShownOnesPlaceAndTheLanguageMakesBothAgain)
{
    Dialogs dialogs;
    ASSERT_TRUE(CallBool(29));
    ASSERT_TRUE(CallBool(103));
    dialogs.info.x[0] = 100;
    dialogs.info.y[0] = 50;
    ASSERT_TRUE(static_cast<CProject*>(object)->SwitchGeometryInfoWindow());
    EXPECT_TRUE(dialogs.info.expanded);
    EXPECT_FALSE(dialogs.info.visible[0]);
    EXPECT_TRUE(dialogs.info.visible[1]);
    EXPECT_EQ(dialogs.info.x[1], 100);
    EXPECT_EQ(dialogs.info.y[1], 50);
    EXPECT_TRUE(ThePreferences()->GetGeomInfoOnStartup()) << "still shown";
    // The placement kept is the shown form's.
    dialogs.info.x[1] = 140;
    static_cast<CProject*>(object)->SaveGeometryInfoPlacement();
    EXPECT_EQ(ThePreferences()->GetGeomInfoPositionX(), 140);
    EXPECT_EQ(ThePreferences()->GetGeomInfoPositionY(), 50);

    Module("Deutsch", "658\t5.0000\n");
    ASSERT_TRUE(Switch("Deutsch"));
    EXPECT_EQ(dialogs.made, 2) << "made again in the new language";
    EXPECT_TRUE(CallBool(32)) << "and shown again";
    EXPECT_TRUE(dialogs.info.expanded) << "in the form the user chose";
}

TEST_F(ProjectWindows, SettingsImportAndExportAnswersItsDialog)
{
    Dialogs dialogs;
    EXPECT_TRUE(CallBool(108));
    dialogs.answer = false;
    EXPECT_FALSE(CallBool(108));
    EXPECT_EQ(dialogs.ran, (std::vector<int>{kDialogImportExport, kDialogImportExport}));
}

// Headless nobody can take the wizard's pages: it answers Cancel at once.
TEST_F(ProjectWindows, TheWizardCancelsAndScriptsAnswerNotAvailableWithoutAMessage)
{
    VARIANT wizard = Call(101, {Bool(true)});
    EXPECT_EQ(wizard.iVal, 2);
    VARIANT script = Call(111);
    EXPECT_EQ(script.iVal, 0);
    EXPECT_FALSE(CallBool(135));
    Call(144);
    EXPECT_TRUE(ui.shown().empty());
}

} // namespace

namespace {

// A project whose 2D drawing and picture have gone since it was saved opens
// the sheet of each of those operations after its load message, last
// operation first; a quiet load opens none.
TEST_F(ProjectWindows, OperationsWhoseFilesFailedToLoadOpenTheirSheets)
{
    Dialogs dialogs;
    const auto data = std::filesystem::path(KX_SOURCE_DIR) / "tests/data";
    std::filesystem::copy_file(data / "pictures/bmp-4000ppm.bmp", folders.dir / "relief.bmp");
    std::filesystem::copy_file(data / "geometry2d/arc_then_circle.dxf", folders.dir / "outline.dxf");
    NewProjectOnRamp();
    const int outline = CallInt(148, {I4(0), I4(0)});
    const int picture = CallInt(148, {I4(0), I4(2)});
    ASSERT_EQ(SetString(0, outline, 155, (folders.dir / "outline.dxf").string()), 0);
    ASSERT_EQ(SetString(0, picture, 200, (folders.dir / "relief.bmp").string()), 0);
    std::string outlineName, pictureName;
    ASSERT_EQ(GetString(0, outline, 70, outlineName), 0);
    ASSERT_EQ(GetString(0, picture, 70, pictureName), 0);
    const std::string project = (folders.dir / "gone.kxj").string();
    ASSERT_TRUE(CallBool(2, {Str(project)}));
    std::filesystem::remove(folders.dir / "relief.bmp");
    std::filesystem::remove(folders.dir / "outline.dxf");

    struct Case {
        bool quiet;
        bool answer;
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "quiet " << c.quiet << " answer " << c.answer);
        dialogs.edited.clear();
        dialogs.answer = c.answer;
        const std::size_t messages = ui.shown().size();
        if (c.quiet)
            Quiet();
        EXPECT_TRUE(CallBool(1, {Str(project)}));
        if (c.quiet) {
            EXPECT_TRUE(dialogs.edited.empty());
            continue;
        }
        const std::vector<std::string> expected = {pictureName, outlineName};
        EXPECT_EQ(dialogs.edited, expected);
        // The load failures were told before the sheets.
        EXPECT_GE(ui.shown().size(), messages + 2);
    }
}

} // namespace
