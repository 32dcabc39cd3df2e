#pragma once

#include <string>

#include "dialogs/tools/ShownValue.h"
#include "model/OperationChainLink.h"

// The last pages' values while the sheet is open: movement (direction, free
// movement height, feed percentages), advanced options (ambient skipping,
// vertical surfaces, collision check, start/end steps and chaining),
// simulation detail and tolerances, and the 5th-axis tilt.
namespace kx {

class MillingMachine;
class OperationSheetState;

// Whether a strategy code is a waterline (5, 6) or, with contour, one that
// follows the surface's levels (5, 6, 9).
bool IsWaterlineCode(int code);
bool IsLevelCode(int code);

class OperationMovementState {
public:
    explicit OperationMovementState(OperationSheetState& sheet);

    enum { kMeander = 0, kConventional = 1, kClimb = 2 };

    ShownText freeHeight; // display unit
    int plunge = 100;       // % of feedrate, 1 to 100
    int startRate = 30;     // % of feedrate, 1 to 100
    int direction = kMeander;
    bool stayLow = false;
    bool meanderExcluded = false;

    static bool PercentInRange(int value) { return value >= 1 && value <= 100; }

    // The strategy starts or stops excluding meander: a meander it turned
    // into Conventional comes back when meander is allowed again.
    void SetMeanderExcluded(bool excluded, bool wasExcluded);

    struct Rules {
        bool highChipLoad = true; // label 1819, fields 1166, 1818
        bool plunge = true;       // 1163, 1845, 1844
    };
    Rules EnableRules() const;

    bool HeightValid() const;
    // Warns about a negative free movement height.
    bool Validate() const;
    // Writes nothing and returns false with a negative free movement height.
    bool Apply() const;
    void SetDefaults();

private:
    OperationSheetState& sheet_;
    bool switchedMeander_ = false;
};

class OperationAdvancedState {
public:
    explicit OperationAdvancedState(OperationSheetState& sheet);

    enum { kSkipNone = 0, kSkipExtra = 1, kSkipTotal = 2 };

    bool collision = false;
    int ratio = 20;
    int skip = kSkipNone;
    int vertical = 0; // 1 assumes vertical surfaces at the ratio
    bool ignoreEnclosed = true;

    OperationChainLink& WorkingLink() { return working_; }
    const OperationChainLink& WorkingLink() const { return working_; }
    const OperationChainLink& WrittenLink() const { return written_; }

    bool RatioEnabled() const { return vertical == 1; }
    bool IgnoreEnclosedEnabled() const;
    // Shown with a strategy that follows levels: total skipping becomes
    // extra skipping. False when "Skip total ambient" is not offered.
    bool OnShown();

    // The chain dialog's answer; not taken when it names an operation of a
    // part with another machine (sameMachine false).
    bool TakeChainAnswer(const OperationChainLink& link, bool sameMachine);

    bool Validate() const;
    void Apply();
    // The sheet is cancelled: the steps of the last Apply stay.
    void Cancel() const;
    void SetDefaults();

private:
    OperationSheetState& sheet_;
    OperationChainLink working_;
    OperationChainLink written_;
};

class OperationSimulationState {
public:
    explicit OperationSimulationState(OperationSheetState& sheet);

    enum { kUsePrecision = 0, kCustom = 1 };

    ShownText toleranceRemoved, toleranceRest; // display unit
    int slider = 2;                              // 0 highest ... 4 lowest
    int sourceRemoved = kUsePrecision;
    int sourceRest = kUsePrecision;
    bool checkRemoved = false;
    bool checkRest = false;

    static int SliderOfMethod(int method);
    static int MethodOfSlider(int position);
    // The comparison with the geometry: not for bitmap operations.
    bool CompareEnabled() const;

    struct Rules {
        bool removedSource = false, removedValue = false;
        bool restSource = false, restValue = false;
    };
    Rules EnableRules() const;
    // The tolerances that use the precision show the precision chosen now.
    void RefreshPrecisionValues();

    void Apply() const;
    void SetDefaults();

private:
    OperationSheetState& sheet_;
};

class OperationFifthAxisState {
public:
    explicit OperationFifthAxisState(OperationSheetState& sheet);

    // Radio buttons 0 to 6 stand for 0, 15 ... 90 degrees, 7 for Custom.
    static constexpr int kCustomRadio = 7;
    static constexpr int kMaxTiltChars = 8;

    std::string tilt;
    bool custom = false;

    // The radio button of the tilt shown.
    int Radio() const;
    // A radio button chosen: its angle, or the text typed with Custom.
    void Choose(int radio);

    bool Validate() const;
    void Apply() const;
    void SetDefaults();

private:
    OperationSheetState& sheet_;
};

} // namespace kx
