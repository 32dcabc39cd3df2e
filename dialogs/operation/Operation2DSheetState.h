#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/operation/OperationSheetState.h"
#include "model/OperationChainLink.h"

// What the five pages of the sheet of a 2D operation hold while it is open,
// apart from any window: their values as the user typed them, their checks
// and how they reach the operation.
namespace kx {

class BoundingBox;
class Cutter;
class KxProject;
class Operation2D;
class Operation2DSheetState;
class Part;

// The pages of the sheet by their template ids, in tab order.
inline constexpr int kPage2DGeneral = 2101;
inline constexpr int kPage2DXYTransform = 2910;
inline constexpr int kPage2DZSettings = 2913;
inline constexpr int kPage2DRoughing = 2120;
inline constexpr int kPage2DAdvanced = 2928;

// Name, 2D file, cutter, speeds and machining level.
class Operation2DGeneralState {
public:
    explicit Operation2DGeneralState(Operation2DSheetState& sheet);

    std::string name;
    Cutter* cutter = nullptr;
    ShownText feedrate;
    int spindlespeed = 0;
    ShownText level; // display unit
    // The operation's file name as it was at opening or at the last apply.
    std::string committedFile;

    // The operation's file name as the page shows it: "<none>" without one.
    std::string ShownFileName() const;
    bool FeedrateEnabled() const;
    bool SpindlespeedEnabled() const;
    std::string FeedrateUnitText() const;
    // The default operation's file is not the user's to choose.
    bool BrowseEnabled() const;
    bool ReloadEnabled() const;

    // Another cutter chosen: automatic speeds replace feed rate and speed.
    void ChooseCutter(Cutter* chosen);
    // Loads path into the operation at once; a load error is shown. True
    // when it was loaded.
    bool Browse(const std::string& path);
    // Reads the operation's file again; a load error is shown.
    void Reload();
    // Name "2D operation", the first 6 mm ball nose of cutters (1/4 inch
    // with inch units) else fallback, the machine's speeds, level 0.
    void SetDefaults(const std::vector<Cutter*>& cutters, Cutter* fallback);
    // The checks in order; the first failure is shown as a warning.
    bool Validate() const;
    // Warns, then writes: a browsed file stays; a missing one is looked for.
    void Apply();
    // Takes back a file Browse loaded: the committed file is loaded again,
    // or, when it cannot be, the operation is left without 2D geometry and
    // with the committed name.
    void Cancel();

private:
    Operation2DSheetState& sheet_;
};

// Scale, rotation and translation of the contour.
class Operation2DXYState {
public:
    explicit Operation2DXYState(Operation2DSheetState& sheet);

    std::string scaleX, scaleY; // "%.5f"
    bool uniform = true;
    ShownText translateX, translateY; // display unit
    std::string rotation; // degrees, "%.2f"

    // The numbers the texts stand for: a text as the page first showed it
    // stands for the operation's value then, not for its rounded digits.
    double ScaleX() const;
    double ScaleY() const;
    double Rotation() const;

    // Scale X typed: with uniform, scale Y follows it.
    void TypeScaleX(const std::string& text);
    void SetUniform(bool on);
    bool ScaleYEnabled() const { return !uniform; }
    // Both scales above 0, else message 298.
    bool Validate() const;
    void SetDefaults();

    // The box of the operation's contour under the typed scales and the
    // operation's rotation, not translated; false without a contour.
    bool PlacedContourBox(BoundingBox& box) const;
    // The translation texts that put the placed contour's sides (x: 1 left,
    // 2 centre, 3 right; y: 1 back, 2 centre, 3 front; others keep the
    // text) on the same sides of reference.
    void Align(const BoundingBox& reference, int xChoice, int yChoice);

private:
    Operation2DSheetState& sheet_;
    // The texts first shown and the values they were shown for.
    std::string shownScaleX_, shownScaleY_, shownRotation_;
    double scaleXValue_ = 1.0, scaleYValue_ = 1.0, rotationValue_ = 0.0;
};

// Free movement height and the projection on the part's geometry.
class Operation2DZState {
public:
    explicit Operation2DZState(Operation2DSheetState& sheet);

    struct PrecisionEntry {
        std::string text;
        double value = 0.0; // mm
    };

    ShownText freeHeight; // display unit
    bool relativeToPart = false;
    bool alwaysStayLow = false;
    double precision = 0.0; // mm
    // The project has geometry and the part's first operation is a 3D one.
    bool has3D = false;
    // The check shows its message; cleared while the XY page applies.
    bool warn = true;

    // d/1, d/3 ... d/257 of the chosen cutter, down to 0.01 mm.
    std::vector<PrecisionEntry> PrecisionEntries() const;
    // The value of entry index, -1 reading typed; the text
    // SelectPrecisionValue showed for the precision gives it exactly.
    double ListValue(int index, const std::string& typed) const;
    // Takes the value of entry index or typed as the precision. While the
    // projection uses it, a value not larger than 0 or above the cutter's
    // diameter is refused with a message, and the precision stays.
    bool TakeListValue(int index, const std::string& typed);
    // Raises the precision to 0.001 mm; the entry that holds it, or -1 with
    // text the precision as the field shows it.
    int SelectPrecisionValue(std::string& text);
    // Projection only onto a 3D part.
    void TakeProjectionRule();
    bool Validate() const;
    // False, nothing written, when the check fails.
    bool Apply();
    void SetDefaults();

private:
    double CutterDiameter() const;

    Operation2DSheetState& sheet_;
};

// Milling in layers.
class Operation2DRoughingState {
public:
    explicit Operation2DRoughingState(Operation2DSheetState& sheet);

    bool useLayers = false;
    ShownText layer; // display unit
    int method = 0;    // 0 the cutter's cutting length, 1 custom
    bool rise = true;

    // x mm as shown; with the cutting length it never rounds up above x.
    ShownText FormatLayer(double x) const;
    // The cutter's cutting length L shown while the layer follows it.
    void RefreshLayer(double cuttingLength);
    bool MethodEnabled() const { return useLayers; }
    bool LayerEnabled() const { return useLayers && method == 1; }
    bool RiseEnabled() const { return useLayers; }
    // Message 322 when the layer is not above 0 or above the cutting length.
    bool Validate() const;
    void Apply();
    // No layers, the cutting length; rise keeps its value.
    void SetDefaults();

private:
    double CuttingLength() const;

    Operation2DSheetState& sheet_;
};

// Plunge rate and the start/end steps with the chain.
class Operation2DAdvancedState {
public:
    explicit Operation2DAdvancedState(Operation2DSheetState& sheet);

    int plungeRate = 100; // % of feed rate, 1 to 100
    // The working copy of the operation's steps and chain.
    OperationChainLink chain;

    // Takes a typed plunge rate: a whole number from 1 to 100; otherwise
    // the data-exchange message is shown and the rate kept. False then.
    bool TakePlungeRate(const std::string& text);
    void Apply();
    // Plunge rate 100; the chain keeps its value.
    void SetDefaults() { plungeRate = 100; }

private:
    Operation2DSheetState& sheet_;
};

class Operation2DSheetState {
public:
    Operation2DSheetState(Operation2D& operation, DisplayUnits units);
    ~Operation2DSheetState();
    Operation2DSheetState(const Operation2DSheetState&) = delete;
    Operation2DSheetState& operator=(const Operation2DSheetState&) = delete;

    Operation2D& GetOperation() const { return operation_; }
    Part* GetPart() const;
    KxProject* GetProject() const;
    // The operation is the default 2D operation: its project keeps the
    // templates of new projects.
    bool IsDefaults() const;
    const DisplayUnits& Units() const { return units_; }

    Operation2DGeneralState& General() { return general_; }
    Operation2DXYState& XY() { return xy_; }
    Operation2DZState& Z() { return z_; }
    Operation2DRoughingState& Roughing() { return roughing_; }
    Operation2DAdvancedState& Advanced() { return advanced_; }
    Cutter* ChosenCutter() const { return general_.cutter; }

    // "2D Operation Parameters - 'name'".
    static std::string Caption(const std::string& name);
    // The help topic of the page at index, 0 for none.
    static int HelpTopic(int index);

    // Another cutter chosen on the General page: its speeds, and the layer
    // that follows its cutting length.
    void ChooseCutter(Cutter* chosen);
    // Writes the XY values, then the Z values silently, and has the
    // operation check itself. False keeps the sheet open: a scale not above
    // 0 (nothing written), or the operation's own failure, shown, with scale
    // and rotation taken back.
    bool ApplyXY();

private:
    Operation2D& operation_;
    DisplayUnits units_;
    Operation2DGeneralState general_;
    Operation2DXYState xy_;
    Operation2DZState z_;
    Operation2DRoughingState roughing_;
    Operation2DAdvancedState advanced_;
};

} // namespace kx
