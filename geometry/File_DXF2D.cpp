#include "geometry/File_DXF2D.h"

#include "common/NumberText.h"
#include "common/Texts.h"
#include "geometry/File_DXF.h"
#include "geometry/GeometryStrings.h"
#include "geometry/OutlineStrings.h"
#include "geometry/Plot_Data.h"
#include "geometry/Shape.h"
#include "geometry/TextLineReader.h"
#include "common/ProgressObserver.h"

#include <cmath>
#include <memory>
#include <string_view>

namespace kx {
namespace {

constexpr double kMillimetresPerInch = 25.4;

// Group codes and values may stand between blanks.
void Trim(std::string& text)
{
    const auto last = text.find_last_not_of(" \t\v\f");
    text.erase(last == std::string::npos ? 0 : last + 1);
    text.erase(0, text.find_first_not_of(" \t\v\f"));
}

// A DXF file is a sequence of pairs of lines: a group code, then its value.
// Reading whole lines in pairs keeps the pairing whatever a value holds
// (blanks, nothing at all, or a word that names an entity).
class GroupReader {
public:
    GroupReader(FileBase& file, ProgressReporter& progress_, std::uint64_t size_)
        : lines(file, kMaxLine), progress(progress_), size(size_)
    {
    }

    // The next pair; false at the end of the file (also after a code
    // without its value) or after a cancel.
    bool Next(int& code, std::string& value)
    {
        if (cancelled || !lines.Next(codeLine) || !lines.Next(value))
            return false;
        code = ParseIntClamped(codeLine);
        Trim(value);
        // Position x 30 / size: reading is the first 30 percent of a load,
        // chaining the rest.
        if (!progress.Report(static_cast<int>(lines.Consumed() * 30 / size))) {
            cancelled = true;
            return false;
        }
        return true;
    }

    double Number(const std::string& value) const
    {
        const double v = ParseDoubleDecimalComma(value);
        // A value that is no finite number is malformed and reads as 0.
        return std::isfinite(v) ? v : 0.0;
    }

    bool Cancelled() const { return cancelled; }
    // The line of the value just read.
    int Line() const { return lines.LineNumber(); }
    bool Rewind() { return lines.Rewind(); }

private:
    // Values of more than this (text, never a number or a name) are cut.
    static constexpr std::size_t kMaxLine = 4096;

    TextLineReader lines;
    ProgressReporter& progress;
    std::uint64_t size;
    std::string codeLine;
    bool cancelled = false;
};

// The open piece of a polyline: straight segments gather in a vertex mesh;
// a bulged segment closes the piece, becomes an arc, and its end starts the
// next piece.
class PolylineBuilder {
public:
    explicit PolylineBuilder(Plot_Data& data_) : data(data_), piece(std::make_unique<VertexMesh>()) {}

    void AddVertex(const Point3D& p, double bulge)
    {
        if (!any) {
            piece->AddPoint(p);
            start = p;
            any = true;
        } else {
            JoinWithBulge(previous, p, previousBulge);
        }
        previous = p;
        previousBulge = bulge;
    }

    void Finish(bool closed)
    {
        if (closed && any)
            JoinWithBulge(previous, start, previousBulge);
        // After an arc, a piece of one point is that arc's end and adds
        // nothing; a polyline of one vertex stays a point.
        if (piece->GetCount() > 1 || (piece->GetCount() == 1 && !afterArc))
            data.AddShape(std::move(piece));
    }

private:
    void JoinWithBulge(const Point3D& q, const Point3D& p, double bulge)
    {
        const double dx = p.x - q.x;
        const double dy = p.y - q.y;
        const double chord = std::sqrt(dx * dx + dy * dy);
        // A bulge on a segment of no length has no circle; it stays a point.
        if ((bulge > -0.001 && bulge < 0.001) || !(chord > 0.0)) {
            piece->AddPoint(p);
            return;
        }
        // A piece of one point is the arc's own start: as a shape of its
        // own it would become a chain of its own, where a toolpath plunges.
        if (piece->GetCount() > 0) {
            if (piece->GetCount() > 1)
                data.AddShape(std::move(piece));
            piece = std::make_unique<VertexMesh>();
        }
        const double included = 4.0 * std::atan(std::fabs(bulge));
        const double half = included / 2.0;
        const double radius = chord / (2.0 * std::sin(half));
        const double toCentre = radius * std::cos(half);
        const double mx = p.x - dx / 2.0;
        const double my = p.y - dy / 2.0;
        // Direction of the chord in [0, 2 pi).
        double v = std::acos(std::fabs(dx) / chord);
        if (dx < 0.0 && dy >= 0.0)
            v = kPi - v;
        else if (dx < 0.0 && dy < 0.0)
            v = kPi + v;
        else if (dx >= 0.0 && dy < 0.0)
            v = kTwoPi - v;
        double cx, cy, startAngle;
        if (bulge > 0.0) {
            cx = mx - toCentre * std::sin(v);
            cy = my + toCentre * std::cos(v);
            startAngle = kThreeHalfPi - half + v;
        } else {
            cx = mx + toCentre * std::sin(v);
            cy = my - toCentre * std::cos(v);
            startAngle = kHalfPi - half + v;
        }
        // Counter-clockwise from its start angle to its end angle: from q to
        // p for a positive bulge, from p to q for a negative one, which then
        // runs backward so that it keeps the polyline's direction (the
        // pieces of one point that told the chaining where the polyline
        // starts are gone).
        auto arc = std::make_unique<ArcLine>(cx, cy, 0.0, radius);
        arc->SetAngles(startAngle * kRadToDeg, (startAngle + included) * kRadToDeg);
        arc->SetBackward(bulge < 0.0);
        data.AddShape(std::move(arc));
        piece->AddPoint(p);
        afterArc = true;
    }

    Plot_Data& data;
    std::unique_ptr<VertexMesh> piece;
    Point3D start;
    Point3D previous;
    double previousBulge = 0.0;
    bool any = false;
    bool afterArc = false; // the piece began at the end of an arc
};

enum class EntityKind { None, LwPolyline, Ellipse, Point, Circle, Arc, Line, Polyline };

EntityKind Classify(std::string_view name)
{
    struct Entry {
        const char* name;
        EntityKind kind;
    };
    static constexpr Entry kEntities[] = {
        {"LWPOLYLINE", EntityKind::LwPolyline}, {"ELLIPSE", EntityKind::Ellipse}, {"POINT", EntityKind::Point},
        {"CIRCLE", EntityKind::Circle},         {"ARC", EntityKind::Arc},         {"LINE", EntityKind::Line},
        {"POLYLINE", EntityKind::Polyline},
    };
    for (const Entry& e : kEntities)
        if (EqualNoCase(name, e.name))
            return e.kind;
    return EntityKind::None;
}

// Reads the entities of one pass. Every entity starts from the DXF defaults
// of its groups: a group an entity lacks must not take the value of the
// entity before it.
class EntityPass {
public:
    enum class Outcome { Done, Cancelled, NoGroup };

    EntityPass(GroupReader& reader_, Plot_Data& data_, bool inches_)
        : reader(reader_), data(data_), scale(inches_ ? kMillimetresPerInch : 1.0)
    {
    }

    // Reads from the current position to the end of the file.
    Outcome Run()
    {
        bool haveName = false;
        while (true) {
            if (!haveName && !NextEntityName())
                break;
            haveName = false;
            const EntityKind kind = Classify(name);
            if (kind == EntityKind::None)
                continue;
            ++entities;
            nameLine = reader.Line();
            entityName = name;
            const int groups = ReadEntity(kind);
            if (reader.Cancelled())
                return Outcome::Cancelled;
            if (groups == 0)
                return Outcome::NoGroup;
            // The entity ended at a group code 0 whose value names the next.
            haveName = ended;
        }
        return reader.Cancelled() ? Outcome::Cancelled : Outcome::Done;
    }

    int Entities() const { return entities; }
    int NameLine() const { return nameLine; }
    const std::string& Name() const { return entityName; }

private:
    bool NextEntityName()
    {
        int code = 0;
        while (reader.Next(code, value))
            if (code == 0) {
                name = value;
                return true;
            }
        return false;
    }

    // Reads the groups up to the next group code 0, handing each to take;
    // returns how many were read. ended tells whether a code 0 (whose value
    // is now in name) or the end of the file stopped it.
    template <typename Take>
    int ReadGroups(Take take)
    {
        int code = 0;
        int count = 0;
        ended = false;
        while (reader.Next(code, value)) {
            if (code == 0) {
                name = value;
                ended = true;
                break;
            }
            ++count;
            take(code, value);
        }
        return count;
    }

    int ReadEntity(EntityKind kind)
    {
        switch (kind) {
        case EntityKind::Line: return ReadLine();
        case EntityKind::Point: return ReadPoint();
        case EntityKind::Circle:
        case EntityKind::Arc: return ReadCircleOrArc(kind == EntityKind::Arc);
        case EntityKind::Ellipse: return ReadEllipse();
        case EntityKind::Polyline: return ReadPolyline();
        case EntityKind::LwPolyline: return ReadLwPolyline();
        case EntityKind::None: break;
        }
        return 0;
    }

    int ReadLine()
    {
        Point3D from, to;
        const int groups = ReadGroups([&](int code, const std::string& v) {
            switch (code) {
            case 10: from.x = Length(v); break;
            case 20: from.y = Length(v); break;
            case 30: from.z = Length(v); break;
            case 11: to.x = Length(v); break;
            case 21: to.y = Length(v); break;
            case 31: to.z = Length(v); break;
            default: break;
            }
        });
        if (groups > 0)
            data.AddShape(std::make_unique<Line>(from, to));
        return groups;
    }

    int ReadPoint()
    {
        Point3D p;
        const int groups = ReadGroups([&](int code, const std::string& v) {
            switch (code) {
            case 10: p.x = Length(v); break;
            case 20: p.y = Length(v); break;
            case 30: p.z = Length(v); break;
            default: break;
            }
        });
        if (groups > 0)
            data.AddShape(std::make_unique<ShapePoint>(p));
        return groups;
    }

    // Circles and arcs lie in their object coordinate system; for a
    // downward extrusion its x axis runs along -X.
    int ReadCircleOrArc(bool isArc)
    {
        Point3D centre;
        double radius = 0.0;
        double startAngle = 0.0;
        double endAngle = 360.0;
        bool downward = false;
        const int groups = ReadGroups([&](int code, const std::string& v) {
            switch (code) {
            case 10: centre.x = Length(v); break;
            case 20: centre.y = Length(v); break;
            case 30: centre.z = Length(v); break;
            case 40: radius = Length(v); break;
            case 50: startAngle = reader.Number(v); break;
            case 51: endAngle = reader.Number(v); break;
            case 230: downward = reader.Number(v) < 0.0; break;
            default: break;
            }
        });
        if (groups == 0)
            return 0;
        std::unique_ptr<ArcLine> arc;
        if (isArc) {
            arc = std::make_unique<ArcLine>(centre.x, centre.y, centre.z, radius);
            arc->SetAngles(startAngle, endAngle);
            arc->SetMirror(downward);
        } else {
            arc = std::make_unique<ArcLine>(downward ? -centre.x : centre.x, centre.y, centre.z, radius);
            arc->SetAngles(0.0, 360.0);
        }
        data.AddShape(std::move(arc));
        return groups;
    }

    int ReadEllipse()
    {
        Point3D centre;
        double majorX = 0.0, majorY = 0.0, ratio = 1.0;
        double startParameter = 0.0, endParameter = kTwoPi;
        bool downward = false;
        const int groups = ReadGroups([&](int code, const std::string& v) {
            switch (code) {
            case 10: centre.x = Length(v); break;
            case 20: centre.y = Length(v); break;
            case 11: majorX = Length(v); break;
            case 21: majorY = Length(v); break;
            case 40: ratio = reader.Number(v); break;
            case 41: startParameter = reader.Number(v); break;
            case 42: endParameter = reader.Number(v); break;
            case 230: downward = reader.Number(v) < 0.0; break;
            default: break;
            }
        });
        if (groups == 0)
            return 0;
        auto ellipse = std::make_unique<DXFEllipse>(centre.x, centre.y, majorX, majorY, ratio);
        ellipse->SetAngles(startParameter, endParameter);
        ellipse->SetMirror(downward);
        data.AddShape(std::move(ellipse));
        return groups;
    }

    // Flags: bit 1 closed; bits 16 (polygon mesh), 32 (mesh closed in N)
    // and 64 (polyface mesh) make a mesh, which is not an outline.
    int ReadPolyline()
    {
        int flags = 0;
        const int groups = ReadGroups([&](int code, const std::string& v) {
            if (code == 70)
                flags = ParseIntClamped(v);
        });
        if (groups == 0 || !ended)
            return groups;
        if ((flags & (16 | 32 | 64)) != 0 || !EqualNoCase(name, "VERTEX"))
            return groups;
        const bool closed = (flags & 1) != 0;
        PolylineBuilder builder(data);
        while (true) {
            Point3D p;
            double bulge = 0.0;
            ReadGroups([&](int code, const std::string& v) {
                switch (code) {
                case 10: p.x = Length(v); break;
                case 20: p.y = Length(v); break;
                case 30: p.z = Length(v); break;
                case 42: bulge = reader.Number(v); break;
                default: break;
                }
            });
            builder.AddVertex(p, bulge);
            if (!ended || !EqualNoCase(name, "VERTEX"))
                break;
        }
        builder.Finish(closed);
        return groups;
    }

    int ReadLwPolyline()
    {
        bool closed = false;
        bool haveVertex = false;
        Point3D vertex;
        double bulge = 0.0;
        PolylineBuilder builder(data);
        const int groups = ReadGroups([&](int code, const std::string& v) {
            switch (code) {
            case 70: closed = (ParseIntClamped(v) & 1) != 0; break;
            case 10:
                if (haveVertex)
                    builder.AddVertex(vertex, bulge);
                haveVertex = true;
                vertex = Point3D(Length(v), 0.0, 0.0);
                bulge = 0.0;
                break;
            case 20: vertex.y = Length(v); break;
            case 42: bulge = reader.Number(v); break;
            default: break;
            }
        });
        if (haveVertex)
            builder.AddVertex(vertex, bulge);
        builder.Finish(closed);
        return groups;
    }

    double Length(const std::string& v) const { return reader.Number(v) * scale; }

    GroupReader& reader;
    Plot_Data& data;
    double scale;
    std::string name;
    std::string value;
    bool ended = false;
    int entities = 0;
    int nameLine = 0;
    std::string entityName;
};

// Positions the reader after the section name (group code 2) word.
bool FindSection(GroupReader& reader, std::string_view section)
{
    int code = 0;
    std::string value;
    while (reader.Next(code, value))
        if (code == 2 && EqualNoCase(value, section))
            return true;
    return false;
}

} // namespace

File_DXF2D::File_DXF2D(std::string path) : File_Plot_Data(std::move(path)) { defaultExtension_ = "dxf"; }

bool File_DXF2D::CheckFormat(bool& recognised)
{
    recognised = Contains("SECTION", true);
    return recognised;
}

std::int32_t File_DXF2D::Read(IProgressObserver* observer, Plot_Data* data, bool inchesFlag)
{
    ResetStop();
    if (!OpenReadText())
        return kGeometryReadCannotOpen;
    inches = inchesFlag;
    const std::uint64_t size = GetFileSize();
    if (size < 1) {
        Close();
        return kGeometryReadNoData;
    }
    if (size >= kGeometryFileSizeLimit) {
        Close();
        return kGeometryReadTooLarge;
    }
    if (IsBinaryDXF(*this)) {
        Close();
        SetStop(0, LoadStr(kStrDxfBinary));
        return kGeometryReadMalformed;
    }
    data_ = data;
    const int firstNew = data->GetShapeCount();
    ProgressReporter progress(observer);
    progress.Observer().Begin(kProgressLoadGeometry, false);
    progress.Observer().SetMessage(kMessageReadGeometry, GetFilePath(), {});

    GroupReader reader(*this, progress, size);
    auto pass = [&](std::string_view section, unsigned missingText) {
        if (!FindSection(reader, section)) {
            if (reader.Cancelled())
                return kGeometryReadCancelled;
            SetStop(0, LoadStr(missingText));
            return kGeometryReadMalformed;
        }
        EntityPass entities(reader, *data, inches);
        switch (entities.Run()) {
        case EntityPass::Outcome::Cancelled: return kGeometryReadCancelled;
        case EntityPass::Outcome::NoGroup:
            SetStop(entities.NameLine(), FormatText(LoadStr(kStrDxfEntityWithoutGroups), {entities.Name()}));
            return kGeometryReadMalformed;
        case EntityPass::Outcome::Done: break;
        }
        return entities.Entities() > 0 ? kGeometryReadDone : kGeometryReadNoData;
    };
    std::int32_t result = pass("ENTITIES", kStrDxfNoEntities);
    // A drawing whose entities all stand in block definitions.
    if (result == kGeometryReadNoData)
        result = reader.Rewind() ? pass("BLOCKS", kStrDxfNoOutlineNoBlocks) : kGeometryReadCannotOpen;
    Close();
    if (result == kGeometryReadDone || result == kGeometryReadNoData)
        result = ChainShapes(observer, *data, firstNew);
    progress.Observer().End();
    return result;
}

} // namespace kx
