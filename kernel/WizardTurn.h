#pragma once

// A part's rotation (degrees about X, then Y, then Z, in the order the part
// applies them) followed by a turn about the machine's X axis, again as the
// part's three angles. The turn has the sense in which the rotation axis
// turns the block, so a part turned by a degrees is what the machine
// presents with the axis standing at a.
namespace kx {

struct WizardAngles {
    double x, y, z;
};
WizardAngles WizardTurnAboutX(const WizardAngles& rotation, double degrees);

} // namespace kx
