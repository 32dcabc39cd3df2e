#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/ToolBase.h"

namespace kx {

class Observer_MillingMachine;
class PostProcessor;
class File_MillingMachine;

// The CNC machine a part is milled on: working area, collet, feed and spindle
// limits, tool changer, rotation and 5th axis, and the postprocessor that
// speaks its NC dialect. Lengths in millimetres; feed rates in the feed unit
// of the postprocessor; spindle speeds in revolutions per minute.
class MillingMachine : public ToolBase {
public:
    MillingMachine();
    ~MillingMachine() override = default;

    // Defaults of a new machine (no postprocessor); marks it modified,
    // notifies nobody.
    void SetDefaults();

    PostProcessor* GetPostProcessor() const { return fields_.PostProcessorUsed; }
    std::int32_t GetNumberOfTools() const { return fields_.NumberOfTools; }
    double GetWorkingAreaXSize() const { return fields_.WorkingAreaXSize; }
    double GetWorkingAreaYSize() const { return fields_.WorkingAreaYSize; }
    double GetWorkingAreaZSize() const { return fields_.WorkingAreaZSize; }
    double GetColletDiameter() const { return fields_.ColletDiameter; }
    double GetMinimumFeedrate() const { return fields_.MinimumFeedrate; }
    double GetDefaultFeedrate() const { return fields_.DefaultFeedrate; }
    double GetMaximumFeedrate() const { return fields_.MaximumFeedrate; }
    std::int32_t GetMinimumSpindlespeed() const { return fields_.MinimumSpindlespeed; }
    std::int32_t GetDefaultSpindlespeed() const { return fields_.DefaultSpindlespeed; }
    std::int32_t GetMaximumSpindlespeed() const { return fields_.MaximumSpindlespeed; }
    double GetMillingTimeCorrectionFactor() const { return fields_.MillingTimeCorrectionFactor; }
    bool GetRotationAxisExceeds360() const { return fields_.RotationAxisExceeds360; }
    bool HasRotationAxis() const { return fields_.HasRotationAxis; }
    double GetAxisCentreLevel() const { return fields_.AxisCentreLevel; }
    bool GetHas5thAxis() const { return fields_.Has5thAxis; }
    double GetDist5thTo4thAxis() const { return fields_.Dist5thTo4thAxis; }
    bool GetOptimizeCurvesAtConstantZ() const { return fields_.OptimizeCurvesAtConstantZ; }
    bool IsPostProcessorFound() const { return postProcessorFound_; }
    const std::string& GetMissingPostProcessorName() const { return missingPostProcessorName_; }

    // Stores p when it differs, and also when the current postprocessor was
    // ever changed; "found" then tells whether there is one.
    void SetPostProcessor(PostProcessor* postProcessor);
    void SetWorkingArea(double x, double y, double z);
    void SetColletDiameter(double value);
    // Normalised to min <= default <= max (min and max swapped when reversed,
    // default clamped) before the compare.
    void SetFeedrates(double minimum, double defaultValue, double maximum);
    void SetSpindlespeeds(int minimum, int defaultValue, int maximum);
    void SetNumberOfTools(int value);
    void SetMillingTimeCorrectionFactor(double value);
    // The level is taken only while the axis is on.
    void SetRotationAxis(bool has, double centreLevel);
    void SetRotationAxisExceeds360(bool value);
    // The distance is taken also while the axis is off.
    void Set5thAxis(bool has, double distance);
    void SetOptimizeCurvesAtConstantZ(bool value);

    // Copies name and settings, not the observers or the missing name.
    void CopyFrom(const MillingMachine& other);

    void AddObserver(Observer_MillingMachine* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer_MillingMachine* observer) { RemoveObserverFrom(observers_, observer); }

private:
    // The machine file stores what it reads directly and resolves the
    // postprocessor name itself.
    friend class File_MillingMachine;

    // Every setting with its default; SetDefaults assigns a fresh one.
    struct Fields {
        PostProcessor* PostProcessorUsed = nullptr;
        std::int32_t NumberOfTools = 1;
        double WorkingAreaXSize = 150.0;
        double WorkingAreaYSize = 150.0;
        double WorkingAreaZSize = 100.0;
        double ColletDiameter = 10.0;
        double MinimumFeedrate = 0.0;
        double DefaultFeedrate = 10.0;
        double MaximumFeedrate = 99.0;
        std::int32_t MinimumSpindlespeed = 0;
        std::int32_t DefaultSpindlespeed = 1000;
        std::int32_t MaximumSpindlespeed = 30000;
        double MillingTimeCorrectionFactor = 1.0;
        bool RotationAxisExceeds360 = false;
        bool HasRotationAxis = false;
        double AxisCentreLevel = 50.0;
        bool Has5thAxis = false;
        double Dist5thTo4thAxis = 0.0;
        bool OptimizeCurvesAtConstantZ = true;
    };

    std::string missingPostProcessorName_;
    bool postProcessorFound_ = true;
    std::vector<Observer_MillingMachine*> observers_;
    Fields fields_;
};

} // namespace kx
