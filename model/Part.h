#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/BoundingBox.h"
#include "geometry/File_Geometry.h"
#include "geometry/TransformationMatrix.h"
#include "model/Observers.h"
#include "model/ProjectItem.h"
#include "model/SupportBlock.h"

namespace kx {

class Cutter;
class Drawing_Operation_Base;
class Drawing_Scene;
class IProgressObserver;
class KxProject;
class MillingMachine;
class Operation;
class Operation_Base;
class Operation2D;
class OperationBitmap;
class PostProcessor;

// The axes a part is milled with.
enum OperationsType : std::int32_t {
    OperationsType_ThreeAxes = 0,
    OperationsType_RotationAxis = 1,
    OperationsType_RotationAnd5thAxis = 2,
    OperationsType_5thAxis = 3,
};

// Part validation codes.
enum PartValidation : int {
    PartValid = 0,
    PartNoName = 1,
    PartOperationSegmentOutside = 2,
    PartSegmentInvalid = 3,
    PartAngleRangeAbove360 = 4,
    PartTooWideX = 5,
    PartTooWideY = 6,
    PartTooHighZ = 7,
    PartNothingToCut = 9,
    PartCollidesWithTable = 10,
    PartPostProcessorMissing = 11,
};

// What Part::WriteNCProgram returns besides the NC writer's own codes
// (File_NCProgram::Result), for the cases in which no file is written.
enum PartNCResult : int {
    PartNCReplaceRefused = 300,       // the file exists and the user kept it
    PartNCChainCancelled = 301,       // the chain question was cancelled
    PartNCChainCalculationFailed = 302, // a chain could not be calculated
};

// Answers of Part::AskChainOutput.
enum PartChainAnswer : int {
    PartChainFailed = 0, // a chain calculation failed
    PartChainCancelled = 2,
    PartChainWhole = 6,
    PartChainNone = 7, // no chain, or the user chose this part's operations
};

// One placement of the project's mesh on one machine, with everything that
// is machined from it: segment, translation to the machine origin, ambient
// level, support blocks, the operations in machining order and four views.
class Part : public ProjectItem,
             public Observer_Library_PostProcessor,
             public Observer_MillingMachine,
             public PartPlacement {
public:
    static constexpr int kSceneCount = 4;

    Part(const char* name, const char* defaultOperationName, KxProject* project, MillingMachine* machine,
         Cutter* cutter, bool keepsTemplates);
    ~Part() override;

    // Makes this part a copy of another; with copyOperations it gets copies
    // of the other part's operations instead of its own.
    void CopyFrom(const Part& other, bool copyOperations);

    // ProjectItem
    bool SetName(const char* text) override;
    using ProjectItem::SetName;
    const std::string& GetName() const override { return name; }
    bool IsModified() const override;
    bool SetSaved(bool saved) override;
    bool IsCalculating() const override;
    std::string GetValidationMessage(int code) const override;
    // Marks the part modified and drops its cached validation.
    void SetModified();

    // Observer_Library_PostProcessor
    bool UsesPostProcessor(PostProcessor* postProcessor) override;
    bool CanRemovePostProcessor(PostProcessor*) override { return true; }
    // Observer_MillingMachine
    void OptimizeCurvesChanged() override;
    void RotationAxisExceeds360Changed() override;
    void Dist5thTo4thAxisChanged() override;
    void AxisCentreLevelChanged() override;

    // PartPlacement: what the geometry files need of the part.
    const TransformationMatrix& GetTransformation() const override { return transformation; }
    void GetTranslation(double* x, double* y, double* z) const override;

    KxProject* GetProject() const { return project; }
    // Only for the project that takes the part over from another.
    void SetProject(KxProject* owner) { project = owner; }
    IProgressObserver* GetProgressObserver() const { return progressObserver; }
    bool KeepsTemplates() const { return keepsTemplates; }

    // --- placement
    void UpdateTransformationMatrix(bool unused = false);
    void UpdateBoundingBox(bool refreshSegment, bool refreshAmbientLevel);
    void TransformPoint(Point3D& point) const { transformation.Transform(point); }
    void TransformXYZ(double& x, double& y, double& z) const { transformation.Transform(x, y, z); }
    void GetTransformedPoint(std::int64_t index, Point3D& out) const;
    void GetTransformedFacet(std::int64_t index, Facet& out) const;
    void GetTransformedFacetNormal(std::int64_t index, Facet& out) const;
    BoundingBox GetPartBox() const { return partBox; }
    double GetRotaryRadius() const { return rotaryRadius; }
    void Compute5thAxisRadius();
    // The largest distance of the placed mesh from the X axis: how far the
    // part reaches as it turns on the rotation axis.
    double FarthestFromAxisX() const;
    double Get5thAxisRadius() const { return fifthAxisRadius; }
    void TransformBoxSolid(int code, BoxSolid& box) const;
    void TransformBoxSolidAboutCentre(int code, BoxSolid& box) const;

    void SetScale(double x, double y, double z);
    void SetMirror(bool x, bool y, bool z);
    void SetRotation(double x, double y, double z);
    void SetInverseMilling(bool inverse);
    void SetCentreAroundRotationAxis(bool centre);
    void SetOperationsType(int type);
    void SetAxesUsed(bool rotation, bool fifth);
    void SetWindowLayout(int layout);
    void SetDisplayRelativeSegmentValues(bool relative);
    void SetMachine(MillingMachine* machine);

    // The axes in use, checked against the machine.
    int GetOperationsType() const;
    int GetStoredOperationsType() const { return operationsType; }
    bool UsesRotationAxis() const;
    bool Uses5thAxis() const;

    void SetMissingMachineName(const std::string& text) { missingMachineName = text; }
    std::string GetMissingMachineName() const { return missingMachineName; }

    MillingMachine* GetMachine() const { return machine; }
    double GetScaleX() const { return scaleX; }
    double GetScaleY() const { return scaleY; }
    double GetScaleZ() const { return scaleZ; }
    bool GetMirrorX() const { return mirrorX; }
    bool GetMirrorY() const { return mirrorY; }
    bool GetMirrorZ() const { return mirrorZ; }
    double GetRotationX() const { return rotationX; }
    double GetRotationY() const { return rotationY; }
    double GetRotationZ() const { return rotationZ; }
    bool GetInverseMilling() const { return inverseMilling; }
    bool GetCentreAroundRotationAxis() const { return centreAroundRotationAxis; }
    int GetSegmentMethod() const { return segmentMethod; }
    bool GetDisplayRelativeSegmentValues() const { return displayRelativeSegmentValues; }
    int GetTranslationMethodX() const { return translationMethodX; }
    int GetTranslationMethodY() const { return translationMethodY; }
    int GetTranslationMethodZ() const { return translationMethodZ; }
    double GetTranslationCustomX() const { return translationCustomX; }
    double GetTranslationCustomY() const { return translationCustomY; }
    double GetTranslationCustomZ() const { return translationCustomZ; }
    double GetTranslationDist2Part() const { return translationDist2Part; }
    int GetAmbientLevelMethod() const { return ambientlevelMethod; }
    double GetAmbientLevelZ() const { return ambientlevelZ; }
    int GetWindowLayout() const { return windowLayout; }
    // The shift of an inversely milled part whose translation methods are
    // all 0: minus the sums of the segment's Y and Z bounds.
    void GetInverseMillingShift(double* y, double* z) const;

    // --- segment, translation and ambient level
    bool SetSegmentRange(int method, double minX, double minY, double minZ, double maxX, double maxY, double maxZ,
                         double minAngle, double maxAngle);
    void RefreshAutomaticSegment();
    const SegmentBox& GetSegment() const { return segment; }
    void ComputeTranslation(int methodX, int methodY, int methodZ, double* x, double* y, double* z) const;
    double GetTranslationX() const;
    double GetTranslationY() const;
    double GetTranslationZ() const;
    void GetOperationsGridStart(double* x, double* y) const;
    void SetTranslation(int methodX, int methodY, int methodZ, double customX, double customY, double customZ,
                        double distanceToPart);
    void SetAmbientLevel(int method, double z);
    void UpdateAmbientLevelZ();
    double GetLowestToolZ(double z) const;
    double GetHighestFreeMovementZ(double z) const;
    bool AllCuttersPointed() const;

    // --- support blocks
    // left, right, front and back may be null (types 0, 1 and 3); each given
    // one receives the part's resulting block.
    void SetSupportBlock(int type, BoxSolid* left, BoxSolid* right, BoxSolid* front, BoxSolid* back, bool reset);
    void SetSupportBlockFrom(int type, SupportBlock& record, bool reset);
    void UpdateSupportBlock(bool reset);
    int RemoveSupportBlock();
    void ComputeAutomaticSupportBlock();
    double GetLargestCutterWidth() const;
    void BuildRotaryEndBlocks(double sizeY, double sizeZ, double extension);
    int GetSupportBlockType() const { return supportBlockType; }
    const SupportBlock& GetSupportBlock() const { return supportBlock; }
    SupportBlock& GetSupportBlock() { return supportBlock; }
    // Only the project's bookkeeping of the shared first-part blocks sets
    // the type without rebuilding the blocks.
    void StoreSupportBlockType(int type) { supportBlockType = type; }

    // --- operations
    Operation* AddOperation3D(Cutter* cutter);
    // A null cutter takes the last operation's; the settings come from the
    // default part's last bitmap operation.
    OperationBitmap* AddOperationBitmap(Cutter* cutter);
    // A null cutter takes the last operation's.
    Operation2D* AddOperation2D(Cutter* cutter);
    void MakeUniqueOperationName(std::string& name) const;
    bool HasOperationNamed(const std::string& name) const;
    // Throws std::out_of_range for a bad index.
    Operation_Base* GetOperation(int index) const;
    Operation_Base* GetLastOperation() const;
    Operation_Base* FindOperationByName(const std::string& name) const;
    int IndexOfOperation(const Operation_Base* operation) const;
    Operation* GetFirstOperation3D() const;
    Operation* GetLastOperation3D() const;
    OperationBitmap* GetFirstOperationBitmap() const;
    OperationBitmap* GetLastOperationBitmap() const;
    Operation2D* GetLastOperation2D() const;
    int GetNumberOfOperations() const { return static_cast<int>(operations.size()); }
    int CountOperations2D() const { return CountOperationsOfKind(0); }
    int CountOperations3D() const { return CountOperationsOfKind(1); }
    int CountOperationsBitmap() const { return CountOperationsOfKind(2); }
    bool AreAllOperationsBitmap() const { return CountOperationsBitmap() == GetNumberOfOperations(); }
    bool AreAllOperations2D() const { return CountOperations2D() == GetNumberOfOperations(); }
    void SwapOperations(int a, int b);
    // The operation always leaves its chain first; unchain is kept for the
    // callers that pass it.
    bool DeleteOperation(int index, bool unchain);
    Operation* GetTemplateOperation3D() const { return templateOperation3D; }
    OperationBitmap* GetTemplateOperationBitmap() const { return templateOperationBitmap; }
    Operation2D* GetTemplateOperation2D() const { return templateOperation2D; }
    const std::string& GetDefaultOperationName() const { return defaultOperationName; }

    // --- calculation resets
    void ResetCalculation(bool flag, bool onlyRoundedCutters);
    void ResetToolpaths();
    void ResetZGrids();

    // --- calculation, machining time and NC output (scene: the view whose
    // visible operation drawings choose the operations)
    int CalculateToolpaths(bool gridOnly, int scene);
    // Time in minutes; corrected with the machine's correction factor.
    // With chain, the chain of the first visible chained 3D operation.
    int CalculateMachiningTime(int scene, int* operationCount, double* pathLength, double* time,
                               double* correctedTime, bool chain);
    bool FindChainedOperations(bool onlyVisible, int scene, Operation_Base** first, bool* hasOthers) const;
    Operation_Base* GetFirstVisibleChainedOperation(int scene) const;
    // A PartChainAnswer; chainStart gets the chain start on PartChainWhole.
    int AskChainOutput(int scene, Operation_Base** chainStart);
    // A File_NCProgram::Result or a PartNCResult. namedByProgram: the
    // program chose path (a batch run's output), so a link there is
    // replaced instead of written through.
    int WriteNCProgram(const std::string& path, int scene, bool askBeforeReplace, bool namedByProgram = false);
    bool UsesSeveralCutters(int scene) const;
    bool UsesSeveralTiltAngles(int scene) const;

    // --- validation
    int Validate(int* operationIndex);
    bool IsValid();
    int GetValidationResult() const { return validationResult; }
    std::string GetValidationCaption(int code) const;
    void GetRequiredWorkingArea(double* x, double* y, double* z);
    void GetMaxBordersizes(double* startX, double* startY, double* endX, double* endY) const;

    // --- views
    Drawing_Scene* GetDrawingScene(int index) const;
    Drawing_Operation_Base* GetOperationDrawing(const Operation_Base* operation, int scene) const;
    bool AreAllOperationsShown(int scene) const;
    bool AreNoOperationsShown(int scene) const;
    void SetOperationsShown(bool visible, int scene, const Operation_Base* operation);
    void ShowZGridDrawings(bool visible, int scene);
    void ShowToolpathDrawings(bool visible, int scene);
    void ShowCalculationDrawings(bool visible, int scene);
    void SetSimulationDrawingsShown(bool visible, int scene, bool onlySelected, int mode);
    void ShowSimulationDrawings(bool visible);
    void RestoreSimulationDrawings();
    bool IsAnyToolpathShown(int scene) const;
    bool IsAnyCalculatedResultShown() const;
    double GetHighestFreeMovementHeight() const;
    int GetHighestTiltOperationIndex() const;
    void GetCentre(double* x, double* y, double* z) const;
    BoundingBox GetVisible2DOperationsBox() const;
    void GetSceneBox(BoundingBox& box, bool symmetric, bool withOperationAreas, bool translated) const;
    double GetSceneDiagonal(bool translated) const;
    void SetIncludeContoursInViewBox(bool include) { includeContoursInViewBox = include; }
    void SetIncludeBitmapsInViewBox(bool include) { includeBitmapsInViewBox = include; }
    bool GetIncludeContoursInViewBox() const { return includeContoursInViewBox; }
    bool GetIncludeBitmapsInViewBox() const { return includeBitmapsInViewBox; }

private:
    int CountOperationsOfKind(int kind) const;
    // The scale factors with the mirrors, and the centring translation.
    void GetPlacementValues(double scale[3], double centring[3]) const;
    bool IsActivePart() const;
    Part* FirstPart() const;
    void AppendOperation(Operation_Base* operation);
    // The template kept for an operation kind; null for a kind without one.
    Operation_Base* GetTemplate(int kind) const;
    void SetTemplate(int kind, Operation_Base* operation);
    // The first (or last) operation of the kind, else the kind's template
    // when the part keeps templates.
    Operation_Base* FindOperationOfKind(int kind, bool last) const;
    void RegisterWithMachine();
    void UnregisterFromMachine();
    bool HasMesh() const;
    bool IsOperationVisible(const Operation_Base* operation, int scene) const;
    bool BelongsToChain(const Operation_Base* operation) const;
    // The operations a time estimate covers, in order.
    std::vector<Operation_Base*> GetTimedOperations(int scene, bool chain) const;
    // Operation drawings of one scene, or of all when scene is -1.
    template <class Visit>
    void ForEachScene(int scene, Visit visit) const;

    KxProject* project;
    Operation* templateOperation3D = nullptr;
    OperationBitmap* templateOperationBitmap = nullptr;
    Operation2D* templateOperation2D = nullptr;
    bool keepsTemplates;
    MillingMachine* machine;
    TransformationMatrix transformation;
    double rotationX = 0.0, rotationY = 0.0, rotationZ = 0.0;
    bool mirrorX = false, mirrorY = false, mirrorZ = false;
    double scaleX = 1.0, scaleY = 1.0, scaleZ = 1.0;
    BoundingBox partBox;
    double rotaryRadius = 0.0;
    bool inverseMilling = false;
    bool centreAroundRotationAxis = false;
    SegmentBox segment;
    int segmentMethod = 0;
    bool displayRelativeSegmentValues = false;
    int translationMethodX = 1, translationMethodY = 1, translationMethodZ = 1;
    double translationCustomX = 0.0, translationCustomY = 0.0, translationCustomZ = 0.0;
    double translationDist2Part = 0.0;
    int ambientlevelMethod = 0;
    double ambientlevelZ = 0.0;
    int supportBlockType = 0;
    SupportBlock supportBlock;
    bool includeContoursInViewBox = true;
    bool includeBitmapsInViewBox = true;
    std::string defaultOperationName;
    std::vector<Operation_Base*> operations;
    std::array<std::unique_ptr<Drawing_Scene>, kSceneCount> scenes;
    int validationResult = -1;
    int windowLayout = 0;
    double fifthAxisRadius = 0.0;
    int operationsType = 0;
    IProgressObserver* progressObserver = nullptr;
    std::string missingMachineName;
};

// A new operation of source's kind on target, with source's cutter and
// settings.
Operation_Base* AddOperationLike(Part& target, const Operation_Base& source);
// A new operation made from a model operation (usually one of the default
// part's): a copy named uniquely within target whose segment starts over
// from the part; on a part that uses the rotation axis a 3D operation's
// borders are dropped.
Operation_Base* AddOperationFromModel(Part& target, const Operation_Base& model);
// Widens the X and Z ranges by operation's segment taken into the tilted
// frame of the 5th axis, with its cutter's corner below and its free
// movement height above.
void WidenByTiltedSegment(Operation& operation, double& lowX, double& highX, double& lowZ, double& highZ);

} // namespace kx
