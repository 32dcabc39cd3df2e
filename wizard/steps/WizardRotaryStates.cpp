/*
 * Holds the work of the rotary wizard pages, with no window code: a page's state turns its radio
 * or field values into calls on the project. The sheet state, shared by reference, carries the job
 * type, the units and the support sizes from page to page. The Next and Read steps that change
 * parts or the segment raise needsCalculation there. Bottom applies its level as soon as Init
 * runs, and again on Next.
 */
#include "wizard/steps/WizardRotaryStates.h"

#include <cstdlib>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/Project.h"

namespace kx {

namespace {

constexpr unsigned kEnterIntegerBetween = 30960;
constexpr unsigned kErrorCaption = 288;

} // namespace

// ---------------------------------------------------------------- RotationAxis

unsigned WizardRotationAxisState::Activate()
{
    unsigned buttons = kWizBack | kWizNext;
    // Cleared first because the state can be shown again after an activation that had set the
    // hint.
    hint.clear();
    if (project_.HasRotationAxis()) {
        explanation = LoadStr(sheet_.type == kWizardNSided ? 132 : 121);
    } else {
        explanation = LoadStr(120);
        hint = LoadStr(119);
        buttons = kWizFinish;
    }
    project_.OperationSetAmbientSize(0, 0.0, 0.0);
    return buttons;
}

void WizardRotationAxisState::Next()
{
    project_.PartSetOperationType(true);
    project_.PartSetSegment(2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    project_.SetProjectValueInt(0, 0, 1138, 0);
    sheet_.needsCalculation = true;
}

std::string WizardRotateOnAxis(const WizardSheetState& sheet, CProject& project)
{
    if (sheet.type == kWizardRotationAxis)
        return LoadStr(117);
    // Only the N-sided job is centred here; the rotation axis job has the AdjustAxis page for that
    // choice.
    if (sheet.type == kWizardNSided)
        project.PartSetCentreRotAxis(true);
    return std::string();
}

// ---------------------------------------------------------------- AdjustAxis

void WizardAdjustAxisState::Leave()
{
    project_.PartSetCentreRotAxis(centre == 1);
}

// ---------------------------------------------------------------- Bottom

std::string WizardBottomState::Explanation()
{
    return LoadStr(456);
}

void WizardBottomState::Init()
{
    checked = kHalfway;
    Read();
    // Read has emptied the field already, except when it was skipped; this covers that case.
    level.clear();
}

bool WizardBottomState::Read()
{
    // Bridges sets this flag when the user goes back in an N-sided job. It is used up here, before
    // the radios are looked at, so the following Read applies the level again.
    if (sheet_.skipBottomOnce) {
        sheet_.skipBottomOnce = false;
        return true;
    }
    if (checked == kCustom) {
        double typed = 0.0;
        if (!ReadFieldNumber(level, typed))
            return false;
        project_.SetSegmentByDepth(typed / sheet_.units.factor, 1);
        level = "0";
    } else {
        level.clear();
        project_.SetSegmentByDepth(0.0, checked == kLowest ? 0 : 2);
    }
    sheet_.needsCalculation = true;
    return true;
}

bool WizardBottomState::Next()
{
    if (!Read()) {
        ReportFieldNotANumber();
        return false;
    }
    // The level the field holds after reading: 0 for Custom, none (0)
    // otherwise, so that this only refuses a block whose top is below 0.
    return project_.SetSegmentByDepth(std::atof(level.c_str()), 4);
}

// ---------------------------------------------------------------- SetSides

long WizardSetSidesState::SidesOf(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

bool WizardSetSidesState::Next()
{
    const long n = SidesOf(sides);
    // Compared as a long, before the cast to int, so an oversized entry is refused instead of
    // being narrowed. No digits count as 0 and pass.
    if (n > kMostSides) {
        ShowMessage(FormatText(LoadStr(kEnterIntegerBetween), {0, kMostSides}), LoadStr(kErrorCaption),
                    kMsgOk | kMsgIconWarning);
        return false;
    }
    project_.WizardMakeRotatedCopies(static_cast<int>(n), sheet_.sidesSupportSize, sheet_.sidesHeight);
    project_.WizardSetupParts(sheet_.sidesHeight);
    sheet_.needsCalculation = true;
    return true;
}

} // namespace kx
