/*
 * Writes a mesh as VRML text in either version. Both Write overrides end in WriteMesh and differ
 * only in the version flag, which picks the header, the indentation and the closing brackets.
 * WriteMesh sends the header, the points, the triangles and the closing lines in that order, from
 * inside the callback it hands to WriteRecords. The points must go out in the mesh's own order,
 * because the triangles name them by index.
 */
#include "common/Utilities.h"
#include "geometry/File_VRML.h"
#include "geometry/Geometry.h"
#include "common/ProgressObserver.h"

namespace kx {

namespace {

constexpr double kMillimetresPerMetre = 1000.0;

// A quoted string that the reader takes back as it was written.
std::string Quoted(const std::string& text)
{
    // A backslash goes in front of each quote and backslash, so the name 5" pipe becomes "5\"
    // pipe" and its quote does not end the string early.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace

std::int32_t File_VRML01::Write(IProgressObserver* observer, Geometry* mesh, bool, bool placed)
{
    return WriteMesh(observer, mesh, placed, false);
}

std::int32_t File_VRML02::Write(IProgressObserver* observer, Geometry* mesh, bool, bool placed)
{
    return WriteMesh(observer, mesh, placed, true);
}

std::int32_t File_VRML01::WriteMesh(IProgressObserver* observer, Geometry* mesh, bool placed, bool version2)
{
    const std::string producer = std::string(kProductNameWithVersion) + " " + kProgramVersion;
    std::string color;
    // Red sits in the lowest byte, so shifting by 0, 8 and 16 gives the R, G, B order VRML
    // expects. The default 0xE6B478 comes out as 0.471 0.706 0.902.
    for (int shift = 0; shift <= 16; shift += 8) {
        if (shift > 0)
            color += ' ';
        AppendFixed(color, static_cast<double>((renderedColor_ >> shift) & 0xFF) / 255.0, 3);
    }
    const std::string name = Quoted(mesh->GetName());
    const std::int64_t vertexCount = mesh->GetNumberOfPoints();
    const std::int64_t facetCount = mesh->GetNumberOfFacets();
    // Points and triangles share one progress scale. For an empty mesh this is 0, but then neither
    // loop runs and it is not used.
    const double total = static_cast<double>(vertexCount + facetCount);

    return WriteRecords(observer, [&](ProgressReporter& progress) {
        if (version2) {
            WriteString("#VRML V2.0 utf8\n#VRML file by " + producer + "\n\nWorldInfo {\n  title " + name +
                        "\n  info [ \"Produced by " + producer + "\" ]\n}\n\nShape {\n  appearance Appearance {\n"
                        "    material Material {\n      diffuseColor " + color + "\n    }\n  }\n"
                        "  geometry IndexedFaceSet {\n    coord Coordinate {\n      point [\n");
        } else {
            WriteString("#VRML V1.0 ascii\n#VRML file by " + producer + "\n\nSeparator {\n  Info {\n    string " +
                        name + "\n  }\n\n  Material {\n    diffuseColor " + color +
                        "\n  }\n  Coordinate3 {\n    point [\n");
        }

        std::string line;
        Point3D p;
        for (std::int64_t i = 0; i < vertexCount; ++i) {
            mesh->GetPoint(i, p);
            PlacePoint(p.x, p.y, p.z, placed);
            line.assign(version2 ? "        " : "      ");
            // Nine decimals of a metre keep a millionth of a millimetre: 25.4 mm is written as
            // 0.025400000.
            AppendFixed(line, p.x / kMillimetresPerMetre, 9);
            line += ' ';
            AppendFixed(line, p.y / kMillimetresPerMetre, 9);
            line += ' ';
            AppendFixed(line, p.z / kMillimetresPerMetre, 9);
            line += ",\n";
            WriteString(line);
            if (!progress.ReportFraction(static_cast<double>(i), total))
                return false;
        }

        WriteString(version2 ? "      ] #point\n    } #Coordinate\n    coordIndex [\n"
                             : "    ] #point\n  } #Coordinate3\n  IndexedFaceSet {\n    coordIndex [\n");
        INDEXFACET facet;
        for (std::int64_t i = 0; i < facetCount; ++i) {
            mesh->GetFacetIndices(i, facet);
            line.assign("      ");
            AppendInteger(line, facet.index0);
            line += ',';
            AppendInteger(line, facet.index1);
            line += ',';
            AppendInteger(line, facet.index2);
            // In coordIndex -1 ends a face, so each triangle takes four entries, such as 0,1,2,-1.
            line += ",-1,\n";
            WriteString(line);
            if (!progress.ReportFraction(static_cast<double>(vertexCount + i), total))
                return false;
        }
        // VRML 2.0 takes a face set as solid by default, which lets a viewer leave out back faces;
        // solid FALSE has both sides drawn.
        WriteString(version2 ? "    ] #coordIndex\n    solid FALSE\n  } #IndexedFaceSet\n} #Shape\n"
                             : "    ] #coordIndex\n  } #IndexedFaceSet\n} #Separator\n");
        return true;
    });
}

} // namespace kx
