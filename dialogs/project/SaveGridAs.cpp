/*
 * Exports an operation's height grid, calculated or simulated, as a picture, a mesh or XYZ points.
 * One table of subtypes supplies the dialog texts, the filter and the accepted extensions, and
 * subtypes count from 1 in its order throughout. SaveGridAsState keeps the choices made before the
 * export. ExportOperationGrid then calculates with the thread mode cleared, takes the grid with
 * its value range and border from GridExportValuesOf, and hands them to the writer of the type.
 * ExportBitmap notes a failure first and reports it after the progress has ended.
 */
#include "dialogs/project/SaveGridAs.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <wx/image.h>
#include <wx/palette.h>
#include <wx/stream.h>

#include "calc/CalculationDriver.h"
#include "calc/OperationZGrid.h"
#include "calc/SimulationZGrid.h"
#include "common/AsciiCase.h"
#include "common/FileBase.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/LoggedReasons.h"
#include "common/wx/PictureHandlers.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

struct Subtype {
    const char* text;
    const char* patterns;
    // The extensions the subtype accepts, upper case, the first one given
    // to a name without them.
    std::vector<const char*> extensions;
};

// The position in a list plus 1 is the subtype, so the order has to match kGeometryFormats and
// BitmapTypeOf: PNG is second here and case 2 there.
const std::vector<Subtype>& SubtypesOf(int type)
{
    static const std::vector<Subtype> bitmap = {
        {"Bitmap (*.bmp)", "*.bmp", {"BMP"}},
        {"PNG (*.png)", "*.png", {"PNG"}},
        {"JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)", "*.jpg;*.jpeg;*.jpe;*.jfif", {"JPG", "JPEG", "JPE", "JFIF"}},
        {"GIF (*.gif)", "*.gif", {"GIF"}},
    };
    static const std::vector<Subtype> geometry = {
        {"STL-file (*.stl), ASCII", "*.stl", {"STL"}},
        {"STL-file (*.stl), Binary", "*.stl", {"STL"}},
        {"DXF-file (*.dxf), Polyface Mesh", "*.dxf", {"DXF"}},
        {"DXF-file (*.dxf), 3D Face", "*.dxf", {"DXF"}},
        {"VRML-file (*.wrl), Version 1.0", "*.wrl", {"WRL"}},
        {"VRML-file (*.wrl), Version 2.0", "*.wrl", {"WRL"}},
    };
    static const std::vector<Subtype> xyz = {{"XYZ Files (*.xyz)", "*.xyz", {"XYZ"}}};
    switch (type) {
    case kGridFileBitmap: return bitmap;
    case kGridFileGeometry: return geometry;
    default: return xyz;
    }
}

// The save formats of the geometry subtypes, by the writers' codes.
constexpr int kGeometryFormats[] = {kTypeSTLAscii, kTypeSTLBinary, kTypeDXFPolyface,
                                    kTypeDXF3DFace, kTypeVRML1,    kTypeVRML2};

// Clears the calculation thread mode for the time of an export, so that
// its calculation runs on this thread, and puts it back on every way out.
class InlineCalculation {
public:
    // The old mode is read in the initializer, before the body sets 0.
    InlineCalculation() : saved_(CalculationThreadMode.load()) { CalculationThreadMode = 0; }
    ~InlineCalculation() { CalculationThreadMode = saved_; }
    InlineCalculation(const InlineCalculation&) = delete;
    InlineCalculation& operator=(const InlineCalculation&) = delete;

private:
    std::uint8_t saved_;
};

// The writer's format of a bitmap subtype.
wxBitmapType BitmapTypeOf(int subtype)
{
    switch (subtype) {
    case 2: return wxBITMAP_TYPE_PNG;
    case 3: return wxBITMAP_TYPE_JPEG;
    case 4: return wxBITMAP_TYPE_GIF;
    default: return wxBITMAP_TYPE_BMP;
    }
}

} // namespace

// The type names have consecutive text numbers from 142, so type 1 loads 143; the clamp keeps
// other values inside that run.
std::string GridFileTypeText(int type) { return LoadStr(142 + std::clamp(type, 0, kGridFileTypeCount - 1)); }

std::vector<std::string> GridSubtypeTexts(int type)
{
    std::vector<std::string> texts;
    for (const Subtype& s : SubtypesOf(type))
        texts.emplace_back(s.text);
    return texts;
}

// For geometry 2 is binary STL; elsewhere 1 is the first format of the list.
int DefaultGridSubtype(int type) { return type == kGridFileGeometry ? 2 : 1; }

// Text and patterns alternate, each ended by a bar, and one more bar ends the list: XYZ gives XYZ
// Files (*.xyz)|*.xyz||.
std::string GridBrowseFilter(int type)
{
    std::string filter;
    for (const Subtype& s : SubtypesOf(type))
        filter += std::string(s.text) + '|' + s.patterns + '|';
    return filter + '|';
}

std::string GridDefaultExtensionText(int type)
{
    switch (type) {
    case kGridFileBitmap: return "*.bmp";
    case kGridFileGeometry: return "*.stl";
    default: return "*.xyz";
    }
}

// Replaces an extension the subtype doesn't accept and adds one where there is none. For PNG,
// part.v2 becomes part.png and grid becomes grid.png, while shot.PNG is returned as typed.
std::string FixExtension(const std::string& name, int type, int subtype)
{
    if (name.empty())
        return name;
    const std::vector<Subtype>& subtypes = SubtypesOf(type);
    // A subtype out of range takes the type's first format.
    const Subtype& s = subtype >= 1 && subtype <= static_cast<int>(subtypes.size()) ? subtypes[subtype - 1]
                                                                                   : subtypes.front();
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder: in a.b/grid the name has no extension.
    const bool hasDot = dot != std::string::npos && dot >= start;
    const std::string extension = hasDot ? name.substr(dot + 1) : std::string();
    for (const char* accepted : s.extensions)
        if (EqualsIgnoringCase(extension, accepted))
            return name;
    std::string fixed = hasDot ? name.substr(0, dot) : name;
    fixed += '.';
    fixed += AsciiLowerCopy(s.extensions.front());
    return fixed;
}

// names_ and indices_ grow together, so a list item leads back to the operation's index in the
// part. With a 2D operation first and two 3D ones after it, items 0 and 1 stand for operations 1
// and 2.
SaveGridAsState::SaveGridAsState(Part* part)
{
    if (!part)
        return;
    for (int i = 0; i < part->GetNumberOfOperations(); ++i) {
        const Operation_Base* operation = part->GetOperation(i);
        if (operation && operation->GetKind() != OperationKind_2D) {
            names_.push_back(operation->GetName());
            indices_.push_back(i);
        }
    }
    if (!names_.empty())
        item = 0;
}

int SaveGridAsState::OperationIndexOfItem(int listItem) const
{
    return listItem >= 0 && listItem < static_cast<int>(indices_.size()) ? indices_[listItem] : -1;
}

void SaveGridAsState::SetType(int newType)
{
    type = std::clamp(newType, 0, kGridFileTypeCount - 1);
    // The old name was chosen for the former type, so it is dropped rather than fitted.
    name.clear();
    subtype = DefaultGridSubtype(type);
}

void SaveGridAsState::SetSubtype(int newSubtype)
{
    subtype = newSubtype;
    FitName();
}

void SaveGridAsState::TakeBrowsed(const std::string& path, int filter)
{
    name = path;
    // Taken over without an offset, so filter has to count from 1 in the order of
    // GridBrowseFilter.
    subtype = filter;
    FitName();
}

// Picks the grid, the cell size, the border to leave out on each side and the heights of the
// lowest and highest value. The grid may be null, which ExportOperationGrid checks.
GridExportValues GridExportValuesOf(Operation& operation, bool simulation)
{
    GridExportValues values;
    double bottom = 0.0, top = 0.0;
    operation.GetPartZRange(&bottom, &top);
    const OperationZGrid* zGrid = operation.GetZGrid();
    // A 3D operation's grid reaches down to where its cutter can go; a
    // bitmap operation's spans its picture's heights.
    const double gridLow = zGrid && operation.GetKind() == OperationKind_3D ? zGrid->GetLayout().lowestZ : bottom;
    const double dx = operation.GetGridDistanceX(), dy = operation.GetGridDistanceY();
    if (!simulation) {
        values.grid = zGrid;
        values.window = {dx, dy, 0, 0};
        values.low = gridLow;
        values.high = top;
        return values;
    }
    // At least 1, since the cell sizes are divided by it.
    const int s = std::max(operation.GetSimulationSubSampling(), 1);
    int cx = 0, cy = 0;
    operation.GetCutterGridSize(&cx, &cy);
    values.grid = operation.GetSimulationZGrid();
    // The border is half the cutter's cells, rounded up, times the subsampling: with s = 2 and cx
    // = 5 it is 2 * 3 = 6 fine cells, and a dx of 0.5 becomes 0.25.
    values.window = {dx / s, dy / s, s * ((cx + 1) / 2), s * ((cy + 1) / 2)};
    // No order of the three heights is assumed, so low can't end up above high.
    values.low = std::min({gridLow, top, bottom});
    values.high = std::max({gridLow, top, bottom});
    return values;
}

namespace {

// The encoder's bytes go straight into the file being written, so that an
// image of hundreds of megabytes is not held a second time, encoded.
class FileOutputStream : public wxOutputStream {
public:
    explicit FileOutputStream(FileBase& file) : file_(file) {}
    bool WriteFailed() const { return writeFailed_; }

protected:
    // A FileError must not travel up through the encoder that calls this, so it becomes a stream
    // error and a flag. Once set, the flag makes later writes return 0 without touching the file.
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        if (writeFailed_)
            return 0;
        try {
            file_.Write(buffer, size);
            return size;
        } catch (const FileError&) {
            writeFailed_ = true;
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return 0;
        }
    }

private:
    FileBase& file_;
    bool writeFailed_ = false;
};

constexpr unsigned kStrNotEncoded = 2741;
constexpr unsigned kStrSideTooLong = 2746;

// The longest side a format holds: GIF stores sides in 16 bits, and the
// JPEG library refuses more than 65,500 pixels with a text of its own on
// standard error, leaving the image handler only "Couldn't save image".
struct SideLimit {
    const char* format;
    int pixels;
};
SideLimit SideLimitOf(wxBitmapType format)
{
    switch (format) {
    case wxBITMAP_TYPE_JPEG: return {"JPEG", 65500};
    case wxBITMAP_TYPE_GIF: return {"GIF", 65535};
    default: return {"", 0};
    }
}

} // namespace

// Scales the grid to greys, turns them into an image and encodes that into the file. The file is
// opened only once the image is ready and its size accepted, so a picture given up before that is
// not written at all. A result from MakeGreyImage that is neither done nor failed is returned
// unchanged and without a message.
int ExportBitmap(IProgressObserver* observer, bool simulation, const std::string& path, int subtype,
                 const DoubleArray2D& grid, double low, double high, int bx, int by)
{
    enum class Failure { None, Memory, File, Encoder };
    Failure failure = Failure::None;
    std::string reason;
    GreyImage grey;
    int result;
    // Declared outside the block because its error text is still needed after the progress has
    // ended.
    FileBase file(path);
    {
        Observer_NoProgress silent;
        IProgressObserver& progress = observer ? *observer : silent;
        const int kind = GridExportProgressKind(simulation);
        progress.Begin(kind, false);
        progress.SetMessage(kind, path, {});
        result = MakeGreyImage(&progress, grid, low, high, bx, by, grey);
        if (result == kGridExportFailed)
            failure = Failure::Memory;
        if (result == kGridExportDone) {
            // false skips clearing the pixels, as the loop below writes each of them.
            wxImage image(grey.width, grey.height, false);
            if (!image.IsOk()) {
                failure = Failure::Memory;
            } else {
                unsigned char* rgb = image.GetData();
                for (std::uint8_t g : grey.grey) {
                    *rgb++ = g;
                    *rgb++ = g;
                    *rgb++ = g;
                }
                // The swap frees the buffer, which clear would not. For 10,000 by 10,000 pixels
                // that is 100 MB no longer held beside the image's 300 MB during encoding.
                std::vector<std::uint8_t>().swap(grey.grey);
                const wxBitmapType format = BitmapTypeOf(subtype);
                // GIF stores palette indices: the greys are the palette.
                if (format == wxBITMAP_TYPE_GIF) {
                    unsigned char levels[256];
                    for (int g = 0; g < 256; ++g)
                        levels[g] = static_cast<unsigned char>(g);
                    image.SetPalette(wxPalette(256, levels, levels, levels));
                }
                if (!wxImage::FindHandler(format))
                    AddPictureHandlers();
                const SideLimit limit = SideLimitOf(format);
                // Checked before the file is opened: a JPEG of 70,000 by 100 pixels is refused
                // here, with the limit and its size in the message.
                if (limit.pixels > 0 && std::max(grey.width, grey.height) > limit.pixels) {
                    failure = Failure::Encoder;
                    reason = FormatText(LoadStr(kStrSideTooLong), {limit.format, limit.pixels, grey.width, grey.height});
                } else if (!file.OpenWriteBinary()) {
                    failure = Failure::File;
                } else {
                    FileOutputStream out(file);
                    bool saved = false;
                    {
                        const LoggedReasons encoder;
                        saved = image.SaveFile(out, format);
                        reason = encoder.Text();
                    }
                    if (saved && !out.WriteFailed()) {
                        try {
                            // Closing can fail as well, so it happens here, where it still counts
                            // as a failed save.
                            file.Close();
                        } catch (const FileError&) {
                            failure = Failure::File;
                        }
                    } else {
                        failure = out.WriteFailed() ? Failure::File : Failure::Encoder;
                    }
                    if (failure != Failure::None)
                        file.Discard();
                }
            }
        }
        progress.End();
    }
    switch (failure) {
    case Failure::None: return result;
    case Failure::Memory:
        ReportImageTooLarge(path, grid.GetRowCount() - 2LL * bx, grid.GetColumnCount() - 2LL * by);
        break;
    case Failure::File: file.GetErrorText(); break;
    case Failure::Encoder:
        ShowMessage(FormatText(LoadStr(141), {path, reason.empty() ? LoadStr(kStrNotEncoded) : reason}), LoadStr(288),
                    kMsgOk | kMsgIconError);
        break;
    }
    return kGridExportFailed;
}

GridExportOutcome ExportOperationGrid(Operation& operation, bool simulation, int type, int subtype,
                                      const std::string& path, IProgressObserver* observer, bool inch)
{
    GridExportOutcome outcome;
    {
        // The scope ends before the writing, so only the calculation runs with the mode cleared.
        InlineCalculation inlineCalculation;
        outcome.calculation = operation.CalculateToolpaths(!simulation);
        // The simulation is calculated only after the toolpaths came out as done, and its result
        // then replaces theirs.
        if (simulation && outcome.calculation == kCalculationDone)
            outcome.calculation = operation.CalculateSimulation();
    }
    if (outcome.calculation != kCalculationDone)
        return outcome;
    const GridExportValues values = GridExportValuesOf(operation, simulation);
    if (!values.grid)
        return outcome;
    const GridWindow& w = values.window;
    switch (type) {
    case kGridFileBitmap:
        outcome.exported =
            ExportBitmap(observer, simulation, path, subtype, *values.grid, values.low, values.high, w.bx, w.by);
        break;
    case kGridFileGeometry: {
        // Subtype 2 takes entry 1, binary STL; a value outside 1 to 6 falls back to ASCII STL.
        const int format = subtype >= 1 && subtype <= 6 ? kGeometryFormats[subtype - 1] : kTypeSTLAscii;
        outcome.exported = ExportGeometry(observer, simulation, path, format, inch, GridMeshPlacementOf(operation),
                                          *values.grid, w);
        break;
    }
    default: outcome.exported = ExportXYZ(observer, simulation, path, inch, *values.grid, w); break;
    }
    return outcome;
}

} // namespace kx
