/*
 * Holds a milling tool's settings and tells its observers which kind of quantity changed. Setters
 * store through StoreIfDifferent and notify only when it reports a difference, so setting an equal
 * value stays silent. Changes are announced as size, shape or free length. Resetting and copying
 * replace all fields at once and bypass these notifications.
 */
#include "model/Cutter.h"

#include "common/Texts.h"
#include "model/Observers.h"

namespace kx {

namespace {

// String id of the name of a new cutter.
constexpr unsigned kNamelessCutterText = 557;

} // namespace

Cutter::Cutter()
{
    SetDefaults();
}

void Cutter::SetDefaults()
{
    // Assigning the whole struct bypasses the setters, so no observer hears of the separate
    // fields.
    fields_ = Fields{};
    SetName(LoadStr(kNamelessCutterText));
    SetModified();
}

bool Cutter::IncludesShape(int type) const
{
    // Adding 1 turns the type into its shape bits. A conic cutter with ball tip (5) gives 6 = 4 +
    // 2, so asking for conic (2) is true and asking for flat (1) is false.
    const int wanted = type + 1;
    return (wanted & (fields_.Type + 1)) == wanted;
}

void Cutter::SetShape(int type, double diameter, double tipDiameter, double angle)
{
    // The fixed values must be in place before the comparisons below. A flat cutter given angle 30
    // is compared as 45, so repeating such a call notifies nobody.
    switch (type) {
    case CutterType_Flat:
    case CutterType_Ball:
        angle = 45.0;
        tipDiameter = 0.0;
        break;
    case CutterType_Conic:
        tipDiameter = 0.0;
        break;
    case CutterType_BallFlatTip:
        angle = 45.0;
        break;
    default:
        // Conic shapes with a flat or ball tip keep the caller's tip diameter and angle.
        break;
    }

    // Each field is stored and announced on its own, in this order, so an
    // observer hears once per changed quantity.
    if (StoreIfDifferent(fields_.Type, type))
        NotifyShapeChanged();
    // The type is already stored here, so an observer called now sees the new type with the old
    // tip and angle.
    if (StoreIfDifferent(fields_.Diameter, diameter))
        NotifySizeChanged();
    if (StoreIfDifferent(fields_.TipDiameter, tipDiameter))
        NotifyShapeChanged();
    if (StoreIfDifferent(fields_.Angle, angle))
        NotifyShapeChanged();
}

void Cutter::SetCuttingLength(double value)
{
    if (StoreIfDifferent(fields_.CuttingLength, value))
        NotifyShapeChanged();
}

void Cutter::SetFreeLength(double value)
{
    if (StoreIfDifferent(fields_.FreeLength, value))
        NotifyFreeLengthChanged();
}

void Cutter::SetShaftDiameter(double value)
{
    if (StoreIfDifferent(fields_.ShaftDiameter, value))
        NotifySizeChanged();
}

void Cutter::SetFluteLength(double value)
{
    if (StoreIfDifferent(fields_.FluteLength, value))
        NotifyShapeChanged();
}

void Cutter::SetSlopeAngle(double value)
{
    if (StoreIfDifferent(fields_.SlopeAngle, value))
        NotifyShapeChanged();
}

// No operation's result depends on these: stored and marked, nobody told.
void Cutter::SetNumberInMachine(int value) { StoreIfDifferent(fields_.NumberInMachine, value); }
void Cutter::SetMaximumSpindlespeed(int value) { StoreIfDifferent(fields_.MaximumSpindlespeed, value); }
void Cutter::SetMultipleDiameter(bool value) { StoreIfDifferent(fields_.MultipleDiameter, value); }
void Cutter::SetUseAutoSpeeds(bool value) { StoreIfDifferent(fields_.UseAutoSpeeds, value); }
void Cutter::SetAutoFeedrate(int value) { StoreIfDifferent(fields_.AutoFeedrate, value); }
void Cutter::SetAutoSpindlespeed(int value) { StoreIfDifferent(fields_.AutoSpindlespeed, value); }

void Cutter::CopyFrom(const Cutter& other)
{
    SetName(other.GetName());
    fields_ = other.fields_;
    // This must follow the copy of the fields, as it overrides two of them. A single-diameter
    // cutter of diameter 8 and free length 40 gives a copy with shaft 8 and flute 40, whatever the
    // source holds there.
    if (!other.fields_.MultipleDiameter) {
        fields_.ShaftDiameter = other.fields_.Diameter;
        fields_.FluteLength = other.fields_.FreeLength;
    }
    SetModified();
}

void Cutter::NotifySizeChanged()
{
    NotifyEach(observers_, [](Observer_Cutter& o) { o.CutterSizeChanged(); });
}

void Cutter::NotifyShapeChanged()
{
    NotifyEach(observers_, [](Observer_Cutter& o) { o.CutterShapeChanged(); });
}

void Cutter::NotifyFreeLengthChanged()
{
    NotifyEach(observers_, [](Observer_Cutter& o) { o.CutterFreeLengthChanged(); });
}

} // namespace kx
