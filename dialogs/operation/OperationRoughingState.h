#pragma once

#include <string>

#include "dialogs/tools/ShownValue.h"

// The Roughing and Borders pages' values while the sheet is open: roughing
// layers, skin and vertical surfaces; how far the machined area reaches
// beyond the segment on each side. The two are tied: the skin is part of
// the border kept for the cutter.
namespace kx {

class Cutter;
class OperationSheetState;

class OperationRoughingState {
public:
    explicit OperationRoughingState(OperationSheetState& sheet);

    // Layer methods: the radio buttons' order.
    enum { kCuttingLength = 0, kCustom = 1 };

    ShownText layer; // display unit
    ShownText skin;  // display unit
    bool protect = false;
    int method = kCuttingLength;
    bool useLayers = false;
    bool firstOperation = false;

    // The skin typed, in mm.
    double SkinMm() const;
    // The cutting length of the cutter chosen now, shortened on a 5th-axis
    // part by half its tip diameter times the sine of the tilt typed.
    double EffectiveCuttingLength() const;
    // A layer of mm as shown; with the cutting-length method never more
    // than the value, so the text never claims more than the cutter cuts.
    ShownText LayerText(double mm) const;
    // Loading the controls: the cutting-length method shows the effective
    // cutting length.
    void Load();

    bool UseLayersEnabled() const { return !firstOperation; }
    bool MethodEnabled() const { return useLayers; }
    bool LayerEnabled() const { return useLayers && method == kCustom; }

    bool Validate() const;
    void Apply() const;
    void SetDefaults();

private:
    const Cutter* ChosenCutter() const;

    OperationSheetState& sheet_;
};

class OperationBordersState {
public:
    explicit OperationBordersState(OperationSheetState& sheet);

    // Radio buttons, in their order.
    enum { kExtraForCutter = 0, kNoExtra = 1, kWithinSegment = 2, kCustom = 3 };
    static int MethodOfRadio(int radio);
    static int RadioOfMethod(int method);

    ShownText xLeft, yFront, xRight, yBack; // as shown, display unit
    ShownText yFrontStored, yBackStored;    // what reaches the operation
    int method = kExtraForCutter;
    bool rotation = false;
    bool fifthAxis = false;

    // Half the shaft diameter of the cutter chosen now, plus the skin typed
    // with roughing layers on and extra for cutter; display unit.
    double Extra() const;
    // The borders of the method chosen; Custom keeps what is typed.
    void Recompute();
    // A freeformed segment has no borders.
    void ResetToNoExtra();

    // Loading the controls: the Y fields are not shown with a rotation axis.
    void Load();
    // Saving: the Y fields reach the stored ones only when shown.
    void Save();

    struct Rules {
        bool xEnabled = false;
        bool yEnabled = false;
        bool yShown = true;
        bool choiceEnabled = true; // all buttons but "No extra "
    };
    Rules EnableRules() const;

    bool Validate() const;
    void Apply() const;
    void SetDefaults();

private:
    OperationSheetState& sheet_;
};

} // namespace kx
