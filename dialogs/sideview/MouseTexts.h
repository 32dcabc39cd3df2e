#pragma once

#include <array>
#include <string>

// The three mouse-position texts of the graphical editors: the model point
// under the pointer in the display unit, the axis along the viewing
// direction "not applicable", all empty once the pointer left the view.
namespace kx {

// How the editors show lengths: the unit, the number format and, with
// relative display, the offsets added per axis (already in the unit).
struct EditorNumbers {
    double unitFactor = 1.0;
    std::string format = "%.2f";
    bool relative = false;
    double offset[3] = {0.0, 0.0, 0.0};

    std::string Format(double value) const;
    // The offset of an axis (0 X, 1 Y, 2 Z) under relative display, else 0.
    double Offset(int axis) const { return relative ? offset[axis] : 0.0; }
    // The preferences' unit and format; translation in millimetres.
    static EditorNumbers FromPreferences(bool relative, const double translation[3]);
};

class MouseTexts {
public:
    void Set(double x, double y, double z, bool valid, int direction, const EditorNumbers& numbers);
    // What the text of an axis shows, shifted under relative display.
    std::string Shown(int axis, const EditorNumbers& numbers) const;

private:
    std::array<std::string, 3> texts_;
};

// A typed number as the editors read it: the "C" locale, 0 when the text
// does not start with a number or reads as infinite or not-a-number.
double ReadTypedNumber(const std::string& text);

} // namespace kx
