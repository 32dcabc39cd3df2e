#pragma once

#include <memory>

namespace kx {

class Operation_Base;

// One drawn item of a part's view. The model keeps only what it decides
// with: the visible flag and whether the item changed since the view was
// last brought up to date.
class Drawing {
public:
    Drawing() = default;
    virtual ~Drawing() = default;

    bool IsVisible() const { return visible; }
    // Marks the item changed when the flag differs.
    void SetVisible(bool value);
    // Inverts the flag without marking the item changed.
    void ToggleVisible() { visible = !visible; }
    void SaveVisible() { savedVisible = visible; }
    void RestoreVisible() { SetVisible(savedVisible); }
    bool IsDirty() const { return dirty; }
    void SetUpToDate(bool upToDate) { dirty = !upToDate; }
    void CopySettings(const Drawing& other) { visible = other.visible; }
    // Set while the item draws, so that a draw started from within it (a
    // paint during a message pump) can refuse.
    bool IsInProgress() const { return inProgress; }
    void SetInProgress(bool value) { inProgress = value; }

private:
    bool visible = true;
    bool inProgress = false;
    bool savedVisible = true;
    bool dirty = true;
};

// A segment box, drawn opaque or translucent.
class Drawing_Segment : public Drawing {
public:
    bool IsTranslucent() const { return translucent; }
    void SetTranslucent(bool value) { translucent = value; }
    void CopySettings(const Drawing_Segment& other)
    {
        Drawing::CopySettings(other);
        translucent = other.translucent;
    }

private:
    bool translucent = false;
};

// The mesh as lines, optionally without the lines that faces hide.
class Drawing_GeometryWireframe : public Drawing {
public:
    bool GetRemoveHiddenLines() const { return removeHiddenLines; }
    void SetRemoveHiddenLines(bool value) { removeHiddenLines = value; }

private:
    bool removeHiddenLines = false;
};

// The mesh as lit faces, optionally with the faces that point downwards.
class Drawing_GeometryRendered : public Drawing {
public:
    bool GetShowDownwardFaces() const { return showDownwardFaces; }
    void SetShowDownwardFaces(bool value) { showDownwardFaces = value; }

private:
    bool showDownwardFaces = false;
};

// The drawing group of one operation in one view. Its own visible flag
// selects the operation for the view's commands; its members show the
// operation's results.
class Drawing_Operation_Base : public Drawing {
public:
    explicit Drawing_Operation_Base(Operation_Base* operation) : operation(operation) {}

    Operation_Base* GetOperation() const { return operation; }
    Drawing& GetZGridDrawing() { return zGrid; }
    Drawing& GetRenderedZGridDrawing() { return renderedZGrid; }
    Drawing& GetToolpathDrawing() { return toolpath; }
    Drawing& GetSimulationDrawing() { return simulation; }
    const Drawing& GetZGridDrawing() const { return zGrid; }
    const Drawing& GetRenderedZGridDrawing() const { return renderedZGrid; }
    const Drawing& GetToolpathDrawing() const { return toolpath; }
    const Drawing& GetSimulationDrawing() const { return simulation; }

    // The member drawings that show calculated results.
    void ShowResults(bool visible);
    bool IsAnyDirty() const;
    void SetAllUpToDate(bool upToDate);
    virtual void CopySettingsFrom(const Drawing_Operation_Base& other);

protected:
    Operation_Base* operation;
    Drawing zGrid;
    Drawing renderedZGrid;
    Drawing toolpath;
    Drawing simulation;
};

// A 3D operation: Z-grid, rendered Z-grid, toolpath, simulation and segment.
class Drawing_Operation : public Drawing_Operation_Base {
public:
    using Drawing_Operation_Base::Drawing_Operation_Base;

    Drawing_Segment& GetSegmentDrawing() { return segment; }
    const Drawing_Segment& GetSegmentDrawing() const { return segment; }
    void CopySettingsFrom(const Drawing_Operation_Base& other) override;

private:
    Drawing_Segment segment;
};

// A bitmap operation has the members of a 3D operation and shows its picture.
class Drawing_OperationBitmap : public Drawing_Operation {
public:
    using Drawing_Operation::Drawing_Operation;

    Drawing& GetBitmapDrawing() { return bitmap; }
    const Drawing& GetBitmapDrawing() const { return bitmap; }
    void CopySettingsFrom(const Drawing_Operation_Base& other) override;

private:
    Drawing bitmap;
};

// A 2D operation: its toolpath member is the 2D toolpath, and it shows its
// contours.
class Drawing_Operation2D : public Drawing_Operation_Base {
public:
    using Drawing_Operation_Base::Drawing_Operation_Base;

    Drawing& GetContourDrawing() { return contour; }
    const Drawing& GetContourDrawing() const { return contour; }
    void CopySettingsFrom(const Drawing_Operation_Base& other) override;

private:
    Drawing contour;
};

// The group of the operation's kind, its result drawings hidden.
std::unique_ptr<Drawing_Operation_Base> MakeOperationDrawing(Operation_Base* operation);

} // namespace kx
