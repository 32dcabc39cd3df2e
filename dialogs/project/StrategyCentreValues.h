#pragma once

#include <string>

#include "dialogs/sideview/MouseTexts.h"

// The values and texts of the strategy-centre dialog apart from its window:
// the caller's two doubles, their fields and the mouse position.
namespace kx {

class StrategyCentreValues {
public:
    // x and y: the caller's working copies, written whenever the centre
    // changes.
    StrategyCentreValues(double& x, double& y, const EditorNumbers& numbers);

    // A centre picked in the view.
    void SetCentre(double x, double y);
    // What the X (0) or Y (1) field shows.
    std::string Shown(int axis) const;
    // A typed text of a field: true when it changed the centre (the view
    // redraws); a text that is no number is 0.
    bool Type(int axis, const std::string& text);

    void SetMousePosition(double x, double y, double z, bool valid, int direction)
    {
        mouse_.Set(x, y, z, valid, direction, numbers_);
    }
    std::string ShownMouse(int axis) const { return mouse_.Shown(axis, numbers_); }

    std::string Title(const std::string& part, const std::string& operation) const;
    static constexpr int kHelpTopic = 2927;

private:
    double& Coordinate(int axis) { return axis == 0 ? x_ : y_; }
    void FormatTexts();

    double& x_;
    double& y_;
    EditorNumbers numbers_;
    std::string texts_[2];
    MouseTexts mouse_;
};

} // namespace kx
