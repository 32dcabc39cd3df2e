#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/Drawing.h"

namespace kx {

class Operation_Base;
class Part;

// One of the four views of a part: its viewpoint and one operation drawing
// per operation of the part, at the operation's index.
class Drawing_Scene {
public:
    explicit Drawing_Scene(Part* part) : part(part) {}

    Part* GetPart() const { return part; }
    const std::string& GetName() const { return name; }
    void SetName(const std::string& text) { name = text; }
    // The viewpoint code (0 top, 1 front, 2 right, ...; 7 the default view).
    int GetStandardView() const { return standardView; }
    void SetStandardView(int code);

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

private:
    Part* part;
    std::string name;
    int standardView = 7;
    bool dirty = true;
    std::vector<std::unique_ptr<Drawing_Operation_Base>> operations;
};

} // namespace kx
