#pragma once

#include <cstdint>
#include <vector>

#include "model/ToolBase.h"

namespace kx {

class Observer_Cutter;
class File_Cutter;

// Cutter shapes. (type + 1) is a set of shape bits: 1 flat end, 2 conic side,
// 4 ball end, so IncludesShape can compare shapes bitwise.
enum CutterType : std::int32_t {
    CutterType_Flat = 0,
    CutterType_Conic = 1,
    CutterType_ConicFlatTip = 2,
    CutterType_Ball = 3,
    CutterType_BallFlatTip = 4,
    CutterType_ConicBallTip = 5,
};

// A milling tool of the cutter library. Lengths in millimetres, angles in
// degrees. The operations that use it observe it; every setter that changes
// the cutting geometry tells them.
class Cutter : public ToolBase {
public:
    Cutter();
    ~Cutter() override = default;

    // Defaults of a new cutter; marks it modified, notifies nobody.
    void SetDefaults();

    std::int32_t GetType() const { return fields_.Type; }
    double GetDiameter() const { return fields_.Diameter; }
    double GetTipDiameter() const { return fields_.TipDiameter; }
    double GetCuttingLength() const { return fields_.CuttingLength; }
    double GetFreeLength() const { return fields_.FreeLength; }
    double GetAngle() const { return fields_.Angle; }
    std::int32_t GetNumberInMachine() const { return fields_.NumberInMachine; }
    std::int32_t GetMaximumSpindlespeed() const { return fields_.MaximumSpindlespeed; }
    double GetShaftDiameter() const { return fields_.ShaftDiameter; }
    double GetFluteLength() const { return fields_.FluteLength; }
    bool GetMultipleDiameter() const { return fields_.MultipleDiameter; }
    double GetSlopeAngle() const { return fields_.SlopeAngle; }
    bool GetUseAutoSpeeds() const { return fields_.UseAutoSpeeds; }
    std::int32_t GetAutoFeedrate() const { return fields_.AutoFeedrate; }
    std::int32_t GetAutoSpindlespeed() const { return fields_.AutoSpindlespeed; }

    // True when every shape bit of (type + 1) is one of this cutter's.
    bool IncludesShape(int type) const;
    bool IsConic() const { return IncludesShape(CutterType_Conic); }

    // Forces the shape's fixed values (flat and ball: angle 45, no tip; conic:
    // no tip; ball with flat tip: angle 45), then stores and notifies each
    // field that differs: type, diameter (size), tip diameter, angle. One call
    // can send up to four notifications.
    void SetShape(int type, double diameter, double tipDiameter, double angle);
    void SetCuttingLength(double value);
    void SetFreeLength(double value);
    void SetShaftDiameter(double value);
    void SetFluteLength(double value);
    void SetSlopeAngle(double value);
    void SetNumberInMachine(int value);
    void SetMaximumSpindlespeed(int value);
    void SetMultipleDiameter(bool value);
    void SetUseAutoSpeeds(bool value);
    void SetAutoFeedrate(int value);
    void SetAutoSpindlespeed(int value);

    // Copies name and settings, not the observers. Without MultipleDiameter
    // the shaft follows the cutting diameter and the flute the free length.
    void CopyFrom(const Cutter& other);

    void AddObserver(Observer_Cutter* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer_Cutter* observer) { RemoveObserverFrom(observers_, observer); }

    void NotifySizeChanged();
    void NotifyShapeChanged();
    void NotifyFreeLengthChanged();

private:
    // The cutter file stores what it reads directly, without the shape rules.
    friend class File_Cutter;

    // Every setting with its default; SetDefaults assigns a fresh one.
    struct Fields {
        std::int32_t Type = CutterType_Flat;
        double Diameter = 6.0;
        double TipDiameter = 0.0;
        double CuttingLength = 10.0;
        double FreeLength = 50.0;
        double Angle = 45.0;
        std::int32_t NumberInMachine = 1;
        std::int32_t MaximumSpindlespeed = 30000;
        double ShaftDiameter = 6.0;
        double FluteLength = 30.0;
        bool MultipleDiameter = false;
        double SlopeAngle = 45.0;
        bool UseAutoSpeeds = false;
        std::int32_t AutoFeedrate = 0;
        std::int32_t AutoSpindlespeed = 0;
    };

    std::vector<Observer_Cutter*> observers_;
    Fields fields_;
};

} // namespace kx
