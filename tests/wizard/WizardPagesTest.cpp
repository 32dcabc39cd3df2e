// The step-by-step wizard without windows: its page sequences and buttons,
// and each page's rules on the real project object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProjectObjectFixture.h"
#include "common/NumberText.h"
#include "common/Texts.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "wizard/steps/WizardPageStates.h"
#include "wizard/steps/WizardSequence.h"

namespace kxtest {
namespace {

// Checks the wizard's page tables, step counts and button flags as plain functions, then each
// page's rules on a real project built on a small ramp. A page state is made from the shared sheet
// and the project, its fields are set as a user would type them, and calls such as Next, Leave or
// Apply carry them into the active part or refuse with a message. The sheet takes the job type,
// the display units and the need for a new calculation from page to page. Tests clear that last
// flag before the step that should raise it.
TEST(WizardSequence, Basic3DFollowsTheWelcomePageWithItsSevenSteps)
{
    const std::vector<WizardPageEntry> want = {{2049, 197, 0}, {162, 177, 0}, {163, 180, 0}, {164, 181, 0},
                                               {167, 179, 0},  {168, 182, 0}, {169, 178, 0}};
    EXPECT_EQ(WizardPagesForType(0), want);
    // Type 5 is a valid job without pages of its own, so it gives an empty list; numbers just
    // outside the range throw instead.
    EXPECT_TRUE(WizardPagesForType(5).empty());
    for (int type : {-1, 6})
        EXPECT_THROW(WizardPagesForType(type), std::invalid_argument) << type;
}

TEST(WizardSequence, FlagsShowTheirButtons)
{
    // The flags add up: 1 enables Back, 2 shows Next, 4 shows Finish, and 8 shows Finish greyed.
    // So 9 is Back with a greyed Finish. Next is either hidden or usable.
    struct Case {
        unsigned flags;
        WizardButtonStates want; // back enabled, next shown/enabled, finish shown/enabled
    } cases[] = {
        {0, {false, true, false, false, false}}, {1, {true, true, false, false, false}},
        {2, {false, true, true, false, false}},  {3, {true, true, true, false, false}},
        {4, {false, false, false, true, true}},  {5, {true, false, false, true, true}},
        {8, {false, false, false, true, false}}, {9, {true, false, false, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WizardButtonsOf(c.flags), c.want) << c.flags;
}

TEST(WizardSequence, EveryPageOfAJobCountsTheSameStepsAndItsOwnStepMovesOn)
{
    // The Welcome page is step 1 of every job; a script job has no pages.
    struct Case {
        int type;
        int steps;
    } cases[] = {{kWizardBasic3D, 8}, {kWizardBasic2D, 9}, {kWizardTwoSided, 13}, {kWizardRotationAxis, 11},
                 {kWizardNSided, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::size_t pages = WizardPagesForType(c.type).size();
        // The added 1 is the Welcome page, which is not in the list: seven pages make the eight
        // steps of the basic 3D job.
        ASSERT_EQ(static_cast<int>(pages) + 1, c.steps);
        for (std::size_t position = 0; position < pages; ++position)
            EXPECT_EQ(WizardStepOf(c.type, position), (WizardStep{static_cast<int>(position) + 2, c.steps}));
        // One past the last page is no step, and the answer is the empty one instead of a count
        // beyond the total.
        EXPECT_EQ(WizardStepOf(c.type, pages), WizardStep{});
    }
    EXPECT_EQ(WizardStepOf(kWizardScript, 0), WizardStep{});
    EXPECT_EQ(WizardStepOf(kWizardNoType, 0), WizardStep{});
}

TEST(WizardSequence, TheStepDotsFitTheStripEvenlyAndCentred)
{
    constexpr int kWidth = 112;
    EXPECT_TRUE(WizardDotCentres(0, kWidth).empty());
    EXPECT_EQ(WizardDotCentres(1, kWidth), std::vector<int>{56});
    // Eight dots have seven gaps of 12 pixels, 84 in all. The remaining 28 are halved, so the
    // first dot is at 14 and the last at 98.
    EXPECT_EQ(WizardDotCentres(8, kWidth), (std::vector<int>{14, 26, 38, 50, 62, 74, 86, 98}));
    // Starts at 2 because the spacing is read from the first two dots.
    for (int steps = 2; steps <= 20; ++steps) {
        SCOPED_TRACE(steps);
        const std::vector<int> x = WizardDotCentres(steps, kWidth);
        ASSERT_EQ(static_cast<int>(x.size()), steps);
        // Whole dots (3 pixels round the centre) inside the strip, apart.
        EXPECT_GE(x.front() - 3, 0);
        EXPECT_LE(x.back() + 3, kWidth - 1);
        const int spacing = x[1] - x[0];
        EXPECT_GE(spacing, 4);
        for (int i = 1; i < steps; ++i)
            EXPECT_EQ(x[i] - x[i - 1], spacing);
        // For a centred row the first and last centre add up to the width. When the pixels left
        // over are an odd number they cannot be halved, hence the tolerance of 1.
        EXPECT_LE(std::abs((x.front() + x.back()) - kWidth), 1) << "centred";
    }
}

// The width and height in a JPEG file's frame header; (0, 0) for a file that
// is no JPEG or has none.
std::pair<int, int> JpegSize(const std::filesystem::path& file)
{
    // Binary mode keeps the bytes as they are; text mode may translate line ends on some platforms
    // and shift the positions.
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Plain char may be signed, in which case the byte 0xFF would read as -1 and no comparison
    // with a marker would match.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    // The size is tested first, so an empty or unreadable file ends here before any byte is read.
    if (b.size() < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return {0, 0};
    // Steps from segment to segment after the two start bytes. The bound keeps the frame header's
    // size bytes, up to i + 8, inside the data, and a byte other than 0xFF where a marker should
    // be ends the search.
    for (std::size_t i = 2; i + 9 < b.size() && at(i) == 0xFF;) {
        const unsigned marker = at(i + 1);
        if (marker >= 0xC0 && marker <= 0xC3)
            return {at(i + 7) * 256 + at(i + 8), at(i + 5) * 256 + at(i + 6)};
        // The stored length includes its own two bytes but not the two of the marker, so these are
        // added. The position therefore moves on by at least 2 and the loop ends.
        i += 2 + at(i + 2) * 256 + at(i + 3);
    }
    return {0, 0};
}

TEST(WizardSequence, EveryPagesPictureIsBuiltIn)
{
    // A set, because pages may share a picture and each needs to be looked up only once.
    std::set<int> pictures = {WizardPictureOf(kWizardPageWelcome)};
    // Counts on the job types being consecutive numbers from the basic 3D job to the script job,
    // whose page list is empty.
    for (int type = kWizardBasic3D; type <= kWizardScript; ++type)
        for (const WizardPageEntry& page : WizardPagesForType(type)) {
            EXPECT_EQ(page.pictureId, WizardPictureOf(page.templateId)) << page.templateId;
            pictures.insert(page.pictureId);
        }
    const std::filesystem::path folder = KX_SOURCE_DIR "/resources/kernel/xrc";
    std::ifstream in(folder / "WizardPictures.xrc");
    const std::string xrc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xrc.empty());
    for (int id : pictures) {
        ASSERT_GT(id, 0);
        // The search is for literal text, so the order of the attributes and the quotes in the
        // resource file must be exactly like this.
        const std::string object = "<object class=\"wxBitmap\" name=\"" + WizardPictureResource(id) + "\">";
        const std::size_t start = xrc.find(object);
        ASSERT_NE(start, std::string::npos) << id;
        const std::size_t name = start + object.size();
        // The picture's file name is what stands between the opening tag and the next angle
        // bracket.
        const std::string file = xrc.substr(name, xrc.find('<', name) - name);
        // A missing file fails here too, since it gives the size (0, 0).
        EXPECT_EQ(JpegSize(folder / file), std::make_pair(112, 295)) << id << " " << file;
    }
}

// Stands in for the list of script wizards. The welcome page reads it through the interface, so
// the object must outlive the page state.
class Names : public IWizardList {
public:
    explicit Names(std::vector<std::string> n) : names(std::move(n)) {}
    int Count() const override { return static_cast<int>(names.size()); }
    std::string Name(int i) const override { return names[i]; }
    std::vector<std::string> names;
};

// Each test starts with the ramp loaded in a new project and a fresh sheet. The page states write
// to the project directly, so results are read from the active part.
class WizardPages : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        NewProjectOnRamp();
        // The libraries' first-run notes are not the pages' business.
        startNotes = ui.shown().size();
    }
    CProject& Project() { return *static_cast<CProject*>(object); }
    Part& Active() { return *Project().ModelProject()->GetActivePart(); }
    // These preferences are reached through a global function, not through the fixture, so tests
    // set the values they depend on first.
    Preferences& Prefs() { return *ThePreferences(); }
    // Gives only the messages after startNotes, each as caption, colon and text.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        const auto shown = ui.shown();
        for (std::size_t i = startNotes; i < shown.size(); ++i)
            texts.push_back(shown[i].caption + ": " + shown[i].text);
        return texts;
    }

    WizardSheetState sheet;
    std::size_t startNotes = 0;
};

TEST_F(WizardPages, WelcomeReadsTheRadiosInItsOrderAndTheLastWins)
{
    using W = WizardWelcomeState;
    // The order of the list must not matter. With 2D listed before 3D, taking the last list entry
    // would give 0, but the fixed order of the radios gives 1. With no job checked the previous
    // type stays.
    struct Case {
        std::vector<int> checked;
        int previous, want;
    } cases[] = {
        {{W::k3D}, -1, 0},           {{W::k2D, W::k3D}, -1, 1},     {{W::kScript, W::k2D}, -1, 5},
        {{W::kNSided, W::kTwoSided}, -1, 4}, {{W::kNone}, 3, 3},    {{W::kNone}, -1, -1},
        {{W::kRotationAxis}, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W::TypeOfRadios(c.checked, c.previous), c.want);
}

TEST_F(WizardPages, WelcomeOffersOnlyTheBuiltJobsAndSaysWhatARotaryJobNeeds)
{
    // The greyed radios and their texts below hold only for a machine without a rotation axis, so
    // this is settled first.
    ASSERT_FALSE(Project().HasRotationAxis());
    WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
    EXPECT_TRUE(welcome.RadioEnabled(WizardWelcomeState::k3D));
    EXPECT_TRUE(welcome.RadioEnabled(WizardWelcomeState::kNone));
    EXPECT_TRUE(welcome.RadioEnabled(WizardWelcomeState::kTwoSided));
    EXPECT_TRUE(welcome.RadioEnabled(WizardWelcomeState::k2D));
    for (int id : {1111, 1134, 1878})
        EXPECT_FALSE(welcome.RadioEnabled(id)) << id;
    EXPECT_EQ(welcome.RadioText(1111), "Rotation axis milling (Rotation axis needed)");
    EXPECT_EQ(welcome.RadioText(1134), "N-sided milling (Rotation axis needed)");
    EXPECT_EQ(welcome.Buttons(), kWizNext);
}

TEST_F(WizardPages, WelcomeWithoutTheWizardFinishesStoringOnlyTheCheck)
{
    Prefs().SetShowWizard(true);
    WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
    welcome.checked = WizardWelcomeState::kNone;
    EXPECT_EQ(welcome.Buttons(), kWizFinish);
    welcome.showAtStartup = 0;
    // Count and name are noted before Finish, to show that leaving without a job does not start
    // the wizard's part.
    const int parts = Project().ModelProject()->GetPartCount();
    const std::string name = Active().GetName();
    welcome.Finish();
    EXPECT_FALSE(Prefs().GetShowWizard());
    EXPECT_EQ(sheet.type, -1);
    EXPECT_EQ(Project().ModelProject()->GetPartCount(), parts);
    EXPECT_EQ(Active().GetName(), name);
}

TEST_F(WizardPages, WelcomeCheckBoxRelabelsCancelAndIsStoredOnLeaving)
{
    Prefs().SetShowWizard(true);
    {
        WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
        EXPECT_EQ(welcome.CancelText(), "Cancel");
        welcome.showAtStartup = 0;
        // The button says Close while the check box differs from the stored preference. Cancel and
        // Leave both store the box, after which the two agree and the text is Cancel again.
        EXPECT_EQ(welcome.CancelText(), "Close");
        welcome.Cancel();
        EXPECT_FALSE(Prefs().GetShowWizard());
        EXPECT_EQ(welcome.CancelText(), "Cancel");
    }
    // The second page starts from the preference the first one stored, which is off, so setting
    // the box to 1 is again a change.
    WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
    welcome.showAtStartup = 1;
    EXPECT_EQ(welcome.CancelText(), "Close");
    welcome.Leave();
    EXPECT_TRUE(Prefs().GetShowWizard());
    EXPECT_EQ(welcome.CancelText(), "Cancel");
}

TEST_F(WizardPages, WelcomeScriptListPreselectsTheLastAndStoresTheChosenOne)
{
    Prefs().SetLastCustomWizardName("Second");
    Names list({"First", "Second"});
    // The list is matched by name: the remembered Second is entry 1, which becomes the selection.
    WizardWelcomeState welcome(sheet, Project(), list);
    EXPECT_TRUE(welcome.RadioEnabled(WizardWelcomeState::kScript));
    EXPECT_EQ(welcome.scriptSelection, 1);
    welcome.checked = WizardWelcomeState::kScript;
    welcome.scriptSelection = -1;
    // A script job without a chosen script cannot go on, and Welcome has no page before it, so no
    // button is left.
    EXPECT_EQ(welcome.Buttons(), 0u);
    welcome.scriptSelection = 0;
    EXPECT_EQ(welcome.Buttons(), kWizNext);
    const int parts = Project().ModelProject()->GetPartCount();
    // For a script only the choice is stored, in the sheet and in the preferences; the part count
    // below shows that the project is not touched.
    EXPECT_EQ(welcome.Next(), 5);
    EXPECT_EQ(sheet.scriptIndex, 0);
    EXPECT_EQ(Prefs().GetLastCustomWizardName(), "First");
    EXPECT_EQ(Project().ModelProject()->GetPartCount(), parts);
}

TEST_F(WizardPages, WelcomeNextStartsTheWizardsPart)
{
    WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
    // Next returns the job type it has put in the sheet, here 0 for the preselected 3D job.
    EXPECT_EQ(welcome.Next(), 0);
    EXPECT_EQ(sheet.type, 0);
    EXPECT_EQ(Active().GetName(), "Part set by wizard");
}

TEST_F(WizardPages, WelcomeNextLeavesThe2DJobsProjectToItsFirstPage)
{
    // A second part makes a difference visible: the 2D job's add step clears the project down to
    // one part, and Next must not do that already.
    Project().AddPart();
    const int parts = Project().ModelProject()->GetPartCount();
    const std::string name = Active().GetName();
    WizardWelcomeState welcome(sheet, Project(), NoScriptWizards());
    welcome.checked = WizardWelcomeState::k2D;
    EXPECT_EQ(welcome.Next(), 1);
    EXPECT_EQ(sheet.type, 1);
    EXPECT_EQ(Project().ModelProject()->GetPartCount(), parts);
    EXPECT_EQ(Active().GetName(), name);
}

TEST_F(WizardPages, ScaleWithUniformTakesXForAllAxes)
{
    sheet.type = 0;
    WizardPlacementState scale(sheet, Project(), true, nullptr);
    scale.uniform = 1;
    scale.values[0] = "2";
    // Y and Z hold unusable text on purpose. With the uniform switch on they are neither checked
    // nor read, and X stands in for them.
    scale.values[1] = "abc";
    scale.values[2] = "0";
    EXPECT_TRUE(scale.CheckScale());
    EXPECT_TRUE(scale.Leave());
    EXPECT_DOUBLE_EQ(Active().GetScaleY(), 2.0);
    EXPECT_DOUBLE_EQ(Active().GetScaleZ(), 2.0);
    EXPECT_TRUE(sheet.needsCalculation);
    EXPECT_EQ(Shown(), std::vector<std::string>{});
}

TEST_F(WizardPages, ATypedScaleReachesThePartAtOnceWhenItCan)
{
    sheet.type = 0;
    // The rows build on each other. The refused rows expect 3, 4 and 5, left by the last accepted
    // row, so their order cannot be changed freely.
    struct Case {
        int uniform;
        const char* x;
        const char* y;
        const char* z;
        bool applied;
        double want[3];
    } cases[] = {
        {1, "2", "1", "1", true, {2, 2, 2}},        // Y and Z follow X
        {1, "0.5", "abc", "", true, {0.5, 0.5, 0.5}},
        {0, "3", "4", "5", true, {3, 4, 5}},
        {1, "0", "1", "1", false, {3, 4, 5}},       // half typed: as it was
        {1, "", "1", "1", false, {3, 4, 5}},
        {0, "2", "-1", "1", false, {3, 4, 5}},
        {0, "2", "1", "x", false, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.y + " " + c.z);
        WizardPlacementState scale(sheet, Project(), true, nullptr);
        scale.uniform = c.uniform;
        scale.values[0] = c.x;
        scale.values[1] = c.y;
        scale.values[2] = c.z;
        // Counted before Follow, because a half-typed number is normal while typing and must not
        // bring up a message.
        const std::size_t before = ui.shown().size();
        EXPECT_EQ(scale.Follow(), c.applied);
        EXPECT_EQ(ui.shown().size(), before) << "typing is never told off";
        EXPECT_DOUBLE_EQ(Active().GetScaleX(), c.want[0]);
        EXPECT_DOUBLE_EQ(Active().GetScaleY(), c.want[1]);
        EXPECT_DOUBLE_EQ(Active().GetScaleZ(), c.want[2]);
    }
    EXPECT_TRUE(sheet.needsCalculation);
    // Rotation follows only on leaving the page.
    WizardPlacementState rotate(sheet, Project(), false, nullptr);
    rotate.values[0] = "90";
    // The same call on a rotation page answers false and leaves the part alone, even for a
    // complete number such as 90.
    EXPECT_FALSE(rotate.Follow());
    EXPECT_DOUBLE_EQ(Active().GetRotationX(), 0.0);
}

TEST_F(WizardPages, ScaleAndRotateKeepTheUserOnABadField)
{
    // Zero and negative numbers are readable and get the message about the range, but infinity and
    // NaN are treated like text that is no number. Zero is tried only for scaling.
    struct Case {
        bool scale;
        const char* y;
        const char* message;
    } cases[] = {
        {true, "0", "Error: All scaling-values must be greater than zero"},
        {true, "-1", "Error: All scaling-values must be greater than zero"},
        {true, "abc", "Error: Please enter a number."},
        {true, "inf", "Error: Please enter a number."},
        {false, "nan", "Error: Please enter a number."},
        {false, "12x", "Error: Please enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const std::size_t before = ui.shown().size();
        WizardPlacementState page(sheet, Project(), c.scale, nullptr);
        page.uniform = 0;
        page.values[0] = "1";
        page.values[1] = c.y;
        page.values[2] = "1";
        // The two pages refuse in different calls: scaling in CheckScale, rotation already in
        // Leave. Both answer true when the user may go on.
        const bool stays = c.scale ? !page.CheckScale() : !page.Leave();
        EXPECT_TRUE(stays);
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(Shown().back(), c.message);
    }
    // A refused rotation must leave the part unturned.
    EXPECT_DOUBLE_EQ(Active().GetRotationY(), 0.0);
}

TEST_F(WizardPages, TheSegmentPageFollowsTheTurnedPart)
{
    sheet.type = 0;
    WizardSegmentState segment(sheet, Project());
    segment.Init();
    EXPECT_EQ(segment.texts[1], "10.00"); // maximum X of the 10 x 10 ramp
    // The rotation page is given the segment page and refreshes its texts on leaving. The segment
    // state is declared first, so it outlives the page that points to it.
    WizardPlacementState rotate(sheet, Project(), false, &segment);
    rotate.values[0] = "0";
    rotate.values[1] = "90";
    rotate.values[2] = "0";
    ASSERT_TRUE(rotate.Leave());
    // Turned about Y, the ramp's 1 mm height lies along X.
    EXPECT_EQ(segment.texts[1], "1.00");
    // Turning by 90 degrees about Y sends X to minus Z: the ramp's extent from 0 to 10 along X
    // becomes -10 to 0 along Z.
    EXPECT_EQ(segment.texts[4], "-10.00");
    EXPECT_EQ(segment.texts[5], "0.00");
}

TEST_F(WizardPages, SegmentCustomFieldsApplyAndNextChecksTheMachine)
{
    WizardSegmentState segment(sheet, Project());
    segment.Init();
    EXPECT_FALSE(segment.FieldsEnabled());
    // The radio's id has to be converted into the method number before it is stored. The way back
    // is checked two lines below, so that both directions agree.
    segment.method = WizardSegmentState::MethodOfRadio(WizardSegmentState::kCustom);
    EXPECT_TRUE(segment.FieldsEnabled());
    EXPECT_EQ(WizardSegmentState::RadioOfMethod(segment.method), WizardSegmentState::kCustom);
    segment.texts[0] = "2";
    sheet.needsCalculation = false;
    segment.Apply();
    EXPECT_DOUBLE_EQ(Active().GetSegment().minX, 2.0);
    EXPECT_TRUE(sheet.needsCalculation);
    EXPECT_TRUE(segment.Next());
    // Equal minimum and maximum leave a segment without width, which Next must refuse with a
    // message.
    segment.texts[1] = segment.texts[0];
    EXPECT_FALSE(segment.Next());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find("The segment values are invalid."), std::string::npos);
}

// In inch the segment's fields show inch; left as shown they write the
// segment back bit for bit, and a typed one is read in inch.
TEST_F(WizardPages, InchSegmentFieldsShowInchAndAnUntouchedOneWritesBackAsItWas)
{
    // Accepts either a true result or the custom method being in place afterwards. What was really
    // stored is read back next.
    ASSERT_TRUE(Active().SetSegmentRange(1, 1.2345678, 0.3333333, 0.1234567, 8.7654321, 9.1111111, 0.9876543, 0.0,
                                         360.0) ||
                Active().GetSegmentMethod() == 1);
    const SegmentBox given = Active().GetSegment();
    WizardSheetState inch;
    inch.units = DisplayUnits{1.0 / 25.4, true, "inch"};
    WizardSegmentState segment(inch, Project());
    segment.method = 1;
    segment.Load();
    // Lists the sides in the order of the page's text fields, so that one index serves both.
    double SegmentBox::* const sides[6] = {&SegmentBox::minX, &SegmentBox::maxX, &SegmentBox::minY,
                                           &SegmentBox::maxY, &SegmentBox::minZ, &SegmentBox::maxZ};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(kx::ParseDouble(segment.texts[i].text), given.*sides[i] / 25.4, 0.00005) << i << " " << segment.texts[i];
    segment.Apply();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Active().GetSegment().*sides[i], given.*sides[i]) << "not bit for bit: " << i;
    segment.texts[1] = "0.3";
    segment.Apply();
    // 0.3 inch times 25.4 is 7.62 mm. Only the edited field is converted; the untouched minimum
    // below keeps its exact value.
    EXPECT_DOUBLE_EQ(Active().GetSegment().maxX, 7.62);
    EXPECT_EQ(Active().GetSegment().minX, given.minX);
}

TEST_F(WizardPages, CutterPrecisionListDividesTheDiameterByOddNumbers)
{
    DisplayUnits mm;
    // After 1 the divisors are a power of two plus one, from 3 up to 257. The list ends after nine
    // entries here, although 6 divided by 513 would still be above 0.01.
    EXPECT_EQ(WizardCutterState::PrecisionTexts(6.0, mm),
              (std::vector<std::string>{"6.00  (d/1)", "2.00  (d/3)", "1.20  (d/5)", "0.67  (d/9)", "0.35  (d/17)",
                                        "0.18  (d/33)", "0.09  (d/65)", "0.05  (d/129)", "0.02  (d/257)"}));
    // Entries below 0.01 are left out: 1 divided by 65 is 0.015 and stays, 1 divided by 129 is
    // 0.008 and goes, which leaves seven. A diameter of exactly 0.01 still gives one entry.
    EXPECT_EQ(WizardCutterState::PrecisionTexts(1.0, mm).size(), 7u);
    EXPECT_TRUE(WizardCutterState::PrecisionTexts(0.009, mm).empty());
    EXPECT_EQ(WizardCutterState::PrecisionTexts(0.01, mm), std::vector<std::string>{"0.01  (d/1)"});
}

TEST_F(WizardPages, ChoosingACutterPresetsEntryThreeAndD1StoresTheDiameter)
{
    WizardCutterState cutter(sheet, Project());
    const unsigned buttons = cutter.Init();
    ASSERT_FALSE(cutter.cutters.empty());
    ASSERT_EQ(buttons, kWizBack | kWizNext);
    // Takes a cutter other than the selected one if the library has more than one, and otherwise
    // the only one.
    const int other = cutter.cutter == 0 && cutter.cutters.size() > 1 ? 1 : 0;
    sheet.needsCalculation = false;
    EXPECT_EQ(cutter.SelectCutter(other), kWizBack | kWizNext);
    EXPECT_TRUE(sheet.needsCalculation);
    EXPECT_EQ(Active().GetOperation(0)->GetCutter()->GetName(), cutter.cutters[other]);
    const double d = Project().GetCutterDiameter();
    ASSERT_GE(cutter.precision.size(), 4u);
    // The index counts from 0, so 3 is the fourth entry, d/9.
    EXPECT_EQ(cutter.distance, 3);
    EXPECT_EQ(cutter.stepsize, 3);
    cutter.distance = 0;
    cutter.Next();
    const auto& operation = static_cast<const Operation&>(*Active().GetOperation(0));
    EXPECT_DOUBLE_EQ(operation.GetToolpathDistance(false), d);
    // The stored value is the diameter divided by 9, not the rounded text of the entry: for 6 mm
    // that is 0.6667, where the list shows 0.67.
    EXPECT_DOUBLE_EQ(operation.GetToolpathStepsize(false), d / 9);
}

TEST_F(WizardPages, ADefaultCutterOutsideTheLibraryLeavesOnlyBack)
{
    Operation* model = GetDefaultPart(&TheDefaultProject)->GetLastOperation3D();
    ASSERT_TRUE(model);
    Cutter stranger;
    stranger.SetName("not in the library");
    Cutter* kept = model->GetCutter();
    // Init looks up the default operation's cutter in the library. The local cutter must not stay
    // in the global defaults, so the old one returns before the checks.
    model->SetCutter(&stranger);
    WizardCutterState cutter(sheet, Project());
    const unsigned buttons = cutter.Init();
    model->SetCutter(kept);
    EXPECT_EQ(buttons, kWizBack);
    EXPECT_EQ(cutter.cutter, -1);
}

TEST_F(WizardPages, AutomaticSpeedsOfTheDefaultCutterReachTheFirstOperation)
{
    Operation* model = GetDefaultPart(&TheDefaultProject)->GetLastOperation3D();
    Cutter* cutter = model->GetCutter();
    const bool wasAuto = cutter->GetUseAutoSpeeds();
    cutter->SetUseAutoSpeeds(true);
    cutter->SetAutoFeedrate(1234);
    cutter->SetAutoSpindlespeed(15000);
    // Init alone has to carry the speeds over, since the preselected cutter is used without the
    // user choosing one.
    WizardCutterState page(sheet, Project());
    page.Init();
    // Switched back before the checks, so the operation must already hold the speeds itself.
    cutter->SetUseAutoSpeeds(wasAuto);
    EXPECT_DOUBLE_EQ(Active().GetOperation(0)->GetFeedrate(), 1234);
    EXPECT_EQ(Active().GetOperation(0)->GetSpindlespeed(), 15000);
}

TEST_F(WizardPages, CalculateRunsInlineAndOnlyRealToolpathsCount)
{
    ASSERT_EQ(SetInt(0, 0, 3020, 1), 0);
    WizardCalculateState calculate(sheet, Project());
    sheet.needsCalculation = true;
    EXPECT_TRUE(calculate.ButtonEnabled());
    EXPECT_EQ(calculate.Buttons(), kWizBack);
    // Hides the operations before calculating, so that the state after Back can be checked at the
    // end of the test.
    Active().SetOperationsShown(false, -1, nullptr);
    EXPECT_TRUE(calculate.Calculate(0));
    EXPECT_EQ(ReadInt(0, 0, 3020), 1);
    // A successful run clears the need for a calculation, which greys the button and opens the way
    // to the next page.
    EXPECT_FALSE(sheet.needsCalculation);
    EXPECT_FALSE(calculate.ButtonEnabled());
    EXPECT_EQ(calculate.Buttons(), kWizBack | kWizNext);
    EXPECT_EQ(ReadInt(0, 0, 271), 1);
    calculate.Back(0);
    EXPECT_TRUE(Active().AreNoOperationsShown(0));
}

TEST_F(WizardPages, WriteNCEndsWithTheFineTuningNoteAndRemembersTheFile)
{
    WizardWriteNCState write(sheet, Project(), 0);
    const std::string note = LoadStr(116);
    // Tests that the explanation ends with the note. It must be at least as long as the note, or
    // the start position wraps round and substr throws.
    EXPECT_EQ(write.Explanation().substr(write.Explanation().size() - note.size()), note);
    // Unlike the 2D job's page, this one offers Finish before anything is written.
    EXPECT_EQ(write.Buttons(), kWizBack | kWizFinish);
    EXPECT_FALSE(write.Write(0)); // nobody chose a file
    EXPECT_FALSE(write.written);
    EXPECT_TRUE(write.firstFile.empty());
    EXPECT_EQ(write.Buttons(), kWizBack | kWizFinish);
    const std::string path = (folders.dir / "out.nc").string();
    // The same call succeeds once a file name is known. Back then disappears, and the page
    // remembers the first file it wrote.
    Project().SetStandardNCOutputFile(path);
    EXPECT_TRUE(write.Write(0));
    EXPECT_EQ(write.Buttons(), kWizFinish);
    EXPECT_FALSE(write.firstFile.empty());
    EXPECT_TRUE(std::filesystem::exists(write.firstFile));
}

} // namespace
} // namespace kxtest
