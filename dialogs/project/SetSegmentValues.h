#pragma once

#include <array>
#include <string>

#include "dialogs/sideview/MouseTexts.h"
#include "dialogs/sideview/SegmentBoxEditing.h"
#include "geometry/BoundingBox.h"

// The values and texts of the Set Segment dialog apart from its window: the
// edited box and its six fields, the read-only reference box, the mouse
// position, the titles by mode, and which typed value is taken.
namespace kx {

enum class SetSegmentMode { Part, Operation, Support };

struct SetSegmentSetup {
    SetSegmentMode mode = SetSegmentMode::Part;
    // Milled on the rotation axis: the Y row holds the angle range A.
    bool rotary = false;
    // Lengths shown shifted by the translation.
    bool relative = false;
    double translation[3] = {0.0, 0.0, 0.0};
    // False for a bitmap operation's segment that is not relative to the
    // part: its Z limits and the top and bottom edges stay as they are.
    bool zEditable = true;
    double unitFactor = 1.0;
    // The number format ("%.2f").
    std::string format = "%.2f";
    // The freeform outline editor: its own titles and help topic.
    bool freeform = false;
};

class SetSegmentValues : public ISegmentBoxDialog {
public:
    // The fields of a box in the order of the controls: minimum X, Y, Z,
    // maximum X, Y, Z.
    static constexpr int kFieldCount = 6;

    SetSegmentValues(SegmentBox& box, const SegmentBox& reference, const SetSegmentSetup& setup);

    const SetSegmentSetup& Setup() const { return setup_; }
    SegmentBox& Box() { return box_; }

    // Whether the Y row of the edited or of the reference box shows A.
    bool EditedRowIsAngle() const { return setup_.rotary; }
    bool ReferenceRowIsAngle() const { return setup_.rotary && setup_.mode != SetSegmentMode::Part; }
    bool IsLength(int field, bool edited) const;

    // What a field shows (with relative display, shifted).
    std::string ShownField(int field) const;
    std::string ShownReference(int field) const;
    // A typed text of an edited field: kept as the field's text and taken
    // into the box when it keeps the box strictly ordered (true).
    bool Type(int field, const std::string& text);

    // ISegmentBoxDialog
    void UpdateBoxTexts(double minX, double minY, double minZ, double maxX, double maxY, double maxZ, double minAngle,
                        double maxAngle) override;
    bool VerticalEdgesAllowed() const override { return setup_.zEditable; }

    // The model point under the mouse, seen in direction; valid false
    // empties the three texts.
    void SetMousePosition(double x, double y, double z, bool valid, int direction);
    std::string ShownMouse(int axis) const;

    // The window title: the part's name and, in operation mode, the
    // operation's.
    std::string Title(const std::string& part, const std::string& operation) const;
    // The string ids of the reference group's and the edited group's titles.
    std::array<int, 2> GroupTitles() const;
    int HelpTopic() const
    {
        return setup_.mode == SetSegmentMode::Support ? 2053 : setup_.freeform ? 2917 : 2052;
    }
    // The texts again from the box, which changed outside.
    void Refresh() { FormatBoxTexts(); }

    // Select Segment Boundary is no tool in a rotary view along the axis.
    bool SelectToolAllowed(int direction) const { return !(setup_.rotary && LooksAlongX(direction)); }

    // The support block's shape 0 to 3, -1 outside support mode; others are
    // ignored.
    void SetShape(int shape);
    int GetShape() const { return shape_; }

private:
    double Offset(int field) const { return numbers_.Offset(field % 3); }
    void FormatBoxTexts();
    std::string Format(double value) const { return numbers_.Format(value); }

    SegmentBox& box_;
    SegmentBox reference_;
    SetSegmentSetup setup_;
    std::array<std::string, kFieldCount> texts_;
    EditorNumbers numbers_;
    MouseTexts mouse_;
    int shape_;
};

} // namespace kx
