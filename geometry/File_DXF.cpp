/*
 * Reads the faces of a text DXF file into a mesh and writes a mesh back as one polyface mesh or as
 * separate 3DFACE entities. Reading walks the file group by group and hands each face entity to
 * its own reader, which must leave the first group it did not use as the current one. A first pass
 * takes the faces outside the BLOCKS section and tallies inserts; a second pass reads the block
 * definitions only if the first added nothing. Problems are recorded through SetStop with a line
 * number, next to the result code.
 */
#include "geometry/File_DXF.h"

#include "common/NumberText.h"
#include "common/Texts.h"
#include "geometry/Geometry.h"
#include "geometry/GeometryStrings.h"
#include "geometry/GeometryTextReader.h"
#include "geometry/OutlineStrings.h"
#include "geometry/TransformationMatrix.h"
#include "common/ProgressObserver.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace kx {

// DXF is a sequence of groups, each a line with the group code and a line
// with its value; values may hold blanks or be empty. The reader keeps the
// group it read last, so that the group code 0 that ends one entity names
// the next.
class File_DXF::GroupReader {
public:
    explicit GroupReader(GeometryTextReader& reader) : reader_(reader) {}

    // False at the end of the file.
    bool Next()
    {
        // The line number is noted after each of the two reads, because the next read moves it on.
        // Messages can then point at the value rather than its code.
        if (!reader_.NextLine(line_))
            return false;
        code = ParseIntClamped(line_);
        codeLine = reader_.WordLine();
        reader_.NextLine(line_);
        valueLine = reader_.WordLine();
        // Blanks around the value are cut but those inside stay; a value of nothing but blanks
        // becomes empty.
        const std::size_t first = line_.find_first_not_of(" \t");
        const std::size_t last = line_.find_last_not_of(" \t");
        value = first == std::string::npos ? std::string() : line_.substr(first, last - first + 1);
        return true;
    }
    // Only group code 0 names an entity, so a layer that happens to be called VERTEX, under code
    // 8, does not match.
    bool IsEntity(std::string_view name) const { return code == 0 && EqualsNoCase(value, name); }
    double Number() const { return ParseDoubleDecimalComma(value); }
    int Integer() const { return ParseIntClamped(value); }
    double Position() const { return static_cast<double>(reader_.Position()); }

    int code = 0;
    std::string value;
    std::int32_t codeLine = 0;
    std::int32_t valueLine = 0;

private:
    GeometryTextReader& reader_;
    std::string line_;
};

namespace {

bool IsCoordinateCode(int code)
{
    // The tens digit is the axis, 1 for x, 2 for y and 3 for z, and the units digit is the corner:
    // 21 is the y of corner 1.
    return (code >= 10 && code <= 13) || (code >= 20 && code <= 23) || (code >= 30 && code <= 33);
}

// The blocks that INSERT entities place: which blocks hold faces (a 3DFACE,
// a polyface or polygon mesh, or an insert of such a block) and how often
// the drawing itself inserts each. Fed every group that the entities pass
// passes over.
class BlockInserts {
public:
    void Take(int code, const std::string& value, bool inBlocks)
    {
        // Code 0 sets the entity that the following groups belong to. Names are kept in upper case
        // so that an insert finds its block whatever the spelling.
        if (code == 0) {
            entity_ = Upper(value);
            if (inBlocks && entity_ == "3DFACE")
                blocks_[block_].faces = true;
            return;
        }
        if (inBlocks && entity_ == "BLOCK" && code == 2) {
            block_ = Upper(value);
        } else if (inBlocks && entity_ == "POLYLINE" && code == 70) {
            // A VERTEX has a code 70 of its own; it is not mistaken for this one because the
            // entity has changed by then.
            if (ParseIntClamped(value) & (kPolygonMesh | kPolyfaceMesh))
                blocks_[block_].faces = true;
        } else if (entity_ == "INSERT" && code == 2) {
            // Only the name is stored, since the inserted block may be defined later. The links
            // are followed in InsertsOfFaces, after the whole file has been seen.
            if (inBlocks)
                blocks_[block_].inserts.push_back(Upper(value));
            else
                ++drawingInserts_[Upper(value)];
        }
    }

    // The inserts in the drawing itself of blocks that hold faces.
    long long InsertsOfFaces() const
    {
        // Remembers the answer per block for this one count. If the drawing inserts A twice and B
        // once, and A holds nothing but an insert of B, which has a face, the count is 3.
        std::map<std::string, bool> known;
        long long count = 0;
        for (const auto& [name, times] : drawingInserts_)
            if (HoldsFaces(name, known))
                count += times;
        return count;
    }

private:
    static constexpr int kPolygonMesh = 16;
    static constexpr int kPolyfaceMesh = 64;

    struct Block {
        bool faces = false;
        std::vector<std::string> inserts;
    };

    static std::string Upper(std::string text)
    {
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return text;
    }

    // A block that inserts itself, however indirectly, is taken as holding
    // no faces through that insert.
    bool HoldsFaces(const std::string& name, std::map<std::string, bool>& known) const
    {
        if (const auto found = known.find(name); found != known.end())
            return found->second;
        // Entered before the recursion so that a block reached again through its own inserts finds
        // an answer and the recursion ends. The real answer replaces it below.
        known[name] = false;
        const auto block = blocks_.find(name);
        // An insert may name a block that the file never defines; it counts as having no faces.
        if (block == blocks_.end())
            return false;
        bool faces = block->second.faces;
        for (std::size_t i = 0; i < block->second.inserts.size() && !faces; ++i)
            faces = HoldsFaces(block->second.inserts[i], known);
        known[name] = faces;
        return faces;
    }

    std::string entity_;
    std::string block_;
    std::map<std::string, Block> blocks_;
    std::map<std::string, long long> drawingInserts_;
};

} // namespace

File_DXF::File_DXF(std::string path, const PartPlacement* part) : File_Geometry(std::move(path), part)
{
    // Write chooses its form by this code: unless it is the polyface or the 3DFACE one, only the
    // header and an empty ENTITIES section are written.
    typeCode_ = kTypeDXF;
    defaultExtension_ = "dxf";
}

bool File_DXF::CheckFormat(bool& recognised)
{
    recognised = Contains("SECTION", true);
    return recognised;
}

std::int32_t File_DXF::CheckCoordinate(const GroupReader& group)
{
    // Infinity and NaN would spoil the extents of the part, so the first such value ends the read.
    // Callers test the result as a truth value, which relies on kGeometryReadDone being zero.
    if (std::isfinite(group.Number()))
        return kGeometryReadDone;
    SetStop(group.valueLine, 0, FormatText(LoadStr(kStrCoordinateNotFinite), {group.value}));
    return kGeometryReadMalformed;
}

bool IsBinaryDXF(FileBase& file)
{
    static constexpr std::string_view kSentinel = "AutoCAD Binary DXF";
    char start[kSentinel.size()];
    // A file shorter than the sentinel cannot match. The file is rewound whatever the outcome, so
    // that the text reader starts at the first byte.
    const std::size_t count = file.Read(start, sizeof start);
    file.Rewind();
    return count == sizeof start && std::string_view(start, sizeof start) == kSentinel;
}

std::int32_t File_DXF::Read(IProgressObserver* observer, Geometry* mesh,
                            const TransformationMatrix* importTransformation, bool inches)
{
    // Only the pointer is kept, so the transformation has to live as long as the read; Read3DFace
    // applies it to each facet.
    importTransformation_ = importTransformation;
    ResetStop();
    if (const std::int32_t result = OpenForReading(kGeometryReadTooLarge))
        return result;
    if (IsBinaryDXF(*this)) {
        Close();
        SetStop(0, 0, LoadStr(kStrDxfBinary));
        return kGeometryReadMalformed;
    }
    // The mesh may already hold facets from elsewhere, so success is judged by growth and not by
    // the total.
    const std::int64_t facetsBefore = mesh->GetNumberOfFacets();
    const double size = static_cast<double>(fileSize_);

    // Faces come from the drawing itself; block definitions hold faces at
    // their own origin, placed only where something inserts them, so they
    // are read only when the drawing gives none (inserts are not resolved).
    // The user learns how many inserts that leaves out or unplaced.
    BlockInserts inserts;
    const auto readPass = [&](ProgressReporter& progress, bool blocks) {
        // Each pass builds its own readers, which start wherever the file stands; that is why the
        // second pass needs the rewind.
        GeometryTextReader reader(*this);
        GroupReader group(reader);
        std::int32_t result = kGeometryReadDone;
        bool inBlocks = false;
        bool more = group.Next();
        while (more && result == kGeometryReadDone) {
            if (group.IsEntity("SECTION")) {
                // The section's name is the group that follows.
                more = group.Next();
                inBlocks = more && group.code == 2 && EqualsNoCase(group.value, "BLOCKS");
                // The group just read goes round the loop again instead of being skipped, so a
                // section without a name does not swallow the entity after it.
                continue;
            }
            if (group.IsEntity("ENDSEC"))
                inBlocks = false;
            // The two readers move to the next group themselves. Only the last branch advances
            // here; doing so after a reader as well would lose the name of the next entity.
            if (inBlocks == blocks && group.IsEntity("3DFACE"))
                result = Read3DFace(group, more, *mesh, inches);
            else if (inBlocks == blocks && group.IsEntity("POLYLINE"))
                result = ReadPolyline(group, more, progress, *mesh, inches);
            else {
                // Tallied in the first pass alone, otherwise every insert would count twice.
                if (!blocks)
                    inserts.Take(group.code, group.value, inBlocks);
                more = group.Next();
            }
            // The result is tested first so that a cancellation cannot replace an error already
            // found.
            if (result == kGeometryReadDone && !progress.ReportFraction(group.Position(), size))
                result = kGeometryReadCancelled;
        }
        return result;
    };

    ProgressReporter progress(observer);
    BeginReading(progress, GetFilePath());
    std::int32_t result = readPass(progress, false);
    // Zero new facets after a clean first pass leads to the second. An error or a cancellation
    // does not.
    const bool fromBlocks = result == kGeometryReadDone && mesh->GetNumberOfFacets() == facetsBefore;
    if (fromBlocks) {
        ProgressReporter blocksProgress(observer);
        result = Rewind() ? readPass(blocksProgress, true) : kGeometryReadCannotOpen;
    }
    // The read still succeeds here; the stop text is only a note with no line number. A drawing
    // without faces of its own that inserts a block with faces twice gets that block once, at its
    // own origin, and a count of 2.
    if (result == kGeometryReadDone && mesh->GetNumberOfFacets() > facetsBefore)
        if (const long long count = inserts.InsertsOfFaces(); count > 0)
            SetStop(0, 0, FormatText(LoadStr(fromBlocks ? kStrDxfInsertsNotPlaced : kStrDxfInsertsLeftOut), {count}));

    progress.Finish();
    Close();
    if (result != kGeometryReadDone)
        return result;
    return mesh->GetNumberOfFacets() > facetsBefore ? kGeometryReadDone : kGeometryReadNoData;
}

std::int32_t File_DXF::Read3DFace(GroupReader& group, bool& more, Geometry& mesh, bool inches)
{
    Point3D corner[4];
    int corners = 0;
    // Groups other than coordinates, such as the layer, are passed over. At the end of the file
    // the loop stops too, and the corners gathered so far are still used.
    while ((more = group.Next()) && group.code != 0) {
        if (!IsCoordinateCode(group.code))
            continue;
        if (const std::int32_t result = CheckCoordinate(group))
            return result;
        const double value = group.Number();
        // Code 21 gives corner 1 and, lying between 20 and 29, its y.
        Point3D& c = corner[group.code % 10];
        if (group.code < 20) {
            c.x = value;
        } else if (group.code < 30) {
            c.y = value;
        } else {
            c.z = value;
            // A corner counts once its z arrives, so one given with x and y alone is not counted.
            ++corners;
        }
    }

    const auto add = [&](const Point3D& a, const Point3D& b, const Point3D& c) {
        Facet facet;
        facet.vertex[0] = a;
        facet.vertex[1] = b;
        facet.vertex[2] = c;
        // Inches become millimetres before the transformation, so that any offset in it is applied
        // to millimetres.
        if (inches)
            facet.Scale(25.4);
        facet.ComputeNormal(true);
        if (importTransformation_)
            importTransformation_->TransformFacet(facet, true);
        mesh.AddFacet(facet, true);
    };
    // Fewer than three corners add nothing and raise no error.
    if (corners >= 3)
        add(corner[0], corner[1], corner[2]);
    // DXF writes a triangle as a face whose fourth corner repeats the third, so a repeated corner
    // means no second triangle. For a true quadrilateral 0 1 2 3 the triangles are 0 1 2 and 2 3
    // 0, which share the diagonal and keep the same sense of rotation.
    if (corners == 4 && !corner[3].IsEqual(corner[2]) && !corner[3].IsEqual(corner[1]) &&
        !corner[3].IsEqual(corner[0]))
        add(corner[2], corner[3], corner[0]);
    return kGeometryReadDone;
}

std::int32_t File_DXF::ReadPolyline(GroupReader& group, bool& more, ProgressReporter& progress, Geometry& mesh,
                                    bool inches)
{
    // Noted now because the reader moves on, while later messages have to name where the POLYLINE
    // began.
    const std::int32_t polylineLine = group.codeLine;
    const double size = static_cast<double>(fileSize_);
    int flags = 0;
    int m = 0;
    int n = 0;
    while ((more = group.Next()) && group.code != 0) {
        if (group.code == 70)
            flags = group.Integer();
        else if (group.code == 71)
            m = group.Integer();
        else if (group.code == 72)
            n = group.Integer();
    }

    // The POLYLINE's vertices and triangles (vertex numbers from 0) are
    // gathered first: only the vertices a triangle uses enter the mesh, so
    // that stray vertices neither widen the part nor get machined.
    std::vector<Point3D> vertices;
    // Nothing reaches the mesh until the whole POLYLINE has been read and checked, so a malformed
    // one leaves none of its own points or facets behind.
    std::vector<std::array<std::int64_t, 3>> triangles;
    // A face record's vertex numbers must name vertices of this POLYLINE.
    const auto addFace = [&](const std::int64_t (&index)[4], const std::int32_t (&line)[4], int count) {
        // As with a 3DFACE, a fourth number that repeats an earlier one makes a triangle; it is
        // then not range-checked either.
        const bool fourth = count == 4 && index[3] != index[2] && index[3] != index[1] && index[3] != index[0];
        // Counts the vertices read so far, so a face record has to come after the vertices it
        // names.
        const auto known = static_cast<std::int64_t>(vertices.size());
        for (int k = 0; k < (fourth ? 4 : 3); ++k) {
            if (index[k] < 1 || index[k] > known) {
                SetStop(line[k], 0, FormatText(LoadStr(kStrDxfFaceIndex), {static_cast<long long>(index[k]),
                                                                            static_cast<long long>(known)}));
                return kGeometryReadMalformed;
            }
        }
        // The file counts vertices from 1 and the list from 0: numbers 1 2 3 4 are stored as 0 1 2
        // and 2 3 0.
        triangles.push_back({index[0] - 1, index[1] - 1, index[2] - 1});
        if (fourth)
            triangles.push_back({index[2] - 1, index[3] - 1, index[0] - 1});
        return kGeometryReadDone;
    };

    // Lives across the records, so a VERTEX that leaves out a coordinate takes the value read
    // last.
    Point3D location;
    int entities = 0;
    for (;;) {
        // The file ended before SEQEND. The POLYLINE is refused as a whole rather than kept in
        // part.
        if (!more) {
            SetStop(polylineLine, 0, FormatText(LoadStr(kStrDxfNoSeqend), {polylineLine}));
            return kGeometryReadMalformed;
        }
        if (group.IsEntity("SEQEND")) {
            // Moves past SEQEND so that the caller finds the first unused group, as the main loop
            // expects.
            more = group.Next();
            break;
        }
        if (!group.IsEntity("VERTEX")) {
            more = group.Next();
            continue;
        }
        int vertexFlags = 0;
        int indexCount = 0;
        std::int64_t index[4] = {};
        std::int32_t indexLine[4] = {};
        while ((more = group.Next()) && group.code != 0) {
            switch (group.code) {
            case 10:
            case 20:
            case 30:
                if (const std::int32_t result = CheckCoordinate(group))
                    return result;
                (group.code == 10 ? location.x : group.code == 20 ? location.y : location.z) = group.Number();
                break;
            case 70:
                vertexFlags = group.Integer();
                break;
            case 71:
            case 72:
            case 73:
            case 74:
                // The sign marks an invisible edge.
                index[group.code - 71] = std::llabs(static_cast<long long>(group.Integer()));
                indexLine[group.code - 71] = group.valueLine;
                ++indexCount;
                break;
            default:
                break;
            }
        }
        // The bit 64 test has to come first: a polyface vertex carries 192, which is 64 plus 128,
        // and would otherwise be taken for a face record, which carries 128 without 64. A record
        // with neither bit is ignored.
        if (vertexFlags & 64) {
            // Works on copies, so that a coordinate inherited by the next VERTEX is still the raw
            // value from the file and is not converted twice.
            double x = location.x, y = location.y, z = location.z;
            PrepareVertex(x, y, z, inches);
            vertices.emplace_back(x, y, z);
        } else if ((vertexFlags & 128) && indexCount >= 3) {
            if (const std::int32_t result = addFace(index, indexLine, indexCount))
                return result;
        }
        // Reporting every tenth entity keeps the cost low; the report after the loop covers a
        // POLYLINE with fewer.
        if (++entities % 10 == 0 && !progress.ReportFraction(group.Position(), size))
            return kGeometryReadCancelled;
    }
    if (!progress.ReportFraction(group.Position(), size))
        return kGeometryReadCancelled;

    if (flags & 16) {
        // An M x N polygon mesh: its faces join the vertices row by row. The
        // vertex count bounds the work whatever M and N the file announces.
        const std::int64_t needed = static_cast<std::int64_t>(m) * n;
        if (m < 1 || n < 1 || needed > static_cast<std::int64_t>(vertices.size())) {
            SetStop(polylineLine, 0,
                    FormatText(LoadStr(kStrDxfMeshSize), {m, n, static_cast<long long>(needed),
                                                          static_cast<long long>(vertices.size())}));
            return kGeometryReadMalformed;
        }
        // Mesh faces have no number groups of their own, so any message about them points at the
        // POLYLINE.
        const std::int32_t lines[4] = {polylineLine, polylineLine, polylineLine, polylineLine};
        // Gives numbers from 1, as addFace expects: with n = 4, row 1 and column 2 is vertex 7.
        const auto v = [n](std::int64_t i, std::int64_t j) { return i * n + j + 1; };
        const auto quad = [&](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
            const std::int64_t index[4] = {a, b, c, d};
            return addFace(index, lines, 4);
        };
        std::int32_t result = kGeometryReadDone;
        // An open mesh of 3 by 4 vertices has 2 times 3 quadrilaterals, so 12 triangles unless
        // corners repeat. The loops end at the first error.
        if (m > 1)
            for (std::int64_t i = 0; i + 1 < m && !result; ++i)
                for (std::int64_t j = 0; j + 1 < n && !result; ++j)
                    result = quad(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
        // Bit 1 joins the last row to the first.
        if ((flags & 1) && n > 1)
            for (std::int64_t j = 0; j + 1 < n && !result; ++j)
                result = quad(v(m - 1, j), v(0, j), v(0, j + 1), v(m - 1, j + 1));
        // Bit 32 joins the last column to the first.
        if ((flags & 32) && m > 1)
            for (std::int64_t i = 0; i + 1 < m && !result; ++i)
                result = quad(v(i, n - 1), v(i + 1, n - 1), v(i + 1, 0), v(i, 0));
        if (result)
            return result;
    }

    // The used vertices enter the mesh in the file's order, then the
    // triangles in theirs.
    std::vector<std::int64_t> meshIndex(vertices.size(), -1);
    // The list holds -1 for unused vertices; a used one is marked with 0 until its mesh number is
    // known.
    for (const auto& triangle : triangles)
        for (const std::int64_t k : triangle)
            meshIndex[static_cast<size_t>(k)] = 0;
    for (size_t k = 0; k < vertices.size(); ++k) {
        if (meshIndex[k] < 0)
            continue;
        // The point count has to be read before the vertex is added, because it is the number the
        // new point will get. If the mesh has 100 points and vertices 0, 2 and 4 of five are used,
        // the list becomes 100, -1, 101, -1, 102.
        meshIndex[k] = mesh.GetNumberOfPoints();
        mesh.AddVertex(vertices[k].x, vertices[k].y, vertices[k].z, true);
    }
    for (const auto& t : triangles)
        mesh.AddIndexedFacet(meshIndex[static_cast<size_t>(t[0])], meshIndex[static_cast<size_t>(t[1])],
                             meshIndex[static_cast<size_t>(t[2])], 0.0, 0.0, 0.0);
    return kGeometryReadDone;
}

std::int32_t File_DXF::Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed)
{
    const double factor = InchFactor(inches);
    std::string text;
    // Each number ends its own line, and the code strings carry their line break with them, so a
    // point always comes out as three complete groups.
    const auto number = [&text](double value) {
        AppendFixed(text, value, 6);
        text += '\n';
    };
    const auto point = [&](const char* codes[3], double x, double y, double z) {
        text += codes[0];
        number(x);
        text += codes[1];
        number(y);
        text += codes[2];
        number(z);
    };
    const char* corner0[3] = {"10\n", "20\n", "30\n"};
    const char* corner1[3] = {"11\n", "21\n", "31\n"};
    const char* corner2[3] = {"12\n", "22\n", "32\n"};
    const char* corner3[3] = {"13\n", "23\n", "33\n"};

    return WriteRecords(observer, [&](ProgressReporter& progress) {
        // The extents are those of every vertex, not placed.
        const BoundingBox box = mesh->GetAllPointsBox();
        // The extents are divided by this, so 254 mm is written as 10.000000 for an inch file.
        const double unit = inches ? 25.4 : 1.0;
        text = "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n";
        point(corner0, box.minX / unit, box.minY / unit, box.minZ / unit);
        text += "9\n$EXTMAX\n";
        point(corner0, box.maxX / unit, box.maxY / unit, box.maxZ / unit);
        text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
        WriteString(text);

        const std::int64_t vertexCount = mesh->GetNumberOfPoints();
        const std::int64_t facetCount = mesh->GetNumberOfFacets();
        if (typeCode_ == kTypeDXFPolyface) {
            // Vertices and facets share one progress scale, which is why the facet loop adds the
            // vertex count to its own index.
            const double total = static_cast<double>(vertexCount + facetCount);
            // The 64 under code 70 marks a polyface mesh, and codes 71 and 72 announce the numbers
            // of vertices and faces.
            text = "0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n71\n";
            AppendInteger(text, vertexCount);
            text += "\n72\n";
            AppendInteger(text, facetCount);
            text += '\n';
            WriteString(text);
            Point3D p;
            // All vertices go out before the first face record, the order that ReadPolyline
            // depends on when it checks the numbers.
            for (std::int64_t i = 0; i < vertexCount; ++i) {
                mesh->GetPoint(i, p);
                PlacePoint(p.x, p.y, p.z, placed);
                text = "0\nVERTEX\n8\n0\n";
                point(corner0, p.x * factor, p.y * factor, p.z * factor);
                // 192 is 64 plus 128, a vertex position of a polyface mesh. The face records below
                // carry 128 alone.
                text += "70\n192\n";
                WriteString(text);
                if (!progress.ReportFraction(static_cast<double>(i), total))
                    return false;
            }
            INDEXFACET facet;
            for (std::int64_t i = 0; i < facetCount; ++i) {
                mesh->GetFacetIndices(i, facet);
                text = "0\nVERTEX\n8\n0\n10\n0\n20\n0\n30\n0\n70\n128\n71\n";
                // Mesh indices start at 0 and those in the file at 1, so a facet 0 1 2 is written
                // as 1 2 3.
                AppendInteger(text, facet.index0 + 1);
                text += "\n72\n";
                AppendInteger(text, facet.index1 + 1);
                text += "\n73\n";
                AppendInteger(text, facet.index2 + 1);
                text += '\n';
                WriteString(text);
                if (!progress.ReportFraction(static_cast<double>(vertexCount + i), total))
                    return false;
            }
            WriteString("0\nSEQEND\n8\n0\n");
        } else if (typeCode_ == kTypeDXF3DFace) {
            Facet facet;
            for (std::int64_t i = 0; i < facetCount; ++i) {
                mesh->GetFacet(i, facet);
                PlaceFacet(facet, inches, placed);
                const Point3D* v = facet.vertex;
                text = "0\n3DFACE\n8\nKX20obj\n";
                point(corner0, v[0].x, v[0].y, v[0].z);
                point(corner1, v[1].x, v[1].y, v[1].z);
                point(corner2, v[2].x, v[2].y, v[2].z);
                // A 3DFACE has four corners, so the third is written twice; Read3DFace recognises
                // the repeat and makes a single triangle of it.
                point(corner3, v[2].x, v[2].y, v[2].z);
                WriteString(text);
                if (!progress.ReportFraction(static_cast<double>(i), static_cast<double>(facetCount)))
                    return false;
            }
        }
        WriteString("0\nENDSEC\n0\nEOF\n");
        return true;
    });
}

} // namespace kx
