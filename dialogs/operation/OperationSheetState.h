#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/tools/ShownValue.h"
#include "model/FeedUnit.h"

// What the pages of the sheet of a 3D operation share while it is open,
// apart from any window: the display unit, the operation with its part and
// project, the pages' states and the values one page reads from another.
namespace kx {

class Cutter;
class FreeformSegment;
class KxProject;
class Operation;
class Part;
class SegmentBox;
class OperationGeneralState;
class OperationStrategyState;
class OperationRoughingState;
class OperationBordersState;
class OperationSegmentState;
class OperationMovementState;
class OperationAdvancedState;
class OperationSimulationState;
class OperationFifthAxisState;
class PostProcessor;

// The state of a three-state check box for value: 0 and 1 as they are,
// every other value the undetermined state 2.
int CheckStateOf(int value);

// How lengths are shown and typed: in millimetres, or in inch with the
// factor 1/25.4, with the number of decimals of the unit. Each field keeps
// the text it was filled with and the length it stands for (ShownText), so
// that a field the user leaves alone writes back what it was given, bit for
// bit, however the unit and its decimals rounded it.
struct DisplayUnits {
    double factor = 1.0;
    bool inch = false;
    std::string unit = "mm";

    // "%.2f" for millimetres, "%.4f" for inch.
    std::string Format() const { return inch ? "%.4f" : "%.2f"; }
    // A field filled with a length given in mm.
    ShownText Length(double mm) const;
    // A field filled with a length given in mm, made with format ("%.3f").
    ShownText Show(const std::string& format, double mm) const;
    // A field filled with a step or distance in the finer decimals of the
    // precision lists: "%.3f" in mm, "%.5f" in inch.
    ShownText Precision(double mm) const { return Show(inch ? "%.5f" : "%.3f", mm); }
    // The length in mm of a field.
    double ParseLength(const ShownText& field) const { return field.Value(factor); }

    // A field filled with a feed rate kept in unit's postprocessor unit.
    ShownText ShowFeed(const FeedUnit& unit, double feed) const;
    // The feed rate in the postprocessor's unit of a field.
    double ParseFeed(const FeedUnit& unit, const ShownText& field) const { return field.Value(unit.factor); }
};

// The units of the preferences; millimetres without preferences.
DisplayUnits CurrentDisplayUnits();

// The number at the start of a typed text ("C" locale), 0 without one.
double ParseTypedNumber(const std::string& text);

// The pages of the sheet by their template ids, in tab order.
inline constexpr int kPageGeneral = 2020;
inline constexpr int kPageStrategy = 2021;
inline constexpr int kPageRoughing = 2022;
inline constexpr int kPageSegment = 2023;
inline constexpr int kPageBorders = 2024;
inline constexpr int kPageMovement = 2025;
inline constexpr int kPageAdvanced = 2900;
inline constexpr int kPageSimulation = 2911;
inline constexpr int kPageFifthAxis = 833;

class OperationSheetState {
public:
    // operation of its part; project null for the default operation
    // (defaults set).
    OperationSheetState(Operation& operation, KxProject* project, bool defaults, DisplayUnits units);
    ~OperationSheetState();
    OperationSheetState(const OperationSheetState&) = delete;
    OperationSheetState& operator=(const OperationSheetState&) = delete;

    Operation& GetOperation() const { return operation_; }
    Part* GetPart() const;
    KxProject* GetProject() const { return project_; }
    bool IsDefaults() const { return defaults_; }
    const DisplayUnits& Units() const { return units_; }

    OperationGeneralState& General() { return *general_; }
    OperationStrategyState& Strategy() { return *strategy_; }
    const OperationGeneralState& General() const { return *general_; }
    const OperationStrategyState& Strategy() const { return *strategy_; }
    OperationRoughingState& Roughing() { return *roughing_; }
    const OperationRoughingState& Roughing() const { return *roughing_; }
    OperationBordersState& Borders() { return *borders_; }
    const OperationBordersState& Borders() const { return *borders_; }
    OperationSegmentState& Segment() { return *segment_; }
    const OperationSegmentState& Segment() const { return *segment_; }
    OperationMovementState& Movement() { return *movement_; }
    const OperationMovementState& Movement() const { return *movement_; }
    OperationAdvancedState& Advanced() { return *advanced_; }
    const OperationAdvancedState& Advanced() const { return *advanced_; }
    OperationSimulationState& Simulation() { return *simulation_; }
    const OperationSimulationState& Simulation() const { return *simulation_; }
    OperationFifthAxisState& FifthAxis() { return *fifthAxis_; }
    const OperationFifthAxisState& FifthAxis() const { return *fifthAxis_; }

    // The template ids of the pages shown, in tab order: General to
    // Advanced always, then the 5th-axis page (5th axis), none (rotation
    // axis) or the Simulation page.
    std::vector<int> PageIds() const;

    // The caption: "Operation Parameters - 'name'", or the default
    // operation's.
    std::string Caption(const std::string& name) const { return CaptionOf(defaults_, name); }
    static std::string CaptionOf(bool defaults, const std::string& name);

    // The button left in the button row.
    enum class ExtraButton { None, ApplyToChain, RestoreDefaults };
    ExtraButton Extra() const;

    // The grid spacing along X and Y for the strategy chosen now: the
    // stepsize or the distance chosen now by the strategy's direction,
    // fitted to the cutter chosen now.
    double GetGridSpacingX() const;
    double GetGridSpacingY() const;
    // The grid spacing with sub-sampling factor n (0: the factor chosen
    // now).
    double GetStepValue(int n) const;

    // Values other pages read: the skin typed (mm), the working segment.
    double RoughingSkin() const;
    const FreeformSegment& WorkingSegment() const;
    void WorkingBox(SegmentBox& box) const;

    // What the Segment page of a bitmap operation takes from the bitmap
    // pages; unset in the 3D sheet.
    struct BitmapRules {
        // The picture lies on the part's geometry, as chosen now.
        std::function<bool()> relative;
        // The Z range of a segment from the Z levels chosen now.
        std::function<void(SegmentBox&)> zRange;
        // The working segment follows the picture's size chosen now.
        std::function<void()> size;
    };
    BitmapRules bitmapRules;

private:
    Operation& operation_;
    KxProject* project_;
    bool defaults_;
    DisplayUnits units_;
    std::unique_ptr<OperationGeneralState> general_;
    std::unique_ptr<OperationStrategyState> strategy_;
    std::unique_ptr<OperationFifthAxisState> fifthAxis_;
    std::unique_ptr<OperationRoughingState> roughing_;
    std::unique_ptr<OperationSegmentState> segment_;
    std::unique_ptr<OperationBordersState> borders_;
    std::unique_ptr<OperationMovementState> movement_;
    std::unique_ptr<OperationAdvancedState> advanced_;
    std::unique_ptr<OperationSimulationState> simulation_;
};

} // namespace kx
