#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/operation/OperationSheetState.h"

// What the sheets of a bitmap operation hold apart from any window: the
// states of the 3D pages they share with the 3D sheet, and the states of the
// three pages of their own (General with the picture, the picture's size
// and placement, its Z levels). The full sheet and the settings-only sheet
// opened over it work on the same states.
namespace kx {

class BitmapSheetState;
class BoundingBox;
class Cutter;
class OperationBitmap;

// The pages of the bitmap sheets by their template ids.
inline constexpr int kPageBitmapGeneral = 2920;
inline constexpr int kPageBitmapXY = 2921;
inline constexpr int kPageBitmapZ = 2922;

// The picture's size and DPI, how they follow the precision, and where the
// picture lies on the machine.
class BitmapXYState {
public:
    explicit BitmapXYState(BitmapSheetState& sheet);

    // 0 from the precision 1 : 1, 1 from the precision with factors, 2 the
    // picture's DPI, 3 custom.
    enum { kScaleOne = 0, kFactors = 1, kDpi = 2, kCustom = 3 };

    int type = kDpi;
    int factorX = 1, factorY = 1;
    int dpi = -1;
    ShownText sizeX, sizeY; // display unit
    bool keepAspect = true;
    ShownText translateX, translateY; // display unit
    // The check says why it fails only while set.
    bool warn = true;

    void LoadFromOperation();
    // "1 : f" for f > 0, "-f : 1" for f < 0, empty for 0.
    static std::string FactorText(int factor);
    // The picture's diagonal in pixels over the size's diagonal in inch,
    // rounded; -1 for a size not above 0, and, unless the aspect ratio is
    // kept, for a size whose ratio is not the picture's.
    int ComputeDPIFromSize(double x, double y) const;
    // The size (and DPI) for the type, and the segment that follows it.
    void UpdateBitmapSize();
    // An up-down's step: a negative delta counts up; 0 and -1 are skipped.
    // With the aspect ratio kept the Y factor follows the X factor.
    void StepFactor(bool x, int delta);
    // "Set to bitmap DPI:": the picture file's resolution.
    void TakeFileDpi();
    // A typed X or Y size: with the aspect ratio kept the other follows the
    // picture's ratio; the DPI follows.
    void SizeTyped(bool x);
    // The computation of "Align to...": the sides chosen (x: 1 left, 2
    // centre, 3 right; y: 1 back, 2 centre, 3 front) of the picture onto
    // those of reference.
    void Align(const BoundingBox& reference, int xChoice, int yChoice);

    struct Rules {
        bool factorX = false, factorY = false;
        bool dpi = false, size = false, custom = true, align = true;
        // The DPI shows "-" and is not exchanged.
        bool dpiHidden = false;
    };
    Rules EnableRules() const;

    // The control that takes the focus when the check fails: 1939 (Y size),
    // 1938 (X size) or 1950 (DPI); 0 when it passes.
    int FailingControl() const;
    // The check; message 167 while warn is set.
    bool Validate() const;
    // Writes the values, false (nothing written) when the check fails.
    bool Apply();
    void SetDefaults();

private:
    BitmapSheetState& sheet_;
};

// The Z levels of white and black and whether the picture lies on the
// part's geometry.
class BitmapZState {
public:
    explicit BitmapZState(BitmapSheetState& sheet);

    bool relative = false;
    ShownText white, black; // display unit
    // The project holds geometry and the part's first operation is a 3D
    // one: only then can the picture lie on the geometry.
    bool has3D = false;

    void LoadFromOperation();
    // The check box's rule: without geometry to lie on it is off.
    void TakeRelativeRule();
    void Apply();
    void SetDefaults();

private:
    BitmapSheetState& sheet_;
};

// The General page's own values besides those it shares with the 3D
// General page (name, cutter, precision, feed rate, speed): the picture.
class BitmapGeneralState {
public:
    explicit BitmapGeneralState(BitmapSheetState& sheet);

    // The operation's picture file as at opening or at the last apply.
    std::string committed;
    // The name the page shows: "<none>" without a file.
    std::string shown;

    // As the page opens: the names from the operation.
    void Open();
    // The operation's file changed outside the page (Browse): shown takes
    // it; true then (the page counts as modified).
    bool TakeOperationFile();

    bool ReloadEnabled() const;
    bool SettingsEnabled() const;
    bool BrowseEnabled() const;

    // "Bitmap operation" with the 3D General page's defaults: the first 6 mm
    // ball nose cutter of cutters, else fallback.
    void SetDefaults(const std::vector<Cutter*>& cutters, Cutter* fallback);
    // The picture file at apply: a new one becomes the committed one; a
    // missing one is looked for (found elsewhere it is reloaded, not found
    // it is reported).
    void ApplyPicture();
    // The values of General, Bitmap XY and Bitmap Z into the operation
    // (roughing first, so that the precision is fitted to the skin), then
    // the operation's own check, which only warns.
    void Apply();
    // Cancel: a picture chosen in this sheet gives way to the committed one.
    void Cancel();

private:
    BitmapSheetState& sheet_;
};

class BitmapSheetState {
public:
    // operation of its part; project null for the default operation
    // (defaults set).
    BitmapSheetState(OperationBitmap& operation, KxProject* project, bool defaults, DisplayUnits units);
    ~BitmapSheetState();
    BitmapSheetState(const BitmapSheetState&) = delete;
    BitmapSheetState& operator=(const BitmapSheetState&) = delete;

    OperationBitmap& GetOperation() const { return operation_; }
    Part* GetPart() const;
    bool IsDefaults() const { return sheet_->IsDefaults(); }
    // The operation belongs to the default-settings project.
    bool EditsTemplates() const;
    const DisplayUnits& Units() const { return sheet_->Units(); }

    // The states of the 3D pages, and the precision the General page
    // shares with them.
    OperationSheetState& Sheet() { return *sheet_; }
    const OperationSheetState& Sheet() const { return *sheet_; }
    BitmapGeneralState& General() { return *general_; }
    BitmapXYState& XY() { return *xy_; }
    const BitmapXYState& XY() const { return *xy_; }
    BitmapZState& Z() { return *z_; }
    const BitmapZState& Z() const { return *z_; }

    // The pages of the full sheet (mode 0) or the settings-only sheet (1).
    std::vector<int> PageIds(int mode) const;
    // "Bitmap Operation Parameters - 'name'" or "Bitmap Settings".
    static std::string Caption(int mode, const std::string& name);
    // The help topic of the page pageId shown at index.
    static int HelpTopic(int index, int pageId);

    // The Z range of segment from the Z levels: from the pages' values
    // (fromPages) or the operation's. Relative to a part segment or the
    // bitmap's size, the part's segment range moved by the part's Z
    // translation, widened by a negative low and a positive high level.
    void ComputeBitmapZRange(SegmentBox& segment, bool fromPages) const;
    // The working segment takes box while the segment follows the
    // picture's size.
    void SetBitmapSizeSegment(const SegmentBox& box);

private:
    OperationBitmap& operation_;
    std::unique_ptr<OperationSheetState> sheet_;
    std::unique_ptr<BitmapGeneralState> general_;
    std::unique_ptr<BitmapXYState> xy_;
    std::unique_ptr<BitmapZState> z_;
};

} // namespace kx
