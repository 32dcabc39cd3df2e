#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/operation/OperationSheetState.h"
#include "geometry/BoundingBox.h"
#include "model/SupportBlock.h"

// What the six pages of the part sheet edit, apart from any window: each
// page's values, their conversions to and from the typed texts, its checks
// and its writes to the part. The pages of the window only exchange these
// values with their controls; the windowless uses (the wizard's placement,
// the automation's bottom level and segment) run on them alone.
namespace kx {

class CProject;
class KxProject;
class MillingMachine;
class Operation;
class Operation_Base;
class Part;
class PartSheetState;
class TransformationMatrix;

// A typed number as atof reads it in the "C" locale; a text that reads as
// infinite or not-a-number counts as 0.
double ReadNumber(const std::string& text);

// How a part places the project's mesh: mirror-signed scales, rotations in
// degrees and the centring offset.
struct PlacementValues {
    double scale[3] = {1.0, 1.0, 1.0};
    double rotation[3] = {0.0, 0.0, 0.0};
    double centring[3] = {0.0, 0.0, 0.0};

    // What part applies now.
    static PlacementValues Of(const Part& part);
    // Minus the centre of the project's mesh when centre, else 0.
    void SetCentring(const KxProject* project, bool centre);
    void Matrix(TransformationMatrix& m) const;
    void Inverse(TransformationMatrix& m) const;
};

// box, placed by from, as the same piece of the mesh placed by to; the angle
// range is kept.
SegmentBox MapBox(const SegmentBox& box, const PlacementValues& from, const PlacementValues& to);

// The part's name, machine, axes and operation list.
class PartGeneralState {
public:
    explicit PartGeneralState(PartSheetState& sheet);

    std::string name;
    int rotationAxis = 0;
    int fifthAxis = 0;
    // The list's selected item and the one clicked before.
    int selected = -1;
    int lastClicked = -1;
    // Whether the axis check boxes can be used with the selected machine.
    bool rotationAxisEnabled = true;
    bool fifthAxisEnabled = true;

    MillingMachine* SelectedMachine() const { return selectedMachine_; }
    // The names of the part's operations, in order.
    std::vector<std::string> OperationNames() const;

    struct Buttons {
        bool remove, up, down, copy;
    };
    Buttons ButtonStates() const;

    // A machine picked by its name in the library. visible: the page is on
    // screen, so a part with chained operations asks first; Cancel keeps
    // the machine at opening.
    void MachineChanged(const std::string& machineName, bool visible);
    // "Use rotation-axis" clicked into state checked; false when the user
    // cancelled the question (the box goes off, nothing changes).
    bool RotationAxisClicked(bool checked);
    void FifthAxisClicked(bool checked);
    // A click on list item index: true when it was clicked just before, so
    // that it is renamed.
    bool Click(int index);

    // Each acts on the part at once; false when nothing changed.
    bool MoveUp();
    bool MoveDown();
    // kind: 0 2D, 1 3D, 2 bitmap. The new operation is selected.
    bool AddOperation(int kind);
    bool CopyOperation();
    // Asks first.
    bool RemoveOperation();
    void Rename(int index, const std::string& newName);

    bool Validate() const;
    // Writes machine, name and axes; a new machine resets the operations'
    // speeds.
    void Write();
    void SetDefaults();

private:
    Part& Target() const;
    void SetMachineOfChain(Operation_Base* start);

    PartSheetState& sheet_;
    MillingMachine* machineAtOpening_;
    MillingMachine* selectedMachine_;
    bool chainChange_ = false;
};

// Scale, mirror, rotation, inverse milling and centring, with the preview
// of the part box they give.
class PartTransformState {
public:
    explicit PartTransformState(PartSheetState& sheet);

    std::string scale[3];
    int uniform = 0;
    int mirror[3] = {0, 0, 0};
    std::string rotation[3];
    int inverseMilling = 0;
    int centring = 0;

    const BoundingBox& PreviewBox() const { return preview_; }
    double PreviewRadius() const { return previewRadius_; }
    PlacementValues PagePlacement() const;
    // The scale (without mirror) and the rotation of an axis the texts stand
    // for: a text as the page first showed it stands for the value it was
    // shown for, not for its rounded digits.
    double Scale(int axis) const;
    double Rotation(int axis) const;

    void UpdatePreviewBox();
    // "Uniform": Y and Z follow X.
    void Uniform();
    void ScaleXChanged();
    // "Male to female": the ambient level follows.
    void MaleToFemale();
    // 0 allowed; 10, 15 or 16 refused.
    int CheckRotation() const;
    // Leaving the page: a custom part segment follows the placement, or a
    // refused rotation is reported and the page kept (false).
    bool Leave();
    // The page's window exists: the segment is placed from here on.
    void WindowMade();

    bool Validate() const;
    void Write();
    void SetDefaults();

private:
    void MovePartSegment();
    void MoveOperationSegments();
    bool DiffersFromPart() const;

    PartSheetState& sheet_;
    BoundingBox preview_;
    double previewRadius_ = 0.0;
    // Where the segment page's custom box was placed; none until the page
    // has a window.
    std::unique_ptr<PlacementValues> pagePlacement_;
    std::string lastScale_[3];
    int lastMirror_[3] = {0, 0, 0};
    std::string lastRotation_[3];
    // The texts first shown and the values they were shown for.
    std::string shownScale_[3], shownRotation_[3];
    double shownScaleValue_[3] = {1.0, 1.0, 1.0}, shownRotationValue_[3] = {0.0, 0.0, 0.0};
};

// The support bridges.
class PartSupportState {
public:
    explicit PartSupportState(PartSheetState& sheet);

    int type = 0;
    int use[4] = {0, 0, 0, 0};
    SupportBlock block;

    struct Enabling {
        bool uses;
        bool edit[4];
        bool firstPartBridges;
    };
    Enabling ControlStates() const;
    // After any click: with custom bridges each piece is used as its box
    // says.
    void UpdateEnabling();
    void AllBridgesUsed();
    void NoBridges();
    // side: 0 left, 1 right, 2 front, 3 back. The bridge editor on a copy of
    // the part with the other pages' values; OK keeps the edited piece.
    void EditBridge(int side);
    static BoxSolid& Piece(SupportBlock& block, int side);

    void Write();
    void SetDefaults();

private:
    PartSheetState& sheet_;
};

// The part's segment.
class PartSegmentState {
public:
    explicit PartSegmentState(PartSheetState& sheet);

    // 0 whole geometry, 1 upper half, 2 custom.
    int method = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0, minAngle = 0, maxAngle = 360;
    int displayTranslated = 0;
    struct Texts {
        ShownText minX, maxX, minY, maxY, minZ, maxZ;
        std::string minA, maxA;
    } texts;

    // The part's segment method of a method index, and back.
    static int SegmentMethodOf(int index);
    static int IndexOf(int segmentMethod);

    // The texts of the values, in the translated coordinates when checked.
    void ValuesToTexts();
    void TextsToValues();
    // The box the texts stand for became the shown one after a toggle of
    // "Display translated coordinates".
    void DisplayTranslatedToggled();
    // Leaving the page: untranslated texts again.
    void Leave();

    void WholeGeometry();
    void UpperHalf();
    // The handler of the current method: automatic segments follow the
    // placement's preview.
    void Refresh();
    bool HasGeometry() const;
    // "Set graphically...": a copy of the part with the other pages'
    // values in the segment editor; OK makes the segment custom.
    void SetGraphically();

    SegmentBox Box() const;
    void SetBox(const SegmentBox& box);

    // The check's code: 0 passes, 2, 3, 4, 5, 6, 7, 9 or 10.
    int Check() const;
    // The message of a code, as shown.
    std::string Message(int code, std::string& caption) const;
    bool Validate() const;
    // The box the machine must hold: the segment with the operations'
    // cutters, free movement heights and borders; zExtent its Z extent.
    SegmentBox ExtendForMachineCheck(double& zExtent) const;

    void Write();
    void SetDefaults();

private:
    void Translation(double& tx, double& ty, double& tz) const;

    PartSheetState& sheet_;
    int shownTranslated_ = 0;
    // The texts as ValuesToTexts last made them.
    Texts shownTexts_;
};

// The level of the ambient area.
class PartAmbientState {
public:
    explicit PartAmbientState(PartSheetState& sheet);

    // 0 bottom of segment, 1 top, 2 custom.
    int method = 0;
    ShownText level;

    // The level of the method from the segment page's values.
    void RefreshLevel();
    void Write();
    void SetDefaults();

private:
    PartSheetState& sheet_;
};

// Where the part's NC zero point lies.
class PartTranslateState {
public:
    explicit PartTranslateState(PartSheetState& sheet);

    ShownText x, y, z, d;
    // Rows 0 to 4 of the three groups, and 5 for X: distance to the part.
    int xRow = 0, yRow = 0, zRow = 0;
    int savedXRow = 0;

    static int MethodOfRow(int row);
    static int RowOfMethod(int method, bool x);

    struct Controls {
        bool yRadios, zSideRadios, xRadios, distance;
        bool fifthAxisLayout;
        bool xCustom, xEdit, yCustom, zCustom;
        unsigned labelTop, labelBottom, group;
    };
    // The controls' states and the resulting translation texts.
    Controls UpdateControls();
    // x, y, z in millimetres.
    void GetTranslation(double& tx, double& ty, double& tz) const;
    void FifthAxisChanged(bool on);

    void Write();
    void SetDefaults();

private:
    PartSheetState& sheet_;
};

// The sheet: the part, its project and object, and the six pages' values.
class PartSheetState {
public:
    // object null for the default part (editingDefaults) and windowless
    // uses.
    PartSheetState(Part& part, CProject* object, bool editingDefaults, DisplayUnits units);
    // The views draw and calculate again.
    ~PartSheetState();
    PartSheetState(const PartSheetState&) = delete;
    PartSheetState& operator=(const PartSheetState&) = delete;

    Part& GetPart() const { return part_; }
    KxProject* GetProject() const;
    CProject* Object() const { return object_; }
    bool EditingDefaults() const { return editingDefaults_; }
    const DisplayUnits& Units() const { return units_; }
    // Without a minus sign for zero.
    ShownText Length(double mm) const { return units_.Length(mm == 0.0 ? 0.0 : mm); }
    // The length of a field, 0 for a text that is no finite number.
    double ParseLength(const ShownText& field) const;
    bool GeometryLoaded() const;

    PartGeneralState& General() { return *general_; }
    PartTransformState& Transform() { return *transform_; }
    PartSupportState& Support() { return *support_; }
    PartSegmentState& Segment() { return *segment_; }
    PartAmbientState& Ambient() { return *ambient_; }
    PartTranslateState& Translate() { return *translate_; }

    // "Part Parameters - 'name'" or the default part's.
    std::string Caption() const;

    // Every page's check; the first refusal stops them.
    bool ValidateAll();
    // The General page's apply and then the others' writes, in page order:
    // false, with nothing written, when a check refuses.
    bool Apply();
    // After every write: drawing and calculation wait for the sheet's end.
    void PageWritten(bool last);
    // "Restore Korvantix defaults".
    void RestoreDefaults();

    // The segment editor on a copy of the part: segment and parent box,
    // relative with the translation, rotary, bridge mode with shape. True
    // with OK. Without one set, OK unchanged.
    using SegmentEditor = std::function<bool(Part& copy, SegmentBox& segment, const SegmentBox& parent,
                                             bool relative, const double translation[3], bool rotary, bool bridge,
                                             int& shape)>;
    void SetSegmentEditor(SegmentEditor editor) { segmentEditor_ = std::move(editor); }
    bool EditSegment(Part& copy, SegmentBox& segment, const SegmentBox& parent, bool relative,
                     const double translation[3], bool rotary, bool bridge, int& shape) const;
    // A copy of the part with the other pages' values, for the editors.
    std::unique_ptr<Part> MakeWorkingCopy(int supportType);

    // A warning owned by a page.
    static int Warn(unsigned textId, unsigned captionId = 279, unsigned buttons = 0);

private:
    Part& part_;
    CProject* object_;
    bool editingDefaults_;
    DisplayUnits units_;
    SegmentEditor segmentEditor_;
    std::unique_ptr<PartGeneralState> general_;
    std::unique_ptr<PartTransformState> transform_;
    std::unique_ptr<PartSupportState> support_;
    std::unique_ptr<PartSegmentState> segment_;
    std::unique_ptr<PartAmbientState> ambient_;
    std::unique_ptr<PartTranslateState> translate_;
};

} // namespace kx
