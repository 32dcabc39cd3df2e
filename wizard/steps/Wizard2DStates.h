#pragma once

#include <string>
#include <vector>

#include "wizard/steps/WizardPageStates.h"

// The state and rules of the pages of the wizard's basic 2D job, without
// windows: one part with one 2D operation that follows an outline at the
// pen-down level.
namespace kx {

// 2DAdd and 2DRemove: a page whose one button runs its step once; Next comes
// with the step.
class Wizard2DStepState {
public:
    enum Step { kAdd, kRemove };
    Wizard2DStepState(CProject& project, Step step) : project_(project), step_(step) {}
    bool buttonEnabled = true;
    unsigned Buttons() const;
    void Press();

private:
    CProject& project_;
    Step step_;
};

// 2DLoadGeom: the outline file in the 2D operation.
class Wizard2DLoadGeomState {
public:
    explicit Wizard2DLoadGeomState(CProject& project) : project_(project) {}
    bool loaded = false;
    unsigned Buttons() const;
    // The file dialog and the load; false changes nothing.
    bool Load();

private:
    CProject& project_;
};

// Scale2D: the factors typed on the Scale page go to the 2D operation's
// scale of the outline, not to the part.
class Wizard2DScaleState {
public:
    Wizard2DScaleState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    // Leaving the page either way; false, nothing applied, for an
    // unreadable field.
    bool Leave(const WizardPlacementState& typed);
    // A scale typed: applied at once when X and Y read as numbers above 0,
    // so that the 2D figures follow it; true when applied.
    bool Follow(const WizardPlacementState& typed);

private:
    void Apply(const double v[2]);
    WizardSheetState& sheet_;
    CProject& project_;
};

// 2DSetZDepth: the pen-down level of the 2D operation, at or below the top
// of the material (Z = 0).
class Wizard2DPenDownState {
public:
    Wizard2DPenDownState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    ShownText level; // in the display unit
    std::string unit;
    // The operation's level, when its page is first shown.
    void Init();
    // The level typed, in mm, as the page reads any text: the number it
    // starts with (a text without one is 0); nothing above 0 passes.
    // False for a level above the top.
    static bool ReadLevel(const ShownText& text, const DisplayUnits& units, double& mm);
    // Next: the level to the operation; false, with text 133, stays.
    bool Next();

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// 2DCutter: the library cutter of the 2D operation, preselected from the
// default part's 2D operation.
class Wizard2DCutterState {
public:
    explicit Wizard2DCutterState(CProject& project) : project_(project) {}
    std::vector<std::string> cutters;
    int cutter = -1;
    void Init();
    unsigned Buttons() const;
    // Leaving the page: the chosen cutter into the 2D operation.
    void Leave();

private:
    CProject& project_;
};

// 2DCalculate: the toolpath of the 2D operation, calculated while the user
// waits.
class Wizard2DCalculateState {
public:
    Wizard2DCalculateState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    bool calculated = false;
    unsigned Activate();
    unsigned Buttons() const;
    bool Calculate(int view);

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// 2DWriteNC: the NC program; Finish comes with the written file.
class Wizard2DWriteNCState {
public:
    explicit Wizard2DWriteNCState(CProject& project) : project_(project) {}
    bool written = false;
    // The page is shown: Finish waits for the file, written again.
    unsigned Activate();
    unsigned Buttons() const;
    bool Write(int view);

private:
    CProject& project_;
};

} // namespace kx
