#pragma once

#include <string>
#include <vector>

#include "dialogs/operation/OperationSheetState.h"
#include "model/OperationChainLink.h"

// The start/end and chaining dialog's values: a working copy of an
// operation's chain link (the next operation, the steps before and after
// it), the lists to choose the next operation from, and how the step
// controls read and write the steps.
namespace kx {

class KxProject;
class Operation_Base;
class Part;

class OperationChainState {
public:
    // locked: the default operation's chain cannot be edited, only its
    // steps.
    OperationChainState(Operation_Base& operation, const OperationChainLink& link, bool locked, DisplayUnits units);

    // The controls of one step. Moves in the order Z, Y, X, A.
    struct StepControls {
        bool userOn = false;
        std::string user;
        bool moveOn[4] = {false, false, false, false};
        std::string move[4];
        bool user2On = false;
        std::string user2;
    };

    // One entry of the operation list.
    struct OperationEntry {
        std::string name;
        bool enabled = true;
        int index = 0; // in its part
    };

    bool useChaining = false;

    // The moves can be written: the postprocessor of the first part's
    // machine has X, Y and Z commands.
    bool MovesAvailable() const;
    // The A moves need a machine with a rotation axis.
    bool AxisAEnabled() const;
    bool UseChainingEnabled() const;
    bool ListsEnabled() const { return !locked_; }

    // "None", then every part of the project.
    std::vector<std::string> PartNames() const;
    // The part list's entry of the part shown, 0 for none.
    int ShownPartEntry() const;
    std::vector<OperationEntry> OperationEntries() const;
    // The entry of the next operation in OperationEntries, or -1.
    int NextOperationEntry() const;

    // The part list's entry chosen: the first selectable operation of it
    // becomes the next one; "None" or a part without one clears both.
    void ChoosePart(int entry);
    void ChooseOperation(int entry);
    // After a click on any box: the lists are refilled; the next operation
    // chosen stays when it is still listed and selectable.
    void Refresh();

    // The steps into the controls; a stored A move is dropped from both
    // steps on a machine without rotation axis.
    void Load(StepControls& pre, StepControls& post);
    // The controls into the steps: texts of boxes ticked, moves ticked and
    // not empty.
    void Save(const StepControls& pre, const StepControls& post);

    // Cancel: the link as it came.
    void Cancel() { working_ = incoming_; }
    // False, with message 691, when the next operation's part has another
    // machine.
    bool CheckSameMachine() const;
    OperationChainLink GetResult() const { return working_; }

private:
    KxProject* Project() const;
    bool Selectable(const Operation_Base* candidate) const;
    void FirstSelectable();

    Operation_Base& operation_;
    OperationChainLink working_;
    OperationChainLink incoming_;
    bool locked_;
    DisplayUnits units_;
    Part* shownPart_ = nullptr;
    // The controls of the steps as Load filled them.
    StepControls shown_[2];
};

} // namespace kx
