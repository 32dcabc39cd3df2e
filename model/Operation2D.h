#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/BoundingBox.h"
#include "geometry/TransformationMatrix.h"
#include "model/Operation_Base.h"

namespace kx {

class File_Plot_Data;
class IProgressObserver;
class OperationZGrid;
class Plot_Data;
class Toolpath2D;
class Facet;

// Results of loading the outlines of a 2D operation.
enum Operation2DLoadResult : int {
    Outlines2DLoaded = 0,
    Outlines2DCancelled = 1,
    Outlines2DNotFound = 2,
    Outlines2DCannotOpen = 3,
    Outlines2DInvalidFormat = 5,
    Outlines2DEmpty = 6,
    Outlines2DTypeNotSupported = 7,
    Outlines2DVersionNotSupported = 8,
    Outlines2DNoProjectGeometry = 9,
    Outlines2DNoFile = 10,
    Outlines2DTooLarge = 11,
};

// The outlines of a 2D drawing milled at a fixed depth (or at a depth below
// the part's surface, projected onto it), lifting to a free-movement level
// between outlines. Its calculation runs inline on the calling thread.
class Operation2D : public Operation_Base {
public:
    // Validation codes.
    enum : int {
        kValid = 0,
        kNoName = 1,
        kFeedZero = 2,
        kSpindleZero = 3,
        kFeedOutOfMachineRange = 4,
        kSpindleOutOfMachineRange = 5,
        kSpindleAboveCutter = 6,
        kCutterSlowerThanMachine = 7,
        kNoFile = 8,
        kTooLongForCircumference = 9,
        kFileNotFound = 10,
        kOutsideWorkingArea = 11,
        kRoughingLayer = 12,
        kPathTooLong = 13,
        kPenDownAbovePenUp = 14,
        // A file is named but its outlines could not be loaded.
        kNotLoaded = 15,
    };
    // Names of this length and longer are refused.
    static constexpr std::size_t kMaxPathLength = 260;

    Operation2D(const char* name, Part* part, Cutter* cutter);
    ~Operation2D() override;

    // ProjectItem
    std::string GetValidationMessage(int code) const override;
    // Operation_Base
    void CopyFrom(const Operation_Base& other) override;
    // Takes over the machining settings of another 2D operation (speeds,
    // roughing layers, levels, placement of the outlines), keeping its own
    // name, cutter, chain and outlines.
    void CopySettingsFrom(const Operation2D& other);
    int Validate() override;
    void SetFreeMovementHeight(double height) override;
    double GetFreeMovementHeight() const override { return zLevelPenUp; }
    std::int64_t GetMovementCount() const override;
    Toolpath23D_Base* GetMovementList() const override;
    bool HasInput() const override { return fileName != "<none>"; }
    void InvalidateGrids() override;
    void SetUseRoughingLayers(bool use) override;
    void SetRoughingLayer(int method, double thickness) override;
    void GetSegmentRelativeToPart(double* x, double* y, double* z, double* angle) override;

    // --- outlines
    // A result of Operation2DLoadResult. A failed load keeps what the
    // operation had: reader, outlines (an append takes back what it added)
    // and toolpath.
    int LoadGeometryFile(const std::string& path, bool append, bool inch);
    // Loads the named file (a dialog asks for one when the name is empty, in
    // the user interface), shows a load failure and validates.
    bool BrowseGeometryFile(bool append, const std::string& path);
    // The unit outline files are read in: the project's, else the one shown.
    bool FileUnitInch() const;
    int ReloadGeometryFile();
    void RemoveGeometry();
    // Appends straight lines, six values each (x1, y1, z1, x2, y2, z2), to
    // the outlines (made when there are none), joins the chains with the
    // observer (may be null), and takes the lines' own Z from then on.
    void AddLines(const double* values, std::size_t lineCount, IProgressObserver* observer);
    // Why the outlines at path could not be loaded, naming the file; empty
    // for a load that did not fail.
    static std::string LoadErrorText(int code, const std::string& path);
    static std::string LoadErrorCaption();
    static void ShowLoadError(int code, const std::string& path);
    bool HasGeometry() const;
    Plot_Data* GetPlotData() const { return outlines.get(); }
    std::string GetGeometryFileName() const { return fileName; }
    void SetGeometryFileName(const std::string& path) { fileName = path; }
    int GetLastLoadResult() const { return lastLoadResult; }
    // Outlines given through the project's value interface carry their own Z.
    bool GetValueInterfaceFlag() const { return valueInterface; }
    void SetValueInterfaceFlag(bool flag) { valueInterface = flag; }

    // --- parameters
    bool GetRelativeToPart() const { return relativeToPart; }
    bool GetRoughingRiseFreeMovement() const { return roughingRiseFreeMovement; }
    double GetZLevelPenDown() const { return zLevelPenDown; }
    double GetScaleX() const { return scaleX; }
    double GetScaleY() const { return scaleY; }
    double GetTranslateX() const { return translateX; }
    double GetTranslateY() const { return translateY; }
    double GetZRotation() const { return zRotation; }
    double GetProjectionPrecision() const { return projectionPrecision; }
    void SetRelativeToPart(bool relative);
    void SetRoughingRiseFreeMovement(bool rise);
    void SetZLevelPenDown(double z);
    void SetScale(double x, double y);
    void SetTranslate(double x, double y);
    void SetZRotation(double degrees);
    void SetProjectionPrecision(double precision);
    void GetTransformation(TransformSettings& placement) const;
    void GetOrigin(double* x, double* y, double* z) const;

    // --- boxes
    void UpdateContourBoxes();
    const BoundingBox& GetContourBox() const { return contourBox; }
    const BoundingBox& GetMirroredContourBox() const { return mirroredContourBox; }

    // --- calculation
    // 0 done (or nothing to do), 1 cancelled, 2 failed. A toolpath that was
    // cancelled or failed is left empty and outdated.
    int CalculateToolpaths(bool gridOnly);
    int CalculateProjectionGrid(int progressFrom, int progressTo);
    // The X and Y (or angle) counts of the projection grid of the outlines'
    // box.
    void GetProjectionGridSize(int* xCount, int* yCount) const;
    // The part's facet index in projection-grid coordinates; false drops it.
    bool FacetForProjection(std::int64_t index, Facet& facet);
    double GetProjectionAngleStep() const;
    void CreateProjectionMatrices();
    void ClearProjectionMatrices() { projectionMatrices.clear(); }
    // One turn about X per angle row of the projection grid on the rotation
    // axis.
    const std::vector<TransformationMatrix>& GetProjectionMatrices() const { return projectionMatrices; }
    double GetContourMinAngle() const;
    double GetContourMaxAngle() const;
    OperationZGrid* GetProjectionGrid() const { return projectionGrid.get(); }
    Toolpath2D* GetToolpath() const { return toolpath.get(); }
    // Takes a toolpath and projection grid read back from the toolpath
    // cache in place of the current ones. Nothing of them outlives the next
    // calculation, which starts from a new toolpath and grid.
    void ReplaceCalculation(std::unique_ptr<Toolpath2D> toolpath, std::unique_ptr<OperationZGrid> grid);
    bool HoldsCachedCalculation() const { return cachedCalculation; }

private:
    void InvalidateToolpath();
    void InvalidatePlacement();
    double PartSegmentTopZ() const;
    bool PartUsesRotationAxis() const;

    BoundingBox contourBox;
    BoundingBox mirroredContourBox;
    bool relativeToPart = false;
    std::unique_ptr<File_Plot_Data> reader;
    std::unique_ptr<Plot_Data> outlines;
    std::unique_ptr<Toolpath2D> toolpath;
    std::unique_ptr<OperationZGrid> projectionGrid;
    std::vector<TransformationMatrix> projectionMatrices;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double zRotation = 0.0;
    std::string fileName = "<none>";
    bool valueInterface = false;
    int lastLoadResult = 0;
    double zLevelPenDown = 0.0;
    IProgressObserver* progressObserver = nullptr;
    double translateX = 0.0;
    double translateY = 0.0;
    bool roughingRiseFreeMovement = true;
    double zLevelPenUp = 5.0;
    double projectionPrecision = 1.0;
    // The toolpath and projection grid came from the toolpath cache.
    bool cachedCalculation = false;

    // The angle row being calculated, and whether it is the first.
    const TransformationMatrix* currentMatrix = nullptr;
    bool firstAngleRow = false;
};

} // namespace kx
