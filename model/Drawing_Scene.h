#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/Drawing.h"

namespace kx {

class Operation_Base;
class Part;

// One of the four views of a part: its viewpoint, the standard drawings of
// the mesh and the part, and one operation drawing per operation of the
// part, at the operation's index.
class Drawing_Scene {
public:
    explicit Drawing_Scene(Part* part);

    Part* GetPart() const { return part; }
    const std::string& GetName() const { return name; }
    void SetName(const std::string& text) { name = text; }
    // The viewpoint code (0 top, 1 front, 2 right, ...; 7 the default view).
    int GetStandardView() const { return standardView; }
    void SetStandardView(int code);

    // The standard drawings.
    Drawing& GetTitleDrawing() { return title; }
    Drawing& GetOrientatorDrawing() { return orientator; }
    Drawing& GetOriginOrientatorDrawing() { return originOrientator; }
    Drawing_GeometryWireframe& GetGeometryWireframeDrawing() { return geometryWireframe; }
    Drawing_GeometryRendered& GetGeometryRenderedDrawing() { return geometryRendered; }
    Drawing& GetGeometryPointsDrawing() { return geometryPoints; }
    Drawing_Segment& GetSegmentDrawing() { return segment; }
    Drawing& GetWorkingAreaDrawing() { return workingArea; }
    const Drawing& GetTitleDrawing() const { return title; }
    const Drawing& GetOrientatorDrawing() const { return orientator; }
    const Drawing& GetOriginOrientatorDrawing() const { return originOrientator; }
    const Drawing_GeometryWireframe& GetGeometryWireframeDrawing() const { return geometryWireframe; }
    const Drawing_GeometryRendered& GetGeometryRenderedDrawing() const { return geometryRendered; }
    const Drawing& GetGeometryPointsDrawing() const { return geometryPoints; }
    const Drawing_Segment& GetSegmentDrawing() const { return segment; }
    const Drawing& GetWorkingAreaDrawing() const { return workingArea; }

    // The viewpoint: rotation about X, Y and Z in degrees, panning, and the
    // zoom in percent, each set absolutely.
    void SetRotation(double x, double y, double z);
    void SetPanning(double x, double y);
    void SetZooming(double zoom);
    double GetRotationX() const { return rotationX; }
    double GetRotationY() const { return rotationY; }
    double GetRotationZ() const { return rotationZ; }
    double GetPanningX() const { return panningX; }
    double GetPanningY() const { return panningY; }
    double GetZooming() const { return zooming; }

    // Creates the operation's drawing group at the end; returns its index.
    int AddOperationDrawing(Operation_Base* operation);
    void RemoveOperationDrawing(int index);
    void SwapOperationDrawings(int a, int b);
    int GetOperationDrawingCount() const { return static_cast<int>(operations.size()); }
    // Throws std::out_of_range for a bad index.
    Drawing_Operation_Base& GetOperationDrawing(int index) const;

    // The viewpoint and, with copyOperations, the settings of the operation
    // drawings that both scenes have.
    void CopyFrom(const Drawing_Scene& other, bool copyOperations);
    bool IsDirty() const;
    bool SetUpToDate(bool upToDate);

    // What the drawings of a new operation show; kept by the default
    // project's views.
    bool defaultShowSubsegments = true;
    bool defaultShowSubsegmentTranslucent = false;
    bool defaultShow2DContours = true;
    bool defaultShowBitmaps = true;

private:
    Part* part;
    std::string name;
    int standardView = 7;
    Drawing title;
    Drawing orientator;
    Drawing originOrientator;
    Drawing_GeometryWireframe geometryWireframe;
    Drawing_GeometryRendered geometryRendered;
    Drawing geometryPoints;
    Drawing_Segment segment;
    Drawing workingArea;
    double rotationX = -75.0;
    double rotationY = 30.0;
    double rotationZ = 7.6;
    double panningX = 0.0;
    double panningY = 0.0;
    double zooming = 100.0;
    bool dirty = true;
    std::vector<std::unique_ptr<Drawing_Operation_Base>> operations;
};

} // namespace kx
