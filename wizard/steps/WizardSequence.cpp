/*
 * Describes the wizard's jobs as plain data: the pages of a job in order, their pictures and help
 * topics, the step count with its dots, and the button states. The results depend on the arguments
 * alone, so there is no state to keep in step. WizardPagesForType is the central list, and
 * WizardStepOf counts its entries. A page added there therefore shifts the step numbers by itself,
 * but still needs its picture and its home job in the two switches.
 */
#include "wizard/steps/WizardSequence.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace kx {

int WizardPictureOf(int templateId)
{
    // Templates may share a picture: Segment, Dimensions and Bottom all use 181, and the 2D Add
    // and Remove pages 301.
    switch (templateId) {
    case kWizardPageWelcome: return 183;
    case kWizardPageLoadGeom: return 197;
    case kWizardPageRotate: return 177;
    case kWizardPageScale: return 180;
    case kWizardPageSegment: return 181;
    case kWizardPageCutter: return 179;
    case kWizardPageCalculate: return 182;
    case kWizardPageWriteNC: return 178;
    case kWizardPageBridges: return 207;
    case kWizardPageDimensions: return 181;
    case kWizardPageSecondPart: return 206;
    case kWizardPageTwoSidedDone: return 208;
    case kWizardPage2DAdd: return 301;
    case kWizardPage2DRemove: return 301;
    case kWizardPage2DLoadGeom: return 289;
    case kWizardPage2DSetZDepth: return 292;
    case kWizardPage2DCutter: return 303;
    case kWizardPage2DCalculate: return 294;
    case kWizardPage2DWriteNC: return 296;
    case kWizardPageRotationAxis: return 205;
    case kWizardPageAdjustAxis: return 204;
    case kWizardPageBottom: return 181;
    case kWizardPageSetSides: return 280;
    default: return 0;
    }
}

namespace {

// The job a page template was made for.
int HomeJobOf(int templateId)
{
    switch (templateId) {
    case kWizardPage2DAdd:
    case kWizardPage2DRemove:
    case kWizardPage2DLoadGeom:
    case kWizardPage2DSetZDepth:
    case kWizardPage2DCutter:
    case kWizardPage2DCalculate:
    case kWizardPage2DWriteNC: return kWizardBasic2D;
    case kWizardPageBridges:
    case kWizardPageDimensions:
    case kWizardPageSecondPart:
    case kWizardPageTwoSidedDone: return kWizardTwoSided;
    case kWizardPageRotationAxis:
    case kWizardPageAdjustAxis:
    case kWizardPageBottom: return kWizardRotationAxis;
    case kWizardPageSetSides: return kWizardNSided;
    // Also taken by the common pages, such as Rotate, Scale and Cutter, which other jobs borrow
    // from the basic 3D job.
    default: return kWizardBasic3D;
    }
}

constexpr int kHelpIdBase = 0x20000;
// Above every template id, below the help-id base of the next kind.
constexpr int kBorrowedPageBlock = 0x1000;

} // namespace

int WizardHelpContext(int type, int templateId)
{
    // Without a job yet, or in the script wizard, there is no chapter to choose, so the template's
    // own topic stands.
    if (templateId == kWizardPageWelcome || type < kWizardBasic3D || type >= kWizardScript ||
        HomeJobOf(templateId) == type)
        return kHelpIdBase + templateId;
    // The +1 keeps job 0 clear of the unshifted topics. The Cutter page (167, or 0xA7) in the
    // rotation axis job (3) gives 0x20000 + 0x4000 + 0xA7 = 0x240A7.
    return kHelpIdBase + kBorrowedPageBlock * (type + 1) + templateId;
}

std::string WizardPictureResource(int pictureId)
{
    return "IDB_WIZARD_" + std::to_string(pictureId);
}

bool IsWizardTypeBuilt(int type)
{
    return type == kWizardBasic3D || type == kWizardTwoSided || type == kWizardBasic2D || type == kWizardRotationAxis ||
           type == kWizardNSided || type == kWizardScript;
}

std::vector<WizardPageEntry> WizardPagesForType(int type)
{
    // The script type passes this test but matches no branch below, so it gets an empty list and
    // no exception.
    if (!IsWizardTypeBuilt(type))
        throw std::invalid_argument("the wizard has no pages for job type " + std::to_string(type));
    std::vector<WizardPageEntry> pages;
    if (type == kWizardBasic3D)
        for (int page : {kWizardPageLoadGeom, kWizardPageRotate, kWizardPageScale, kWizardPageSegment,
                         kWizardPageCutter, kWizardPageCalculate, kWizardPageWriteNC})
            pages.push_back({page, WizardPictureOf(page), type});
    if (type == kWizardTwoSided) {
        // Calculate and WriteNC appear twice, once per side, and only kind tells the two entries
        // apart. The side values 1 and 2 equal the 2D and two-sided job types, yet stay
        // unambiguous on these templates because the 2D job has Calculate and WriteNC templates of
        // its own.
        const std::pair<int, int> twoSided[] = {
            {kWizardPageLoadGeom, type},         {kWizardPageRotate, type},
            {kWizardPageScale, type},            {kWizardPageCutter, type},
            {kWizardPageBridges, type},          {kWizardPageDimensions, type},
            {kWizardPageCalculate, kWizardFirstSide}, {kWizardPageWriteNC, kWizardFirstSide},
            {kWizardPageSecondPart, type},       {kWizardPageCalculate, kWizardSecondSide},
            {kWizardPageWriteNC, kWizardSecondSide}, {kWizardPageTwoSidedDone, type}};
        for (const auto& [page, kind] : twoSided)
            pages.push_back({page, WizardPictureOf(page), kind});
    }
    // The 2D job's scale page is the Scale template with the Z field hidden.
    if (type == kWizardBasic2D)
        for (int page : {kWizardPage2DAdd, kWizardPage2DRemove, kWizardPage2DLoadGeom, kWizardPageScale,
                         kWizardPage2DSetZDepth, kWizardPage2DCutter, kWizardPage2DCalculate, kWizardPage2DWriteNC})
            pages.push_back({page, WizardPictureOf(page), type});
    // Around the rotation axis the Calculate and WriteNC pages' kind is the
    // job type.
    if (type == kWizardRotationAxis)
        for (int page : {kWizardPageRotationAxis, kWizardPageLoadGeom, kWizardPageRotate, kWizardPageAdjustAxis,
                         kWizardPageScale, kWizardPageCutter, kWizardPageBridges, kWizardPageBottom,
                         kWizardPageCalculate, kWizardPageWriteNC})
            pages.push_back({page, WizardPictureOf(page), type});
    if (type == kWizardNSided)
        for (int page : {kWizardPageRotationAxis, kWizardPageLoadGeom, kWizardPageRotate, kWizardPageScale,
                         kWizardPageCutter, kWizardPageSetSides, kWizardPageBridges, kWizardPageBottom,
                         kWizardPageCalculate, kWizardPageWriteNC})
            pages.push_back({page, WizardPictureOf(page), type});
    return pages;
}

WizardStep WizardStepOf(int type, std::size_t position)
{
    // The type is tested first because WizardPagesForType throws for one it doesn't know; here
    // that simply means 0 of 0.
    const std::size_t pages = IsWizardTypeBuilt(type) ? WizardPagesForType(type).size() : 0;
    if (position >= pages)
        return {};
    // Welcome is step 1, hence the offsets: position 0 of the basic 3D job, with its 7 pages, is
    // step 2 of 8.
    return {static_cast<int>(position) + 2, static_cast<int>(pages) + 1};
}

std::vector<int> WizardDotCentres(int steps, int width)
{
    // A dot 6 pixels across, with a margin of 8 at either end.
    constexpr int kSpacing = 12, kMargin = 8 + 3;
    std::vector<int> centres;
    if (steps <= 0)
        return centres;
    // Eight steps in 100 pixels: (100 - 22) / 7 gives 11, less than 12, so the dots stand 11 apart
    // and run from 11 to 88. A single step has no gap to divide by and lands in the middle.
    const int spacing = steps > 1 ? std::min(kSpacing, (width - 2 * kMargin) / (steps - 1)) : 0;
    const int first = (width - spacing * (steps - 1)) / 2;
    for (int i = 0; i < steps; ++i)
        centres.push_back(first + i * spacing);
    return centres;
}

WizardButtonStates WizardButtonsOf(unsigned flags)
{
    // Either Finish flag hides Next, even when kWizNext is set too. With kWizDisabledFinish alone,
    // Finish is shown but can't be pressed.
    const bool finish = (flags & (kWizFinish | kWizDisabledFinish)) != 0;
    return {(flags & kWizBack) != 0, !finish, !finish && (flags & kWizNext) != 0, finish,
            (flags & kWizFinish) != 0};
}

} // namespace kx
