#pragma once

#include <string>
#include <vector>

// What the operation chooser lists: the operations of a part that pass a
// filter of kinds, in the part's order, and which one an entry stands for.
namespace kx {

class Part;

class OperationChooserState {
public:
    // filter: 0 all; 1, 4 3D; 2, 5 2D; 3, 6 bitmap; any other none. add:
    // the chooser picks the model of a new operation.
    OperationChooserState(const Part& part, int filter, bool add);

    static bool Passes(int filter, int kind);

    const std::vector<std::string>& Names() const { return names_; }
    // The caption's string id: the chooser of a model when adding, else 0
    // (the template's own).
    unsigned CaptionId() const { return add_ ? 170 : 0; }
    // The index in the part of list entry selection, -1 for none.
    int ChosenIndex(int selection) const;

private:
    std::vector<std::string> names_;
    std::vector<int> indexes_;
    bool add_;
};

} // namespace kx
