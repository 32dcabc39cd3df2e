#pragma once

#include <string>

#include "wizard/steps/WizardPageStates.h"
#include "wizard/steps/WizardSequence.h"

// The pages of the wizard's jobs on a rotation axis without windows: the
// axis switched on, the model centred on it, the number of sides and the
// bottom level.
namespace kx {

// RotationAxis: rotary milling of the wizard's part, or the reason why not.
class WizardRotationAxisState {
public:
    WizardRotationAxisState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    std::string explanation;
    std::string hint; // empty: the template's own
    // Every 3D operation without borders; the buttons (Finish alone when
    // the machine has no rotation axis).
    unsigned Activate();
    // Rotary milling on, the upper half, no Z translation.
    void Next();

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// The Rotate page's work in these jobs when it is shown: the explanation it
// shows (empty: the template's own); an N-sided part is centred on the axis.
std::string WizardRotateOnAxis(const WizardSheetState& sheet, CProject& project);

// AdjustAxis: the model centred on the axis or not.
class WizardAdjustAxisState {
public:
    explicit WizardAdjustAxisState(CProject& project) : project_(project) {}
    int centre = 1;
    void Leave();

private:
    CProject& project_;
};

// Bottom: the lowest level the parts are machined to.
class WizardBottomState {
public:
    enum Radio : int { kLowest = 1601, kHalfway = 1602, kCustom = 1603 };
    WizardBottomState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    int checked = kHalfway;
    std::string level; // edit 1600, display unit
    bool LevelEnabled() const { return checked == kCustom; }
    static std::string Explanation();
    // The page made: halfway applied, the level field left empty.
    void Init();
    // The controls read: the level of the checked radio applied to every
    // part, unless the page is to skip this once; false, nothing applied,
    // while the custom level is no number.
    bool Read();
    // Next: false when the custom level is no number (reported) or, without
    // a message, when the level is above the block.
    bool Next();

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// SetSides: the number of sides, made into turned and chained copies.
class WizardSetSidesState {
public:
    WizardSetSidesState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    static constexpr int kMostSides = 360;
    std::string sides = "4";
    // The number as the field reads it: leading digits, 0 for none.
    static long SidesOf(const std::string& text);
    // Next: the copies made and set up; false, with the field's range
    // message and nothing made, for more sides than the axis has degrees.
    bool Next();

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

} // namespace kx
