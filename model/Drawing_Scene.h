#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/Drawing.h"
#include "model/SceneView.h"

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
    // A standard viewpoint (codes of SceneView::SetStandardView);
    // defaultRotation: the rotation of code 7.
    void SetStandardView(int code, const std::array<double, 3>& defaultRotation = kDefaultRotation);
    static constexpr std::array<double, 3> kDefaultRotation = {-75.0, 30.0, 7.6};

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
    // zoom in percent, each set absolutely (codes 10, 20 and 30); the view
    // itself takes every other change code.
    void SetRotation(double x, double y, double z) { view.SetRotation(x, y, z, 10); }
    void SetPanning(double x, double y) { view.SetPanning(x, y, 20); }
    void SetZooming(double zoom) { view.SetZooming(zoom, 0, 0, 30); }
    double GetRotationX() const { return view.rotationX; }
    double GetRotationY() const { return view.rotationY; }
    double GetRotationZ() const { return view.rotationZ; }
    double GetPanningX() const { return view.panningX; }
    double GetPanningY() const { return view.panningY; }
    double GetZooming() const { return view.zooming; }
    SceneView& GetView() { return view; }
    const SceneView& GetView() const { return view; }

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
    Drawing title;
    Drawing orientator;
    Drawing originOrientator;
    Drawing_GeometryWireframe geometryWireframe;
    Drawing_GeometryRendered geometryRendered;
    Drawing geometryPoints;
    Drawing_Segment segment;
    Drawing workingArea;
    SceneView view;
    bool dirty = true;
    std::vector<std::unique_ptr<Drawing_Operation_Base>> operations;
};

} // namespace kx
