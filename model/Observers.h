#pragma once

// The change and veto interfaces between shared tools, their libraries, the
// preferences and the parts and operations that use them. A subject keeps a
// plain list of observer pointers (it owns none), calls them in list order,
// and every observer registers and unregisters itself: an observer must leave
// its subject's list before it is destroyed.

namespace kx {

class Cutter;
class MillingMachine;
class PostProcessor;

// A cutter's size or shape changed; its operations drop what depends on it.
class Observer_Cutter {
public:
    Observer_Cutter() = default;
    virtual ~Observer_Cutter() = default;

    virtual void CutterSizeChanged() = 0;
    virtual void CutterShapeChanged() = 0;
    virtual void CutterFreeLengthChanged() = 0;
};

// A machine setting that changes toolpaths; sent to the parts on the machine.
class Observer_MillingMachine {
public:
    Observer_MillingMachine() = default;
    virtual ~Observer_MillingMachine() = default;

    virtual void OptimizeCurvesChanged() = 0;
    virtual void RotationAxisExceeds360Changed() = 0;
    virtual void Dist5thTo4thAxisChanged() = 0;
    virtual void AxisCentreLevelChanged() = 0;
};

// The preferences' drivers and data folders change.
class Observer_Preferences {
public:
    Observer_Preferences() = default;
    virtual ~Observer_Preferences() = default;

    virtual void ResetToolpaths() = 0;
    virtual void BeforeDriversChange() = 0;
    virtual void AfterDriversChange() = 0;
    virtual void LocationsChanged() = 0;
    // All observers must agree before the drivers folder changes.
    virtual bool CanChangeDrivers() = 0;
};

// May a cutter leave its library: false while something still points at it.
class Observer_Library_Cutter {
public:
    Observer_Library_Cutter() = default;
    virtual ~Observer_Library_Cutter() = default;

    virtual bool CanRemoveCutter(Cutter* cutter) = 0;
};

// May a machine leave its library: false while a part still uses it.
class Observer_Library_MillingMachine {
public:
    Observer_Library_MillingMachine() = default;
    virtual ~Observer_Library_MillingMachine() = default;

    virtual bool CanRemoveMachine(MillingMachine* machine) = 0;
};

// Who uses a postprocessor, and may it leave its library. Observed both on
// the postprocessor library and on each postprocessor.
class Observer_Library_PostProcessor {
public:
    Observer_Library_PostProcessor() = default;
    virtual ~Observer_Library_PostProcessor() = default;

    virtual bool UsesPostProcessor(PostProcessor* postProcessor) = 0;
    virtual bool CanRemovePostProcessor(PostProcessor* postProcessor) = 0;
};

} // namespace kx
