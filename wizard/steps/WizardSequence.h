#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Which pages the step-by-step wizard shows for a job, and what the wizard
// buttons of a page's flags look like: no window needed.
namespace kx {

// The job types of the Welcome page.
enum WizardType : int {
    kWizardNoType = -1,
    kWizardBasic3D = 0,
    kWizardBasic2D = 1,
    kWizardTwoSided = 2,
    kWizardRotationAxis = 3,
    kWizardNSided = 4,
    kWizardScript = 5,
};

// The pages by their template ids (also their help topics).
enum WizardTemplate : int {
    kWizardPageWelcome = 105,
    kWizardPageLoadGeom = 2049,
    kWizardPageRotate = 162,
    kWizardPageScale = 163,
    kWizardPageSegment = 164,
    kWizardPageCutter = 167,
    kWizardPageCalculate = 168,
    kWizardPageWriteNC = 169,
    kWizardPageBridges = 190,
    kWizardPageDimensions = 191,
    kWizardPageSecondPart = 2054,
    kWizardPageTwoSidedDone = 192,
    kWizardPage2DAdd = 299,
    kWizardPage2DRemove = 2057,
    kWizardPage2DLoadGeom = 290,
    kWizardPage2DSetZDepth = 298,
    kWizardPage2DCutter = 304,
    kWizardPage2DCalculate = 293,
    kWizardPage2DWriteNC = 297,
    kWizardPageRotationAxis = 199,
    kWizardPageAdjustAxis = 200,
    kWizardPageBottom = 166,
    kWizardPageSetSides = 274,
};

// The kinds of the Calculate and WriteNC pages of a two-sided job.
enum WizardSideKind : int {
    kWizardFirstSide = 1,
    kWizardSecondSide = 2,
};

struct WizardPageEntry {
    int templateId;
    int pictureId;
    // The job kind of a Calculate or WriteNC page; the type otherwise.
    int kind;
    bool operator==(const WizardPageEntry&) const = default;
};

// The help context of a page in the job of type. Each job explains its
// pages in a chapter of its own in the help book. A page keeps the topic of
// its template (its template id above the resource help-id base) in the job
// it was made for, and the Welcome page in every job; a page that another
// job borrows has its topic in that job's chapter, in a block of contexts
// of the job's own above the base.
int WizardHelpContext(int type, int templateId);

// The picture resource of a page template; 0 for an unknown template.
int WizardPictureOf(int templateId);
// The name of the built-in bitmap resource of a picture id.
std::string WizardPictureResource(int pictureId);
// Whether the pages of a job type exist: the Welcome page offers no other.
bool IsWizardTypeBuilt(int type);
// The pages that follow the Welcome page for type: none for the script
// wizard; std::invalid_argument for a type whose pages are not built.
std::vector<WizardPageEntry> WizardPagesForType(int type);

// Where a page stands in its job: step of steps, the Welcome page the
// first; 0 of 0 where there is no job yet.
struct WizardStep {
    int step = 0;
    int steps = 0;
    bool operator==(const WizardStep&) const = default;
};
// The step of the page at position (0 the first) among the pages that
// follow the Welcome page for type: every page of a job counts, so the
// number of steps stays that of the job from its first page to its last.
WizardStep WizardStepOf(int type, std::size_t position);
// The centres of the dots of the steps across a strip width pixels wide,
// 12 pixels apart, or closer when that many do not fit; centred.
std::vector<int> WizardDotCentres(int steps, int width);

// The wizard button flags of the pages.
inline constexpr unsigned kWizBack = 0x1;
inline constexpr unsigned kWizNext = 0x2;
inline constexpr unsigned kWizFinish = 0x4;
inline constexpr unsigned kWizDisabledFinish = 0x8;

// What the sheet shows for a page's flags: Finish takes Next's place.
struct WizardButtonStates {
    bool backEnabled;
    bool nextShown;
    bool nextEnabled;
    bool finishShown;
    bool finishEnabled;
    bool operator==(const WizardButtonStates&) const = default;
};
WizardButtonStates WizardButtonsOf(unsigned flags);

} // namespace kx
