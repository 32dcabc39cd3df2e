/*
 * Holds the rules of the basic 2D job's wizard pages: which sheet buttons each page offers, and
 * when its input reaches the project. The pages work on one project object, and values typed or
 * chosen go directly to its 2D operation. The placement state lends its field reading to the scale
 * page, and the 3D job's calculation state does the work of the calculate page. A changed scale
 * raises the sheet's needsCalculation flag. The calculate and write pages forget their result
 * whenever they are activated, so that step has to be repeated.
 */
#include "wizard/steps/Wizard2DStates.h"

#include <cmath>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/Operation2D.h"
#include "model/Part.h"
#include "wizard/steps/WizardSequence.h"

namespace kx {

namespace {

// The value ids of the 2D operation the pages set.
constexpr std::int32_t kIdScaleX = 140;
constexpr std::int32_t kIdScaleY = 141;
constexpr std::int32_t kIdPenDown = 160;
constexpr unsigned kTextLevelAboveTop = 133;
constexpr unsigned kWizardCaption = 248;

} // namespace

// ---------------------------------------------------------------- 2DAdd, 2DRemove

unsigned Wizard2DStepState::Buttons() const
{
    return buttonEnabled ? 0u : kWizNext;
}

// Runs the step and then clears buttonEnabled, which is also what makes Buttons offer Next.
void Wizard2DStepState::Press()
{
    if (step_ == kAdd)
        project_.WizardStart2DProject();
    else
        project_.WizardRemoveExtraOperations();
    buttonEnabled = false;
}

// ---------------------------------------------------------------- 2DLoadGeom

unsigned Wizard2DLoadGeomState::Buttons() const
{
    return loaded ? kWizBack | kWizNext : 0u;
}

bool Wizard2DLoadGeomState::Load()
{
    if (!project_.WizardLoad2DGeometry(std::string()))
        return false;
    loaded = true;
    return true;
}

// ---------------------------------------------------------------- Scale2D

bool Wizard2DScaleState::Leave(const WizardPlacementState& typed)
{
    // Three elements although only X and Y are used: Read fills Z as well, so a shorter array
    // would be overrun.
    double v[3];
    if (!typed.Read(v))
        return false;
    Apply(v);
    return true;
}

// Runs while the user types, so it reads without a message box. Z only has to be readable; its
// sign does not matter here because Apply ignores it.
bool Wizard2DScaleState::Follow(const WizardPlacementState& typed)
{
    double v[3];
    if (!typed.ReadQuietly(v) || v[0] <= 0.0 || v[1] <= 0.0)
        return false;
    Apply(v);
    return true;
}

void Wizard2DScaleState::Apply(const double v[2])
{
    double before[2] = {0.0, 0.0};
    project_.GetProjectValueDouble(0, 0, kIdScaleX, &before[0]);
    project_.GetProjectValueDouble(0, 0, kIdScaleY, &before[1]);
    project_.SetProjectValueDouble(0, 0, kIdScaleX, v[0]);
    project_.SetProjectValueDouble(0, 0, kIdScaleY, v[1]);
    // The flag is only raised here, never cleared, so writing back unchanged factors keeps a
    // change noted by another page.
    if (before[0] != v[0] || before[1] != v[1])
        sheet_.needsCalculation = true;
}

// ---------------------------------------------------------------- 2DSetZDepth

void Wizard2DPenDownState::Init()
{
    unit = sheet_.units.unit;
    double mm = 0.0;
    project_.GetProjectValueDouble(0, 0, kIdPenDown, &mm);
    level = sheet_.units.Length(mm);
}

bool Wizard2DPenDownState::ReadLevel(const ShownText& text, const DisplayUnits& units, double& mm)
{
    // The sign is tested before the unit conversion, on the number as typed. "3" is refused, "-5"
    // goes through ParseLength, and "-inf" or NaN gives 0, the top of the material.
    const double typed = ParseDouble(text.text);
    // Infinity above the top is refused like any level there; any other
    // text that is no finite number reads as no number at all.
    if (typed > 0.0)
        return false;
    mm = std::isfinite(typed) ? units.ParseLength(text) : 0.0;
    return true;
}

bool Wizard2DPenDownState::Next()
{
    double mm = 0.0;
    if (!ReadLevel(level, sheet_.units, mm)) {
        ShowMessage(LoadStr(kTextLevelAboveTop), LoadStr(kWizardCaption), kMsgOk);
        return false;
    }
    project_.SetProjectValueDouble(0, 0, kIdPenDown, mm);
    return true;
}

// ---------------------------------------------------------------- 2DCutter

void Wizard2DCutterState::Init()
{
    // Without a 2D operation (or its template) in the default part there is
    // no cutter to preselect: the user chooses one.
    const Operation2D* model = GetDefaultPart(&TheDefaultProject)->GetLastOperation2D();
    cutter = ListLibraryCutters(cutters, model ? model->GetCutter() : nullptr);
}

unsigned Wizard2DCutterState::Buttons() const
{
    return cutter >= 0 ? kWizBack | kWizNext : kWizBack;
}

void Wizard2DCutterState::Leave()
{
    // With no cutter chosen the operation keeps the one it has.
    if (cutter >= 0 && cutter < static_cast<int>(cutters.size()))
        project_.operationSetCutter(cutters[cutter]);
}

// ---------------------------------------------------------------- 2DCalculate

unsigned Wizard2DCalculateState::Activate()
{
    // Coming back to this page asks for a new calculation before Next, whatever the sheet's
    // needsCalculation says.
    calculated = false;
    return Buttons();
}

unsigned Wizard2DCalculateState::Buttons() const
{
    return calculated ? kWizBack | kWizNext : kWizBack;
}

bool Wizard2DCalculateState::Calculate(int view)
{
    // The 3D job's calculation: inline, and done only with every toolpath
    // there.
    WizardCalculateState calculation(sheet_, project_);
    calculated = calculation.Calculate(view);
    return calculated;
}

// ---------------------------------------------------------------- 2DWriteNC

unsigned Wizard2DWriteNCState::Activate()
{
    written = false;
    return Buttons();
}

unsigned Wizard2DWriteNCState::Buttons() const
{
    // Back disappears once the file is written, leaving Finish as the way on.
    return written ? kWizFinish : kWizBack | kWizDisabledFinish;
}

bool Wizard2DWriteNCState::Write(int view)
{
    if (!project_.WriteNCProgram(view))
        return false;
    written = true;
    return true;
}

} // namespace kx
