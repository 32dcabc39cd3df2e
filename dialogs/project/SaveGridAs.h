#pragma once

#include <string>
#include <vector>

#include "files/GridExport.h"

// The choices of the grid export dialog and the export they start, apart
// from any window so that they can be checked without a display: the file
// type and its subtype, the file name whose extension follows them, the
// operation, and on OK the calculation and the writing of the file.
namespace kx {

class DoubleArray2D;
class IProgressObserver;
class Operation;
class Part;

// The file types, in the order of the type box.
enum GridFileType : int {
    kGridFileBitmap = 0,
    kGridFileGeometry = 1,
    kGridFileXYZ = 2,
};
inline constexpr int kGridFileTypeCount = 3;

// The type's name in the type box (texts 142 to 144).
std::string GridFileTypeText(int type);
// The subtypes' texts of a type, subtype 1 first.
std::vector<std::string> GridSubtypeTexts(int type);
// The subtype a type starts with.
int DefaultGridSubtype(int type);
// The save dialog's filter ("text|patterns|...||"), one filter per subtype,
// and its default extension text.
std::string GridBrowseFilter(int type);
std::string GridDefaultExtensionText(int type);

// The name with the extension the type and subtype take: one it accepts
// (without regard to case) stays, any other is replaced, a name without one
// gets one. Only the name after the last '/' or '\' is looked at. An empty
// name stays empty.
std::string FixExtension(const std::string& name, int type, int subtype);

class SaveGridAsState {
public:
    // The part's operations that can be exported: 3D and bitmap ones.
    explicit SaveGridAsState(Part* part);

    const std::vector<std::string>& OperationNames() const { return names_; }
    // The part's index of the chosen list item; -1 for none.
    int OperationIndexOfItem(int item) const;

    int type = kGridFileBitmap;
    int subtype = DefaultGridSubtype(kGridFileBitmap);
    std::string name;
    // The chosen list item, -1 for none.
    int item = -1;

    // A new type empties the name and takes the type's first subtype.
    void SetType(int newType);
    // A new subtype refits the name's extension.
    void SetSubtype(int newSubtype);
    // What the save dialog answered: the path and its filter (from 1).
    void TakeBrowsed(const std::string& path, int filter);
    // The name as shown: its extension fitted.
    void FitName() { name = FixExtension(name, type, subtype); }
    // A name and an operation are chosen.
    bool CanExport() const { return !name.empty() && OperationIndexOfItem(item) >= 0; }

private:
    std::vector<std::string> names_;
    std::vector<int> indices_;
};

// What an export of the operation hands its writer, after the calculation.
struct GridExportValues {
    const DoubleArray2D* grid = nullptr;
    GridWindow window;
    double low = 0.0;
    double high = 0.0;
};

// The operation's Z-grid (simulation false) or simulation grid with its
// spacing, border and grey range; no grid when it has none.
GridExportValues GridExportValuesOf(Operation& operation, bool simulation);

// Writes the grid as a grey image: BMP, PNG, JPEG or GIF by subtype (1 to
// 4, any other BMP). Cancelled or failed: no file, an older one kept; a
// failure (also an image too large for memory) is shown to the user.
int ExportBitmap(IProgressObserver* observer, bool simulation, const std::string& path, int subtype,
                 const DoubleArray2D& grid, double low, double high, int bx, int by);

// What OK does: calculates what the export needs inline (whatever the
// calculation thread mode says, which is put back), then writes the file of
// the type and subtype. The calculation's result
// (no file then) and the export's GridExportResult (kGridExportNothing
// when it did not run).
struct GridExportOutcome {
    int calculation = 0;
    int exported = kGridExportNothing;
};
GridExportOutcome ExportOperationGrid(Operation& operation, bool simulation, int type, int subtype, const std::string& path,
                        IProgressObserver* observer, bool inch);

} // namespace kx
