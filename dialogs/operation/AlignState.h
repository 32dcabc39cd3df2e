#pragma once

#include <string>
#include <vector>

// What the Align dialog holds apart from its window: the reference the
// user aligns a 2D contour or a picture with, the sides chosen, and the box
// of that reference.
namespace kx {

class BoundingBox;
class Operation_Base;
class Part;

class AlignState {
public:
    // operation (a 2D or a bitmap operation of part) is the one aligned.
    // The sides already lying on the workpiece zero point come preset.
    AlignState(Part* part, Operation_Base* operation);

    // 0 none, 1 workpiece zero point, 2 part segment, 3 geometry, 4 an
    // operation.
    int reference = 0;
    // 0 none, 1 left, 2 centre, 3 right.
    int xChoice = 0;
    // 0 none, 1 back, 2 centre, 3 front.
    int yChoice = 0;

    // An operation of the list: its name and index in the part.
    struct Entry {
        std::string name;
        int index = -1;
    };

    // As the dialog opens: the zero point chosen, the other operations that
    // hold something to align with listed by name.
    void Open();
    bool PartReferencesEnabled() const { return hasGeometry_; }
    bool OperationReferenceEnabled() const { return !entries_.empty(); }
    const std::vector<Entry>& Entries() const { return entries_; }
    // "Align 'name'" from the template's caption.
    std::string Caption(const std::string& templateCaption) const;
    // The operation of list entry index, while the reference is 4.
    void ChooseEntry(int index);
    // OK takes the choices only with both an X and a Y side.
    bool CanConfirm() const { return xChoice != 0 && yChoice != 0; }
    // The box of the reference; false without a usable one.
    bool GetReferenceBox(BoundingBox* box) const;

private:
    Part* part_;
    Operation_Base* operation_;
    Operation_Base* chosen_ = nullptr;
    bool hasGeometry_ = false;
    std::vector<Entry> entries_;
};

} // namespace kx
