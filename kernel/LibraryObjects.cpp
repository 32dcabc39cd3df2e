/*
 * Answers scripts' questions about cutters, machines and postprocessors by name, and opens the
 * dialogs that edit those libraries. A property getter looks its name up in the global library,
 * then passes the entry, or null, to Property, which reads the value or falls back to the caller's
 * substitute. The three EditInDialog methods work out which entry the given project is using and
 * leave the rest to EditLibraryInDialog. A missing library is an exception, while an unknown name
 * is an ordinary answer, so callers can meet both outcomes.
 */
#include "kernel/LibraryObjects.h"

#include <stdexcept>

#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

bool EditLibraryInDialog(const LibraryDialogKind& kind, Library_ToolBase* library, const std::string& preselected)
{
    // Tested before anything is shown: SaveModified below dereferences the pointer, and the
    // EditInDialog methods pass their library global on unchecked.
    if (!library)
        throw std::logic_error("The kernel has no tool libraries: it was loaded for its set-up.");
    // Comes before the warning, so that a run without dialogs is not first asked to confirm an
    // edit that cannot take place.
    IProjectDialogs* dialogs = DialogsOrRefusal(kind.headlessText);
    if (!dialogs)
        return false;
    // Just the value 1 asks; a stored 0 or 2 goes straight to the dialog. A missing value reads as
    // 1, so a fresh profile gets the warning.
    if (KernelProfile().GetInt("Settings", kind.warningValue, 1) == 1 &&
        ShowMessage(LoadStr(kind.warningText), LoadStr(275), kMsgOkCancel | kMsgIconWarning) != kButtonOk)
        return false;
    // The result is kept in a variable so that SaveModified runs before the return, for a false
    // answer as well as a true one.
    const bool done = dialogs->EditToolLibrary(kind.dialogId, preselected);
    library->SaveModified();
    return done;
}

namespace {

Library_Cutter& Cutters()
{
    // Turns a null library into an exception here, so the callers can use the reference without a
    // test of their own.
    if (!TheCutterLibrary)
        throw std::logic_error("The kernel has no cutter library: it was loaded for its set-up.");
    return *TheCutterLibrary;
}

Cutter* FindCutter(const std::string& name)
{
    // The cast is unchecked and relies on the cutter library holding Cutter entries. A null from
    // FindByName stays null through it, which Property then handles.
    return static_cast<Cutter*>(Cutters().FindByName(name));
}

MillingMachine* FindMachine(const std::string& name)
{
    if (!TheMachineLibrary)
        throw std::logic_error("The kernel has no machine library: it was loaded for its set-up.");
    return static_cast<MillingMachine*>(TheMachineLibrary->FindByName(name));
}

// The value of the named entry's property, or none for a name the library
// does not hold.
template <class Value, class Tool, class Get>
Value Property(Tool* tool, Value none, Get get)
{
    // Value is deduced from none, so the literal a getter passes sets the result type: 0.0 gives
    // double, 0 gives int and false gives bool. Changing 0.0 to 0 would cut a diameter of 6.35
    // down to 6.
    return tool ? static_cast<Value>(get(*tool)) : none;
}

} // namespace

// ------------------------------------------------------------------ cutters

CLibraryCutter::~CLibraryCutter() = default;

bool CLibraryCutter::EditInDialog(IDispatch* project)
{
    // Stays empty as soon as one link of the chain is missing: no project, no active part, a
    // selected tree item whose text names no operation, or an operation without a cutter. The
    // dialog still opens then, with no entry named.
    std::string preselected;
    if (CProject* owner = FromIDispatch<CProject>(project))
        if (Part* part = owner->GetActivePartIfAny())
            if (Operation_Base* operation = part->FindOperationByName(owner->GetSelectedTreeItemText()))
                if (Cutter* cutter = operation->GetCutter())
                    preselected = cutter->GetName();
    return EditLibraryInDialog(kCutterLibraryKind, TheCutterLibrary, preselected);
}

std::string CLibraryCutter::GetNextCutterName(bool restart)
{
    return Cutters().GetNextName(restart);
}

std::string CLibraryCutter::GetDefaultCutterName()
{
    const Preferences* prefs = ThePreferences();
    // The search works in millimetres, so the inch size is converted: 0.25 * 25.4 = 6.35. Without
    // preferences the metric 6.0 applies.
    const double diameter = prefs && prefs->IsInch() ? 0.25 * 25.4 : 6.0;
    const Cutter* best = Cutters().FindBestCutter(CutterType_Ball, diameter);
    return best ? best->GetName() : std::string();
}

double CLibraryCutter::getCutterDiameter(const std::string& name)
{
    return Property(FindCutter(name), 0.0, [](const Cutter& c) { return c.GetDiameter(); });
}

std::int32_t CLibraryCutter::getCutterType(const std::string& name)
{
    return Property(FindCutter(name), 0, [](const Cutter& c) { return c.GetType(); });
}

double CLibraryCutter::getCutterTipDiameter(const std::string& name)
{
    return Property(FindCutter(name), 0.0, [](const Cutter& c) { return c.GetTipDiameter(); });
}

double CLibraryCutter::getCutterCuttingLength(const std::string& name)
{
    return Property(FindCutter(name), 0.0, [](const Cutter& c) { return c.GetCuttingLength(); });
}

double CLibraryCutter::getCutterFreeLength(const std::string& name)
{
    return Property(FindCutter(name), 0.0, [](const Cutter& c) { return c.GetFreeLength(); });
}

double CLibraryCutter::getCutterAngle(const std::string& name)
{
    return Property(FindCutter(name), 0.0, [](const Cutter& c) { return c.GetAngle(); });
}

std::int32_t CLibraryCutter::getCutterNumberInMachine(const std::string& name)
{
    return Property(FindCutter(name), 0, [](const Cutter& c) { return c.GetNumberInMachine(); });
}

std::int32_t CLibraryCutter::getCutterSpindleSpeedMaximum(const std::string& name)
{
    return Property(FindCutter(name), 0, [](const Cutter& c) { return c.GetMaximumSpindlespeed(); });
}

double CLibraryCutter::getCutterShaftDiameter(const std::string& name)
{
    return Property(FindCutter(name), 0.0, [](const Cutter& c) {
        // The flag decides, not the stored shaft value: with the flag off, a cutter of diameter 6
        // answers 6 whatever its shaft field holds.
        return c.GetMultipleDiameter() ? c.GetShaftDiameter() : c.GetDiameter();
    });
}

double CLibraryCutter::getCutterFluteLength(const std::string& name)
{
    return Property(FindCutter(name), 0.0, [](const Cutter& c) { return c.GetFluteLength(); });
}

bool CLibraryCutter::getCutterMultipleDiameter(const std::string& name)
{
    return Property(FindCutter(name), false, [](const Cutter& c) { return c.GetMultipleDiameter(); });
}

bool CLibraryCutter::getCutterUseAutoSpeed(const std::string& name)
{
    return Property(FindCutter(name), false, [](const Cutter& c) { return c.GetUseAutoSpeeds(); });
}

std::int32_t CLibraryCutter::getCutterAutoFeedrate(const std::string& name)
{
    // A feedrate still stored in a cutter whose automatic speeds are off is hidden: 800 on file
    // answers -1.
    return Property(FindCutter(name), -1,
                    [](const Cutter& c) { return c.GetUseAutoSpeeds() ? c.GetAutoFeedrate() : -1; });
}

std::int32_t CLibraryCutter::getCutterAutoSpindlespeed(const std::string& name)
{
    return Property(FindCutter(name), -1,
                    [](const Cutter& c) { return c.GetUseAutoSpeeds() ? c.GetAutoSpindlespeed() : -1; });
}

double CLibraryCutter::getCutterSlopeAngle(const std::string& name)
{
    return Property(FindCutter(name), 0.0,
                    [](const Cutter& c) { return c.GetMultipleDiameter() ? c.GetSlopeAngle() : 0.0; });
}

// ----------------------------------------------------------------- machines

CLibraryMillingMachine::~CLibraryMillingMachine() = default;

bool CLibraryMillingMachine::EditInDialog(IDispatch* project)
{
    std::string preselected;
    if (CProject* owner = FromIDispatch<CProject>(project))
        if (Part* part = owner->GetActivePartIfAny())
            if (MillingMachine* machine = part->GetMachine())
                preselected = machine->GetName();
    return EditLibraryInDialog(kMachineLibraryKind, TheMachineLibrary, preselected);
}

double CLibraryMillingMachine::getMachineMinFeedrate(const std::string& name)
{
    // An unknown machine gives 0 here and for the maximum too, so a caller that clamps to these
    // limits would end up at 0.
    return Property(FindMachine(name), 0.0, [](const MillingMachine& m) { return m.GetMinimumFeedrate(); });
}

double CLibraryMillingMachine::getMachineMaxFeedrate(const std::string& name)
{
    return Property(FindMachine(name), 0.0, [](const MillingMachine& m) { return m.GetMaximumFeedrate(); });
}

std::int32_t CLibraryMillingMachine::getMachineMinSpindlespeed(const std::string& name)
{
    return Property(FindMachine(name), 0, [](const MillingMachine& m) { return m.GetMinimumSpindlespeed(); });
}

std::int32_t CLibraryMillingMachine::getMachineMaxSpindlespeed(const std::string& name)
{
    return Property(FindMachine(name), 0, [](const MillingMachine& m) { return m.GetMaximumSpindlespeed(); });
}

// ----------------------------------------------------------- postprocessors

CLibraryPostProcessor::~CLibraryPostProcessor() = default;

bool CLibraryPostProcessor::EditInDialog(IDispatch* project)
{
    // Reached through the active part's machine, since the part is not asked for a postprocessor
    // directly; a machine without one leaves the name empty.
    std::string preselected;
    if (CProject* owner = FromIDispatch<CProject>(project))
        if (Part* part = owner->GetActivePartIfAny())
            if (MillingMachine* machine = part->GetMachine())
                if (PostProcessor* post = machine->GetPostProcessor())
                    preselected = post->GetName();
    return EditLibraryInDialog(kPostProcessorLibraryKind, ThePostProcessorLibrary, preselected);
}

} // namespace kx
