// STL files: telling the text form from the binary form, reading both (with
// their damaged variants) and reading back what was written.

#include "geometry/File_STL.h"
#include "geometry/TransformationMatrix.h"
#include "GeometryFileSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using kxtest::DataFile;
using kxtest::RecordingObserver;
using kxtest::TempDir;

using Record = std::array<float, 12>;  // normal, then three vertices

// A binary STL file: the 80-byte header (padded with zeros), the count (the
// number of records unless given) and the records with their attribute
// bytes.
std::string BinaryStl(const std::string& header, const std::vector<Record>& records,
                      std::uint16_t attribute = 0, std::int64_t count = -1)
{
    // The sizes follow from this layout: 80 header bytes, 4 count bytes and 50 bytes a record, so
    // n records give 84 + 50 * n bytes, for example 184 for two. The numbers in the tests below
    // rest on it.
    std::string bytes = header;
    // A header longer than 80 characters is cut here, so the count is at offset 80 whatever text
    // is passed.
    bytes.resize(80, '\0');
    // A negative count stands for the true number of records. The parameter has 64 bits so that
    // 0xFFFFFFFF can be asked for and is not taken for -1.
    const std::uint32_t n = count < 0 ? static_cast<std::uint32_t>(records.size()) : static_cast<std::uint32_t>(count);
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    for (const Record& r : records) {
        bytes.append(reinterpret_cast<const char*>(r.data()), 48);
        bytes.append(reinterpret_cast<const char*>(&attribute), 2);
    }
    return bytes;
}

// A right triangle parallel to the XY plane with legs of length 1. Its corners run
// counter-clockwise seen from +Z, so the stored normal (0, 0, 1) agrees with their order and a
// reader has no cause to turn the facet.
Record Triangle(float x, float y, float z)
{
    return {0, 0, 1, x, y, z, x + 1, y, z, x, y + 1, z};
}

// A text file with the given number of equal facets in a solid named "part". The lead goes before
// the first word, which lets a test put blanks in front of "solid".
std::string TextStl(const std::string& lead, int facets)
{
    std::string text = lead + "solid part\n";
    for (int i = 0; i < facets; ++i)
        text += "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n"
                " endloop\nendfacet\n";
    return text + "endsolid part\n";
}

// A size that fits the count settles the form, even if the header begins with "solid". Where the
// size does not fit, the cases vary the attribute bytes, the header words and the leading blanks.
// A count of 9 over two records announces 84 + 450 = 534 bytes, while the file has 184.
TEST(StlFormDetection, BySizeThenByTheFirstRecordsAttributeBytes)
{
    const std::vector<Record> two = {Triangle(0, 0, 0), Triangle(5, 0, 0)};
    std::string withExtra = BinaryStl("binary", two);
    withExtra.append(18, 'x');  // e / 10 = 18 extra bytes are too many
    // Two records take 184 bytes, and a tenth of that, rounded down, is 18. So 17 extra bytes are
    // the most that still count as "a few", and the two strings lie on either side of the limit.
    std::string slightlyLonger = BinaryStl("binary", two);
    slightlyLonger.append(17, 'x');
    const struct {
        const char* label;
        std::string bytes;
        std::int32_t type;
    } cases[] = {
        {"one record, 134 bytes", BinaryStl("binary", {Triangle(0, 0, 0)}), kx::kTypeSTLBinary},
        {"header beginning with solid", BinaryStl("solid exported by a CAD program", two, 0x2020),
         kx::kTypeSTLBinary},
        {"a few extra bytes", slightlyLonger, kx::kTypeSTLBinary},
        {"too many extra bytes, attribute bytes zero", withExtra, kx::kTypeSTLBinary},
        {"text", TextStl("", 2), kx::kTypeSTLAscii},
        {"text after blanks", TextStl("     ", 2), kx::kTypeSTLAscii},
        {"text after eleven blanks", TextStl("           ", 2), kx::kTypeNotRecognised},
        {"attribute bytes filled by a known exporter", BinaryStl("COLOR= by Geomagic", two, 0x7FFF, 9),
         kx::kTypeSTLBinary},
        {"attribute bytes filled, no known exporter", BinaryStl("colour part", two, 0x7FFF, 9),
         kx::kTypeNotRecognised},
        {"empty text shorter than one binary record", "solid x\nendsolid x\n", kx::kTypeSTLAscii},
        {"one text facet shorter than one binary record",
         "solid t facet normal 0 0 1 outer loop vertex 0 0 0 vertex 2 0 0 vertex 0 3 0 endloop endfacet endsolid\n",
         kx::kTypeSTLAscii},
        {"shorter than one binary record, no solid", std::string(100, 'x'), kx::kTypeSTLBinary},
        {"header beginning with solid, attribute bytes filled, data after the count",
         BinaryStl("solid exported by a CAD program", {Triangle(0, 0, 0), Triangle(1, 0, 0), Triangle(2, 0, 0)},
                   0x0101, 1),
         kx::kTypeSTLBinary},
        {"text beginning with solid, attribute bytes filled", TextStl("", 1), kx::kTypeSTLAscii},
    };
    TempDir dir;
    // Each case overwrites the same path. The reader is local to the loop body, so it is gone
    // before the next case writes the file.
    for (const auto& c : cases) {
        const auto path = dir / "part.stl";
        kxtest::WriteFileBytes(path, c.bytes);
        auto file = kx::File_STL::Open(path.string(), {});
        EXPECT_EQ(file->GetTypeCode(), c.type) << c.label;
        // Open gives back an object in either case. The missing inner reader, not a null result,
        // tells that the form was not recognised.
        EXPECT_EQ(file->Inner() != nullptr, c.type != kx::kTypeNotRecognised) << c.label;
        bool recognised = false;
        EXPECT_EQ(file->CheckFormat(recognised), c.type != kx::kTypeNotRecognised) << c.label;
    }
    // A path without a file also yields an object that can be asked for its type, so callers need
    // no null check before GetTypeCode.
    EXPECT_EQ(kx::File_STL::Open((dir / "missing.stl").string(), {})->GetTypeCode(), kx::kTypeNotRecognised);
}

// The facets of both solids land in one list, in file order, while the name is replaced by each
// solid in turn. The observer sees one begin and one message for the whole file, not one for each
// solid.
TEST(StlText, SolidsAreReadIntoOneMeshThatBearsTheLastName)
{
    kx::Geometry mesh;
    RecordingObserver observer;
    auto file = kx::File_STL::Open(DataFile("geometry/ascii_two_solids.stl").string(), {});
    ASSERT_EQ(file->GetTypeCode(), kx::kTypeSTLAscii);
    EXPECT_EQ(file->Read(&observer, &mesh, nullptr, false), kx::kGeometryReadDone);
    EXPECT_EQ(mesh.GetName(), "second");
    const std::vector<kx::Facet> facets = kxtest::FacetsOf(mesh);
    // An assertion that ends the test, since the lines below index the facets and would run past
    // the end of a shorter list.
    ASSERT_EQ(facets.size(), 2u);
    // A zero normal keeps the order; a normal against the order turns it.
    EXPECT_DOUBLE_EQ(facets[0].vertex[1].x, 1.0);
    EXPECT_DOUBLE_EQ(facets[0].normal.z, 1.0);
    // Turning swaps the second and third corners, so the corner with y = 1 is now at index 1 and
    // the normal that follows from the order points to -Z.
    EXPECT_DOUBLE_EQ(facets[1].vertex[1].y, 1.0);
    EXPECT_DOUBLE_EQ(facets[1].normal.z, -1.0);
    EXPECT_EQ(observer.begins, std::vector<int>{kx::kProgressLoadGeometry});
    EXPECT_EQ(observer.messages, std::vector<int>{kx::kMessageReadGeometry});
    EXPECT_EQ(observer.progress.back(), 100);
}

// Without a name, the word after "solid" already belongs to the first facet. A reader that took it
// for the name would lose that facet, and the count below would be 1.
TEST(StlText, SolidWithoutNameKeepsItsFirstFacet)
{
    // Upper-case words, line ends CR LF, decimal commas.
    kx::Geometry mesh;
    // A name left from earlier use must not survive: a solid without a name sets the mesh's name
    // to the empty string.
    mesh.SetName("previous name");
    auto file = kx::File_STL::Open(DataFile("geometry/ascii_without_name.stl").string(), {});
    ASSERT_EQ(file->GetTypeCode(), kx::kTypeSTLAscii);
    EXPECT_EQ(file->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadDone);
    EXPECT_EQ(mesh.GetName(), "");
    const std::vector<kx::Facet> facets = kxtest::FacetsOf(mesh);
    ASSERT_EQ(facets.size(), 2u);
    // The fraction shows that the decimal comma was understood. A number that ended at the comma
    // would give 0 here.
    EXPECT_DOUBLE_EQ(facets[0].vertex[0].x, 0.5);
    EXPECT_DOUBLE_EQ(facets[0].vertex[2].y, 10.0);
    EXPECT_DOUBLE_EQ(facets[1].vertex[2].x, 0.5);
}

// Fixes the order of the two steps: the inch factor 25.4 comes first, the import transformation
// second, so the translation is taken in millimetres.
TEST(StlText, InchesThenImportTransformation)
{
    kx::TransformationMatrix shift;
    // Scale 1 and no rotation, which leaves a pure shift of 100 along X.
    shift.SetTranslateScaleRotate(1, 1, 1, 0, 0, 0, 100, 0, 0);
    kx::Geometry mesh;
    auto file = kx::File_STL::Open(DataFile("geometry/ascii_two_solids.stl").string(), {});
    ASSERT_EQ(file->Read(nullptr, &mesh, &shift, true), kx::kGeometryReadDone);
    const std::vector<kx::Facet> facets = kxtest::FacetsOf(mesh);
    EXPECT_DOUBLE_EQ(facets[0].vertex[0].x, 100.0);
    // 1 inch becomes 25.4, and the shift makes it 125.4. In the other order it would be (1 + 100)
    // * 25.4 = 2565.4.
    EXPECT_DOUBLE_EQ(facets[0].vertex[1].x, 125.4);
    EXPECT_DOUBLE_EQ(facets[1].vertex[0].z, 25.4);
}

// A text file stops at the first bad record, unlike a binary one, where a facet with a bad corner
// is dropped and reading goes on. Facets completed before the fault stay in the mesh, so a caller
// that gets the malformed result may hold a partial mesh.
TEST(StlText, MalformedRecordsStopWithLineAndReason)
{
    const struct {
        const char* file;
        std::int32_t line;
        std::size_t facetsAdded;
        // A piece of the stop message that is particular to the fault, so that a stop on the right
        // line for another reason does not pass.
        const char* reasonHolds;
    } cases[] = {
        {"geometry/ascii_bad_endloop.stl", 20, 2, "endlop"},
        {"geometry/ascii_nan.stl", 12, 1, "nan"},
        {"geometry/ascii_truncated.stl", 13, 1, "Facet 2"},
        {"geometry/ascii_normal_nan.stl", 9, 1, "normal holds 'nan'"},
        {"geometry/ascii_normal_inf.stl", 2, 0, "normal holds '-inf'"},
        {"geometry/ascii_not_a_number.stl", 12, 1, "'-1.#IND00' is not a number"},
    };
    for (const auto& c : cases) {
        kx::Geometry mesh;
        const std::string path = DataFile(c.file).string();
        auto file = kx::File_STL::Open(path, {});
        EXPECT_EQ(file->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadMalformed) << c.file;
        EXPECT_EQ(file->GetStopLine(), c.line) << c.file;
        EXPECT_GT(file->GetStopPosition(), 0) << c.file;
        EXPECT_EQ(static_cast<std::size_t>(mesh.GetNumberOfFacets()), c.facetsAdded) << c.file;
        const std::string message = file->GetStopMessage();
        // The message has to stand by itself for a user: it carries the path, the line and the
        // reason.
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("line " + std::to_string(c.line)), std::string::npos) << message;
        EXPECT_NE(message.find(c.reasonHolds), std::string::npos) << message;
    }
}

// Text files as exporters write them: short, CR line ends, capitals,
// exponents with three digits, no endsolid, empty solids.
TEST(StlText, WhatExportersWriteIsRead)
{
    const struct {
        const char* file;
        std::int32_t result;
        // The length of this list is also the expected number of facets; it is empty for the file
        // whose solids hold none.
        std::vector<std::array<double, 3>> firstCorners;  // of each facet
    } cases[] = {
        {"geometry/ascii_short.stl", kx::kGeometryReadDone, {{0, 0, 0}}},
        {"geometry/ascii_cr_no_endsolid.stl", kx::kGeometryReadDone, {{0, 0, 0.5}, {100, 0, 0.5}}},
        {"geometry/ascii_empty_solids.stl", kx::kGeometryReadNoData, {}},
    };
    for (const auto& c : cases) {
        kx::Geometry mesh;
        auto file = kx::File_STL::Open(DataFile(c.file).string(), {});
        ASSERT_EQ(file->GetTypeCode(), kx::kTypeSTLAscii) << c.file;
        EXPECT_EQ(file->Read(nullptr, &mesh, nullptr, false), c.result) << c.file << ": " << file->GetStopMessage();
        // No reason is set even when the result is kGeometryReadNoData: a file with empty solids
        // is well formed, it just has no facets.
        EXPECT_EQ(file->GetStopReason(), "") << c.file;
        const std::vector<kx::Facet> facets = kxtest::FacetsOf(mesh);
        // Ends the test on a wrong count, because the loop below uses one index for both lists.
        ASSERT_EQ(facets.size(), c.firstCorners.size()) << c.file;
        for (std::size_t i = 0; i < facets.size(); ++i) {
            EXPECT_DOUBLE_EQ(facets[i].vertex[0].x, c.firstCorners[i][0]) << c.file << " facet " << i;
            EXPECT_DOUBLE_EQ(facets[i].vertex[0].y, c.firstCorners[i][1]) << c.file << " facet " << i;
            EXPECT_DOUBLE_EQ(facets[i].vertex[0].z, c.firstCorners[i][2]) << c.file << " facet " << i;
        }
    }
    // Reads one file again to look at more than first corners: the third corner shows that all
    // lines of a facet were split at CR alone, and the name that it ends at the CR.
    kx::Geometry mesh;
    auto file = kx::File_STL::Open(DataFile("geometry/ascii_cr_no_endsolid.stl").string(), {});
    ASSERT_EQ(file->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadDone);
    const std::vector<kx::Facet> facets = kxtest::FacetsOf(mesh);
    EXPECT_DOUBLE_EQ(facets[0].vertex[2].y, 25.0);
    EXPECT_EQ(mesh.GetName(), "CR");
}

// A facet with a corner beyond the coordinate limit is dropped; one whose
// normal is no number keeps its corners, so the surface has no hole.
TEST(StlBinary, FacetsBeyondTheCoordinateLimitAreDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two faults in the normal, one component that is no number and one beyond the limit, with
    // sound corners.
    Record badNormal = Triangle(7, 0, 0);
    badNormal[0] = nan;
    badNormal[2] = 2e25f;
    Record nanVertex = Triangle(0, 0, 0);
    // Index 7 is the y of the second corner: the normal takes 0 to 2, the first corner 3 to 5, the
    // second 6 to 8.
    nanVertex[7] = nan;
    Record edge = Triangle(0, 0, 0);
    // Just inside the limit, against 1.5e25 in the second record, which is outside. The negative
    // sign shows that the magnitude is what counts.
    edge[3] = -9.9e24f;
    const std::vector<Record> records = {Triangle(0, 0, 0), {0, 0, 1, 1.5e25f, 0, 0, 0, 1, 0, 0, 0, 1},
                                         badNormal,        nanVertex,
                                         {0, 0, 1, inf, 0, 0, 0, 1, 0, 0, 0, 1}, edge};
    TempDir dir;
    kxtest::WriteFileBytes(dir / "a.stl", BinaryStl("solid but binary", records));
    kx::Geometry mesh;
    auto file = kx::File_STL::Open((dir / "a.stl").string(), {});
    ASSERT_EQ(file->GetTypeCode(), kx::kTypeSTLBinary);
    EXPECT_EQ(file->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadDone);
    const std::vector<kx::Facet> kept = kxtest::FacetsOf(mesh);
    // Of the six records, the first, the third and the last remain; they keep their order, so
    // index 1 below is the one with the bad normal.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_DOUBLE_EQ(kept[1].vertex[0].x, 7.0) << "the facet whose normal is out of range";
    // Turned, the second corner would be (7, 1, 0) and x would be 7.
    EXPECT_DOUBLE_EQ(kept[1].vertex[1].x, 8.0) << "a normal out of range turns no facet";
    EXPECT_DOUBLE_EQ(kept[2].vertex[0].x, -9.9e24f);
    // Dropped facets count as read: the size covers all six records, 384 bytes.
    EXPECT_EQ(file->GetReadFileSize(), 84 + 50 * 6);

    // Nothing kept is still a complete read.
    kxtest::WriteFileBytes(dir / "b.stl", BinaryStl("", {records[1], records[4]}));
    // Both records have a corner out of range. The result differs from that of a file with count
    // 0, which gives kGeometryReadNoData, so a caller must look at the number of facets too.
    kx::Geometry empty;
    EXPECT_EQ(kx::File_STL::Open((dir / "b.stl").string(), {})->Read(nullptr, &empty, nullptr, false),
              kx::kGeometryReadDone);
    EXPECT_EQ(empty.GetNumberOfFacets(), 0);
}

// The quarter turn about Z takes (1, 2, 3) to (-2, 1, 3), and inches make that (-50.8, 25.4,
// 76.2). A turn and a uniform scale can be swapped, so the order of the two is tested only with
// the translation in the text case.
TEST(StlBinary, InchesAndImportTransformation)
{
    TempDir dir;
    kxtest::WriteFileBytes(dir / "a.stl", BinaryStl("", {Triangle(1, 2, 3)}));
    kx::TransformationMatrix turn;
    turn.SetRotation(0, 0, 90);
    kx::Geometry mesh;
    ASSERT_EQ(kx::File_STLBinary((dir / "a.stl").string(), {}).Read(nullptr, &mesh, &turn, true),
              kx::kGeometryReadDone);
    const kx::Facet f = kxtest::FacetsOf(mesh).at(0);
    // A tolerance is needed because the cosine of 90 degrees, computed from radians, is not
    // exactly 0.
    EXPECT_NEAR(f.vertex[0].x, -2 * 25.4, 1e-9);
    EXPECT_NEAR(f.vertex[0].y, 1 * 25.4, 1e-9);
    EXPECT_NEAR(f.vertex[0].z, 3 * 25.4, 1e-9);
}

// The file must hold at least as many records as it counts. This is checked before anything is
// added or reserved, so a false count costs neither memory nor a half-filled mesh.
TEST(StlBinary, CountAndSizeMustAgree)
{
    const std::vector<Record> three = {Triangle(0, 0, 0), Triangle(2, 0, 0), Triangle(4, 0, 0)};
    std::string cut = BinaryStl("", three);
    // Leaves 204 of 234 bytes: two whole records and 20 bytes of the third. Even the two whole
    // ones are not loaded.
    cut.resize(cut.size() - 30);
    const struct {
        const char* label;
        std::string bytes;
        std::int32_t result;
    } cases[] = {
        {"count beyond the records", BinaryStl("", three, 0, 4), kx::kGeometryReadMalformed},
        {"last record cut short", cut, kx::kGeometryReadMalformed},
        {"huge count", BinaryStl("", three, 0, 0xFFFFFFFF), kx::kGeometryReadMalformed},
        {"count 0", BinaryStl("", {}), kx::kGeometryReadNoData},
        {"shorter than the header", std::string(50, 'x'), kx::kGeometryReadMalformed},
        {"text STL shorter than the header", "solid a\nendsolid a\n", kx::kGeometryReadNoData},
        {"empty", "", kx::kGeometryReadNoData},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir / "a.stl";
        kxtest::WriteFileBytes(path, c.bytes);
        kx::Geometry mesh;
        // The binary reader is used directly. Open would pass the short text with "solid" to the
        // text reader, and the binary reader's own answer to it would go untested.
        kx::File_STLBinary file(path.string(), {});
        RecordingObserver observer;
        EXPECT_EQ(file.Read(&observer, &mesh, nullptr, false), c.result) << c.label;
        EXPECT_EQ(mesh.GetNumberOfFacets(), 0) << c.label;
        // With the count 0xFFFFFFFF the records would take over 214 GB, a size that does not fit
        // in 32 bits. Reserving by the count alone would exhaust memory before the first record is
        // read.
        EXPECT_EQ(mesh.GetExpectedFacets(), -1) << c.label << ": nothing may be reserved";
        if (c.result == kx::kGeometryReadMalformed) {
            // The stop position is the end of the file, the place where the missing data should
            // have gone on.
            EXPECT_EQ(file.GetStopPosition(), static_cast<std::int64_t>(c.bytes.size())) << c.label;
            EXPECT_FALSE(file.GetStopReason().empty()) << c.label;
        }
    }
}

// Data after the counted records: the count is what the file holds, as
// other readers take it, so the file still loads; a whole record or more
// after them is told, with where it begins.
TEST(StlBinary, DataAfterTheCountedRecordsLoadsTheCountAndIsTold)
{
    const std::vector<Record> three = {Triangle(0, 0, 0), Triangle(2, 0, 0), Triangle(4, 0, 0)};
    // 134 bytes and 49 of padding, one byte short of a further record. That is the largest
    // remainder that gives no note.
    std::string padded = BinaryStl("", {three[0]});
    padded.append(49, '\0');
    const struct {
        const char* label;
        std::string bytes;
        std::int64_t facets;
        // With count 1 and three records, 234 - 134 = 100 bytes are left over, room for two
        // facets; with count 2 it is 50 bytes, room for one.
        const char* note;  // in the stop reason; empty: none
    } cases[] = {
        {"count 1, three records", BinaryStl("", three, 0, 1), 1, "counts 1 facets, but 100 more bytes"},
        {"count 2, three records, header beginning with solid", BinaryStl("solid x", three, 0, 2), 2,
         "room for 1 more facets"},
        {"less than a record of padding", padded, 1, ""},
        {"count and records agree", BinaryStl("", three), 3, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir / "a.stl";
        kxtest::WriteFileBytes(path, c.bytes);
        auto file = kx::File_STL::Open(path.string(), {});
        ASSERT_EQ(file->GetTypeCode(), kx::kTypeSTLBinary) << c.label;
        kx::Geometry mesh;
        EXPECT_EQ(file->Read(nullptr, &mesh, nullptr, false), kx::kGeometryReadDone) << c.label;
        EXPECT_EQ(mesh.GetNumberOfFacets(), c.facets) << c.label;
        // For these cases the reason must be empty, and the position is not looked at.
        if (*c.note == '\0') {
            EXPECT_EQ(file->GetStopReason(), "") << c.label;
            continue;
        }
        EXPECT_NE(file->GetStopReason().find(c.note), std::string::npos) << c.label << ": " << file->GetStopReason();
        // The note comes with a complete result, so the stop position here marks no failure but
        // the first byte after the counted records: 134 for one facet, 184 for two.
        EXPECT_EQ(file->GetStopPosition(), 84 + 50 * c.facets) << c.label;
        EXPECT_NE(file->GetStopMessage().find(path.string()), std::string::npos) << file->GetStopMessage();
    }
}

// A thousand records make enough steps for progress between 0 and 100 to be seen and for a cancel
// to come in the middle.
TEST(StlBinary, ProgressAndCancel)
{
    std::vector<Record> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(Triangle(static_cast<float>(3 * i), 0, 0));
    TempDir dir;
    kxtest::WriteFileBytes(dir / "a.stl", BinaryStl("", records));

    RecordingObserver observer;
    kx::Geometry mesh;
    ASSERT_EQ(kx::File_STLBinary((dir / "a.stl").string(), {}).Read(&observer, &mesh, nullptr, false),
              kx::kGeometryReadDone);
    EXPECT_EQ(mesh.GetNumberOfFacets(), 1000);
    ASSERT_GE(observer.progress.size(), 2u);
    // Equal values in a row are allowed; a step back is not.
    EXPECT_TRUE(std::is_sorted(observer.progress.begin(), observer.progress.end()));
    EXPECT_EQ(observer.progress.front(), 0);
    EXPECT_EQ(observer.progress.back(), 100);

    // The same file with an observer that cancels. What was added before the cancel stays in the
    // mesh, so the caller has to discard it if a partial mesh is of no use.
    RecordingObserver cancelling(40);
    kx::Geometry partial;
    EXPECT_EQ(kx::File_STLBinary((dir / "a.stl").string(), {}).Read(&cancelling, &partial, nullptr, false),
              kx::kGeometryReadCancelled);
    EXPECT_GT(partial.GetNumberOfFacets(), 0);
    EXPECT_LT(partial.GetNumberOfFacets(), 1000);
}

// Writes the mesh in both forms, lets Open find the form by itself and compares the corners in
// order, so a facet turned on the way would be noticed as well as a lost one.
TEST(StlRoundTrip, WrittenMeshReadsBackEqual)
{
    kx::Geometry mesh;
    kxtest::FillWriterMesh(mesh, "Round trip");
    mesh.AddFacetByCoordinates(0.123456789, 1e-3, -7.5, 3, 4, 5, -2, 8, 1, 0, 0, 0, true);
    // Collinear corners: the mesh holds a normal that is not a number, which
    // the file gets as (0, 0, 0), so the triangle is neither dropped on
    // reading nor written as "nan".
    mesh.AddFacetByCoordinates(0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, true);
    TempDir dir;
    // Both forms use the same path, so the binary pass also shows that the longer or shorter text
    // file before it is fully replaced.
    for (const bool binary : {false, true}) {
        const std::string path = (dir / "out.stl").string();
        std::unique_ptr<kx::File_Geometry> writer;
        if (binary)
            writer = std::make_unique<kx::File_STLBinary>(path, nullptr);
        else
            writer = std::make_unique<kx::File_STLAscii>(path, nullptr);
        ASSERT_EQ(writer->Write(nullptr, &mesh, false, false), kx::kGeometryWriteDone);
        if (!binary) {
            EXPECT_EQ(kxtest::ReadFileBytes(path).find("nan"), std::string::npos);
        }
        // The writer still exists at this point. Write must therefore have put the complete file
        // on disk by the time it returns, not when the writer is destroyed.
        auto reader = kx::File_STL::Open(path, {});
        EXPECT_EQ(reader->GetTypeCode(), binary ? kx::kTypeSTLBinary : kx::kTypeSTLAscii);
        kx::Geometry back;
        ASSERT_EQ(reader->Read(nullptr, &back, nullptr, false), kx::kGeometryReadDone);
        if (!binary) {
            EXPECT_EQ(back.GetName(), "Round");  // a name is one word
        }
        const auto a = kxtest::FacetsOf(mesh);
        const auto b = kxtest::FacetsOf(back);
        // The collinear triangle is counted here too: a reader or writer that dropped it would
        // make the lists differ in length.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                // The tolerance grows with the value, since floats keep a number of digits and not
                // of decimals: near 0 it is 1e-5, for 8 it is 9e-5. The 1 keeps it from vanishing
                // at 0.
                EXPECT_NEAR(a[i].vertex[k].x, b[i].vertex[k].x, 1e-5 * (1 + std::abs(a[i].vertex[k].x)));
                EXPECT_NEAR(a[i].vertex[k].y, b[i].vertex[k].y, 1e-5 * (1 + std::abs(a[i].vertex[k].y)));
                EXPECT_NEAR(a[i].vertex[k].z, b[i].vertex[k].z, 1e-5 * (1 + std::abs(a[i].vertex[k].z)));
            }
    }
}

TEST(StlBinary, HeaderKeepsFortyCharactersOfTheName)
{
    kx::Geometry mesh;
    // A name of 45 characters. With 41 characters before it, its 40th, the "b", would fall on
    // offset 80, where the count begins.
    kxtest::FillWriterMesh(mesh, std::string(39, 'a') + "bcdefg");
    TempDir dir;
    const auto path = dir / "named.stl";
    ASSERT_EQ(kx::File_STLBinary(path.string(), {}).Write(nullptr, &mesh, false, false), kx::kGeometryWriteDone);
    const std::string bytes = kxtest::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 84u + 2 * 50);
    // 41 characters before the name; the 80th byte is its 39th character.
    EXPECT_EQ(bytes.substr(41, 39), std::string(39, 'a'));
    // The low byte of the count, for the two facets of the mesh. A name that ran over the header
    // would leave the code of "b", 98, here.
    EXPECT_EQ(bytes[80], 2);
}

} // namespace
