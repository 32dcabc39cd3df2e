/*
 * Edits how an operation is chained: the next operation and the moves and commands of its steps
 * before and after, all in a working copy of the link it is given. Choices of a part or an
 * operation pass through Selectable, which refuses loops and operations already linked to. Load
 * turns the steps into control texts and remembers them; Save compares with those texts, so Load
 * has to run first. The operation itself is only read.
 */
#include "dialogs/operation/OperationChainState.h"

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

// Index 0 to 3 means the same move here, in MoveValue and in the move arrays of the controls, so
// the orders must change together. The angle is last and is the one not scaled by the display
// unit.
constexpr std::int32_t kMoveBits[4] = {OperationStep::kZMovement, OperationStep::kYMovement,
                                       OperationStep::kXMovement, OperationStep::kAngle};

double* MoveValue(OperationStep& step, int move)
{
    switch (move) {
    case 0: return &step.ZMovement;
    case 1: return &step.YMovement;
    case 2: return &step.XMovement;
    default: return &step.Angle;
    }
}

} // namespace

OperationChainState::OperationChainState(Operation_Base& operation, const OperationChainLink& link, bool locked,
                                         DisplayUnits units)
    : operation_(operation), working_(link), incoming_(link), locked_(locked), units_(std::move(units))
{
    if (Operation_Base* next = link.GetChainedOperation()) {
        shownPart_ = next->GetPart();
        useChaining = true;
    }
}

KxProject* OperationChainState::Project() const
{
    const Part* part = operation_.GetPart();
    return part ? part->GetProject() : nullptr;
}

// Asks the machine of the project's first part, and falls back on the operation's own part when
// there is no project or it has no parts. A missing machine or post processor means no moves.
bool OperationChainState::MovesAvailable() const
{
    const KxProject* project = Project();
    const Part* first = project && project->GetPartCount() > 0 ? project->GetPart(0) : operation_.GetPart();
    const MillingMachine* machine = first ? first->GetMachine() : nullptr;
    const PostProcessor* post = machine ? machine->GetPostProcessor() : nullptr;
    return post && post->HasXYZValueStartCommands();
}

bool OperationChainState::AxisAEnabled() const
{
    const Part* part = operation_.GetPart();
    return !locked_ && part && part->GetMachine() && part->GetMachine()->HasRotationAxis();
}

bool OperationChainState::UseChainingEnabled() const
{
    const Part* part = operation_.GetPart();
    const KxProject* project = Project();
    return (part && part->GetNumberOfOperations() > 1) || (project && project->GetPartCount() > 1);
}

// Entry 0 stands for no part, so part i is at entry i + 1; ShownPartEntry and ChoosePart count the
// same way.
std::vector<std::string> OperationChainState::PartNames() const
{
    std::vector<std::string> names{LoadStr(110)};
    if (const KxProject* project = Project())
        for (int i = 0; i < project->GetPartCount(); ++i)
            names.push_back(project->GetPart(i)->GetName());
    return names;
}

int OperationChainState::ShownPartEntry() const
{
    const KxProject* project = Project();
    for (int i = 0; project && shownPart_ && i < project->GetPartCount(); ++i)
        if (project->GetPart(i) == shownPart_)
            return i + 1;
    return 0;
}

// In a chain A, B, C, the last operation C may not go on to A, which would close a loop, nor to B,
// which A already links to. The current choice is let through first, as the project may report it
// as linked to by this very operation.
bool OperationChainState::Selectable(const Operation_Base* candidate) const
{
    if (candidate == working_.GetChainedOperation())
        return true;
    const KxProject* project = Project();
    // Two cases in one: the operation itself gives false, and without a project to search for
    // chains the others give true.
    if (candidate == &operation_ || !project)
        return candidate != &operation_;
    return candidate != project->GetChainStart(&operation_) && !project->FindOperationLinkingTo(candidate);
}

// Operations that cannot be chosen are listed as disabled rather than left out, so an entry's
// position equals the operation's index in the part.
std::vector<OperationChainState::OperationEntry> OperationChainState::OperationEntries() const
{
    std::vector<OperationEntry> entries;
    for (int i = 0; shownPart_ && i < shownPart_->GetNumberOfOperations(); ++i) {
        const Operation_Base* candidate = shownPart_->GetOperation(i);
        entries.push_back({candidate->GetName(), Selectable(candidate), i});
    }
    return entries;
}

int OperationChainState::NextOperationEntry() const
{
    const Operation_Base* next = working_.GetChainedOperation();
    for (int i = 0; next && shownPart_ && i < shownPart_->GetNumberOfOperations(); ++i)
        if (shownPart_->GetOperation(i) == next)
            return i;
    return -1;
}

// If no operation of the part qualifies, the part is dropped as well, so it does not stay shown
// without a next operation.
void OperationChainState::FirstSelectable()
{
    for (const OperationEntry& entry : OperationEntries())
        if (entry.enabled) {
            working_.SetChainedOperation(shownPart_->GetOperation(entry.index));
            return;
        }
    shownPart_ = nullptr;
    working_.SetChainedOperation(nullptr);
}

void OperationChainState::ChoosePart(int entry)
{
    const KxProject* project = Project();
    if (entry <= 0 || !project || entry > project->GetPartCount()) {
        shownPart_ = nullptr;
        working_.SetChainedOperation(nullptr);
        return;
    }
    shownPart_ = project->GetPart(entry - 1);
    // Cleared first, since Selectable would accept the former choice without further checks.
    working_.SetChainedOperation(nullptr);
    FirstSelectable();
}

// An entry that is out of range or not selectable is ignored, and the former choice stays.
void OperationChainState::ChooseOperation(int entry)
{
    if (shownPart_ && entry >= 0 && entry < shownPart_->GetNumberOfOperations() &&
        Selectable(shownPart_->GetOperation(entry)))
        working_.SetChainedOperation(shownPart_->GetOperation(entry));
}

// A locked link is left as it is, even with chaining off. Otherwise chaining off clears part and
// operation, and chaining on picks one when the shown part does not hold the chosen operation.
void OperationChainState::Refresh()
{
    if (!useChaining || locked_) {
        if (!locked_) {
            shownPart_ = nullptr;
            working_.SetChainedOperation(nullptr);
        }
        return;
    }
    if (shownPart_ && NextOperationEntry() < 0)
        FirstSelectable();
}

void OperationChainState::Load(StepControls& pre, StepControls& post)
{
    OperationStep* steps[2] = {working_.GetPreStep(), working_.GetPostStep()};
    StepControls* controls[2] = {&pre, &post};
    const bool moves = MovesAvailable();
    const Part* part = operation_.GetPart();
    const bool rotation = part && part->GetMachine() && part->GetMachine()->HasRotationAxis();
    // Without a rotation axis the angle is removed from both working steps, or it would be loaded
    // as a move that is on.
    if (moves && !rotation && ((steps[0]->Flags | steps[1]->Flags) & OperationStep::kAngle))
        for (OperationStep* step : steps) {
            step->Angle = 0.0;
            step->Flags &= ~OperationStep::kAngle;
        }
    for (int s = 0; s < 2; ++s) {
        StepControls& c = *controls[s];
        const OperationStep& step = *steps[s];
        c = StepControls{};
        c.userOn = !step.UserDefined.empty();
        c.user = step.UserDefined;
        c.user2On = !step.UserDefined2.empty();
        c.user2 = step.UserDefined2;
        // The remembered texts are not renewed on this path; Save skips the moves under the same
        // condition and does not read them.
        if (!moves)
            continue;
        for (int m = 0; m < 4; ++m) {
            if (!(step.Flags & kMoveBits[m]))
                continue;
            c.moveOn[m] = true;
            const double value = *MoveValue(*steps[s], m);
            c.move[m] = m == 3 ? FormatText(units_.Format(), {value}) : units_.Length(value);
        }
        shown_[s] = c;
    }
}

void OperationChainState::Save(const StepControls& pre, const StepControls& post)
{
    OperationStep* steps[2] = {working_.GetPreStep(), working_.GetPostStep()};
    const StepControls* controls[2] = {&pre, &post};
    const bool moves = MovesAvailable();
    for (int s = 0; s < 2; ++s) {
        OperationStep& step = *steps[s];
        const StepControls& c = *controls[s];
        // The bits are rebuilt from the controls. A move that is off or empty loses its bit while
        // its number stays in the step, where Load passes over it.
        step.Flags = 0;
        step.UserDefined = c.userOn ? c.user : std::string();
        step.UserDefined2 = c.user2On ? c.user2 : std::string();
        if (!moves)
            continue;
        // With a unit factor of 1/25.4, a typed 1 is stored as 25.4 mm, while an angle is stored
        // as typed. A move that was off at Load has an empty remembered text, so what is typed for
        // it is parsed.
        for (int m = 0; m < 4; ++m) {
            if (!c.moveOn[m] || c.move[m].empty())
                continue;
            // A move left as Load showed it keeps the step's value.
            if (c.move[m] != shown_[s].move[m])
                *MoveValue(step, m) = ParseTypedNumber(c.move[m]) / (m == 3 ? 1.0 : units_.factor);
            step.Flags |= kMoveBits[m];
        }
    }
}

// Machines are compared by pointer, so two parts agree when they share one machine object. No
// shown part, the operation's own part, or an operation without a part passes without a message.
bool OperationChainState::CheckSameMachine() const
{
    const Part* own = operation_.GetPart();
    if (!shownPart_ || shownPart_ == own || !own || shownPart_->GetMachine() == own->GetMachine())
        return true;
    ShowMessage(LoadStr(691), LoadStr(288), kMsgOk | kMsgIconError);
    return false;
}

} // namespace kx
