// A project file reads back as the project that wrote it, or is refused by
// name: every kind of operation on every kind of part comes back unchanged,
// a file cut short is never taken for a whole one, and a value the program
// would not take when typed is not taken from a file either.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ProjectFileFixture.h"
#include "common/ProgressObserver.h"
#include "files/CIniFile.h"
#include "geometry/FreeformSegment.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "support/TestOutlines.h"
#include "support/TestPictures.h"

namespace {

namespace fs = std::filesystem;
using kx::File_KxProject;
using kx::Operation2D;
using kx::OperationBitmap;

class ProjectFileIntegrity : public kxtest::ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        kx::SetThePictureDecoder(&decoder);
        kxtest::WriteFileBytes(dir / "outlines.dxf",
                               kxtest::LwPolylineDxf({{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true}}));
        const auto bmp = kxtest::MakeGreyBmp(4, 2, {0, 64, 128, 255, 255, 128, 64, 0}, 3937);
        kxtest::WriteFileBytes(dir / "relief.bmp", std::string(bmp.begin(), bmp.end()));
    }
    void TearDown() override
    {
        kx::SetThePictureDecoder(nullptr);
        ProjectFileTest::TearDown();
    }

    // A 3D operation on a custom segment, a 2D operation and two bitmap
    // operations (one with the segment of its picture, one with a custom
    // segment), each off its defaults; with files, the 2D and bitmap
    // operations have their drawing and picture.
    void AddOperations(kx::Part& part, bool files)
    {
        auto& finish = static_cast<kx::Operation&>(*part.GetOperation(0));
        finish.SetName("Finish");
        finish.SetSegmentValues(1, -20.0, -15.0, -5.0, 30.0, 25.0, 12.0, 10.0, 200.0);
        finish.SetStrategy(kx::Strategy_Crosswise);
        finish.SetFreeMovementHeight(7.5);
        finish.SetPlungeRate(40);
        Operation2D& outline = *part.AddOperation2D(Tool("Flat 10"));
        outline.SetName("Engrave");
        if (files)
            EXPECT_EQ(outline.LoadGeometryFile(dir.path().string() + "/outlines.dxf", false, false),
                      kx::Outlines2DLoaded);
        outline.SetZLevelPenDown(-1.5);
        outline.SetTranslate(3.0, -4.0);
        for (const int method : {3, 1}) {
            OperationBitmap& relief = *part.AddOperationBitmap(Tool(kxtest::kBallCutter));
            relief.SetName(method == 3 ? "Picture" : "Boxed");
            if (files)
                EXPECT_EQ(relief.LoadBitmap(dir.path().string() + "/relief.bmp"), kx::BitmapLoaded);
            relief.SetTranslation(5.0, 6.0);
            relief.SetSegmentValues(method, -2.0, -3.0, 0.5, 12.0, 9.0, 2.0, 0.0, 90.0);
            // Levels set after the segment give it their heights.
            relief.SetZLevels(4.0, 1.0);
        }
    }

    // Part "Flat" on the 3-axis machine, "Round" on the rotation axis and
    // "Tilted" with the 5th axis, each with every kind of operation.
    std::unique_ptr<kx::KxProject> EveryKindProject(bool files = true)
    {
        auto project = NewProject();
        project->GetPart(0)->SetName("Flat");
        project->AddPart(Machine("Mill 45"), Tool(kxtest::kBallCutter));
        project->AddPart(Machine("Mill 45"), Tool(kxtest::kBallCutter));
        project->GetPart(1)->SetName("Round");
        project->GetPart(1)->SetOperationsType(kx::OperationsType_RotationAxis);
        project->GetPart(2)->SetName("Tilted");
        project->GetPart(2)->SetOperationsType(kx::OperationsType_5thAxis);
        for (int p = 0; p < project->GetPartCount(); ++p)
            AddOperations(*project->GetPart(p), files);
        return project;
    }

    // The project read from text, written again; empty when the read
    // failed, with the failure's text in failure.
    std::string ReadBack(const std::string& text, int& result, std::string& failure)
    {
        auto project = NewProject();
        File_KxProject file("", project.get());
        result = file.ReadFromString(text);
        failure = file.GetReadFailure();
        return (result & kx::kProjectErrorMask) != 0 ? std::string() : WriteText(*project);
    }

    // The text with the value of key in section replaced.
    static std::string WithValue(std::string text, const std::string& section, const std::string& key,
                                 const std::string& value)
    {
        const std::size_t start = text.find("[" + section + "]\r\n");
        EXPECT_NE(start, std::string::npos) << section;
        const std::size_t at = text.find("\r\n" + key + " = ", start);
        EXPECT_NE(at, std::string::npos) << key;
        const std::size_t from = at + 2 + key.size() + 3;
        text.replace(from, text.find("\r\n", from) - from, value);
        return text;
    }

    kxtest::TempDir dir;
    kxtest::BmpTestDecoder decoder;
};

TEST_F(ProjectFileIntegrity, EveryOperationOnEveryKindOfPartReadsBackAsItself)
{
    // Opened from its file, with the drawings and pictures loaded again.
    auto project = EveryKindProject();
    const std::string written = WriteText(*project);
    const std::string path = dir.path().string() + "/job.kxj";
    File_KxProject file(path, project.get());
    ASSERT_TRUE(file.Write("", false, true));
    auto reread = NewProject();
    kx::Observer_NoProgress progress;
    File_KxProject reader(path, reread.get());
    int geometry = 0, contour = 0, bitmap = 0;
    ASSERT_EQ(reader.Read(path, "", false, &geometry, &contour, &bitmap, &progress, true) & kx::kProjectErrorMask, 0)
        << reader.GetReadFailure();
    EXPECT_TRUE(WriteText(*reread) == written) << "the project opened from its file differs";

    // Read from text, without files: a picture's own segment on a rotation
    // axis keeps its Y range, and every segment its heights.
    auto bare = EveryKindProject(false);
    const std::string text = WriteText(*bare);
    int result = 0;
    std::string failure;
    const std::string again = ReadBack(text, result, failure);
    ASSERT_EQ(result & kx::kProjectErrorMask, 0) << failure;
    EXPECT_TRUE(again == text) << "the project read back from text differs";
    auto back = NewProject();
    ASSERT_EQ(ReadText(*back, text) & kx::kProjectErrorMask, 0);
    for (int p = 0; p < 3; ++p) {
        for (int o : {2, 3}) {
            SCOPED_TRACE(bare->GetPart(p)->GetName() + " " + bare->GetPart(p)->GetOperation(o)->GetName());
            const kx::SegmentBox before = Op(*bare, p, o)->GetSegment();
            const kx::SegmentBox after = Op(*back, p, o)->GetSegment();
            EXPECT_EQ(after.minY, before.minY);
            EXPECT_EQ(after.maxY, before.maxY);
            EXPECT_EQ(after.minZ, 1.0);
            EXPECT_EQ(after.maxZ, 4.0);
        }
    }
}

// The first line where two texts differ, both ways, for a failure message.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const auto line = [at](const std::string& text) {
        const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, text.find('\n', at) - from);
    };
    return line(a) + "\n  became\n" + line(b);
}

// Every segment method of every kind of operation, on every kind of part
// that has moved: the project read back is the one written, and saving it
// again writes the same bytes.
TEST_F(ProjectFileIntegrity, EverySegmentMethodOnEveryKindOfPartReadsBackAsItself)
{
    const struct {
        const char* name;
        const char* machine;
        int type;
    } parts[] = {
        {"Flat", "Mill 3", kx::OperationsType_ThreeAxes},
        {"Round", "Mill 45", kx::OperationsType_RotationAxis},
        {"Both", "Mill 45", kx::OperationsType_RotationAnd5thAxis},
        {"Tilted", "Mill 45", kx::OperationsType_5thAxis},
    };
    const struct {
        const char* what;
        int kind;
        int method; // of the segment; -1 for an operation without one
        bool outline;
    } operations[] = {
        {"3D on the part", kx::OperationKind_3D, 0, false},
        {"3D custom", kx::OperationKind_3D, 1, false},
        {"3D freeform without outline", kx::OperationKind_3D, 2, false},
        {"3D freeform", kx::OperationKind_3D, 2, true},
        {"picture on the part", kx::OperationKind_Bitmap, 0, false},
        {"picture custom", kx::OperationKind_Bitmap, 1, false},
        {"picture freeform without outline", kx::OperationKind_Bitmap, 2, false},
        {"picture freeform", kx::OperationKind_Bitmap, 2, true},
        {"picture on its picture", kx::OperationKind_Bitmap, 3, false},
        {"2D", kx::OperationKind_2D, -1, false},
    };
    kx::FreeformSegment outline;
    kx::Polygon2D* polygon = outline.AddPolygon();
    for (const auto& [x, y] : {std::pair{-5.0, 3.0}, {40.0, 3.0}, {40.0, 30.0}, {-5.0, 30.0}})
        outline.AddPolygonPoint(polygon, x, y, false);
    outline.SetFreeform(true);
    outline.UpdateBoundsFromPolygons(true);
    outline.maxZ = 20.0;
    outline.UpdatePolygonNesting();
    outline.TriangulatePolygons();

    for (const auto& p : parts) {
        for (const auto& o : operations) {
            SCOPED_TRACE(std::string(p.name) + ", " + o.what);
            auto project = NewProject();
            kx::Part& part = *project->GetPart(0);
            part.SetName(p.name);
            part.SetMachine(Machine(p.machine));
            part.SetOperationsType(p.type);
            part.SetTranslation(4, 4, 4, 1.0, 2.0, -3.0, 0.0);
            kx::Operation_Base* operation = part.GetOperation(0);
            if (o.kind == kx::OperationKind_Bitmap)
                operation = part.AddOperationBitmap(Tool(kxtest::kBallCutter));
            else if (o.kind == kx::OperationKind_2D)
                operation = part.AddOperation2D(Tool("Flat 10"));
            if (o.method >= 0) {
                auto& shaped = static_cast<kx::Operation&>(*operation);
                if (o.outline)
                    shaped.SetSegment(2, &outline, false);
                else
                    shaped.SetSegmentValues(o.method, -20.0, -15.0, -5.0, 30.0, 25.0, 20.0, 10.0, 200.0);
            }
            if (auto* picture = dynamic_cast<OperationBitmap*>(operation))
                picture->SetZLevels(4.0, 1.0);

            const std::string first = WriteText(*project);
            int result = 0;
            std::string failure;
            const std::string second = ReadBack(first, result, failure);
            ASSERT_EQ(result & kx::kProjectErrorMask, 0) << failure;
            EXPECT_TRUE(second == first) << FirstDifference(first, second);
            const std::string third = ReadBack(second, result, failure);
            EXPECT_TRUE(third == second) << "the second save differs from the first: "
                                         << FirstDifference(second, third);

            if (o.method < 0)
                continue;
            auto back = NewProject();
            ASSERT_EQ(ReadText(*back, first) & kx::kProjectErrorMask, 0);
            const int index = part.GetNumberOfOperations() - 1;
            const kx::SegmentBox before = Op(*project, 0, index)->GetSegment();
            const kx::SegmentBox after = Op(*back, 0, index)->GetSegment();
            EXPECT_EQ(Op(*back, 0, index)->GetSegmentMethod(), o.method);
            const double kx::SegmentBox::*fields[] = {&kx::SegmentBox::minX,     &kx::SegmentBox::minY,
                                                     &kx::SegmentBox::minZ,     &kx::SegmentBox::maxX,
                                                     &kx::SegmentBox::maxY,     &kx::SegmentBox::maxZ,
                                                     &kx::SegmentBox::minAngle, &kx::SegmentBox::maxAngle};
            for (std::size_t f = 0; f < std::size(fields); ++f)
                EXPECT_NEAR(after.*fields[f], before.*fields[f], 1e-6) << "segment field " << f;
        }
    }
}

TEST_F(ProjectFileIntegrity, AFileCutShortOpensAsTheSameProjectOrIsReported)
{
    auto project = EveryKindProject();
    project->GetNCProgramList().Add(dir.path().string() + "/flat.nc", nullptr, nullptr, 0, false);
    const std::string whole = WriteText(*project);
    int result = 0;
    std::string failure;
    const std::string expected = ReadBack(whole, result, failure);
    ASSERT_EQ(result & kx::kProjectErrorMask, 0) << failure;
    int reported = 0;
    for (std::size_t cut = 50; cut < whole.size(); cut += 50) {
        const std::string read = ReadBack(whole.substr(0, cut), result, failure);
        if ((result & kx::kProjectErrorMask) != 0) {
            ++reported;
            EXPECT_FALSE(failure.empty() && result == kx::kProjectValueRefused) << "cut at " << cut;
            continue;
        }
        EXPECT_TRUE(read == expected) << "the text cut at byte " << cut << " of " << whole.size()
                                      << " opened as another project; it ends:\n"
                                      << whole.substr(cut - 50, 50);
    }
    EXPECT_GT(reported, 0);
    // The messages say which part or operation is incomplete.
    ReadBack(whole.substr(0, whole.find("[Part1 Operation2]")), result, failure);
    EXPECT_NE(failure.find("operation 3 of part 2 ('Round')"), std::string::npos) << failure;
    ReadBack(whole.substr(0, whole.find("[Part2]")), result, failure);
    EXPECT_NE(failure.find("part 3 is missing"), std::string::npos) << failure;
    ReadBack(whole.substr(0, whole.find("[Part2 View1]")), result, failure);
    EXPECT_NE(failure.find("view 2 of part 3 ('Tilted') is missing"), std::string::npos) << failure;
    ReadBack(whole.substr(0, whole.find("Zooming", whole.find("[Part2 View3]"))), result, failure);
    EXPECT_NE(failure.find("view 4 of part 3 ('Tilted') is missing"), std::string::npos) << failure;
    ReadBack(whole.substr(0, whole.find("ShowSubsegmentTranslucent", whole.find("[Part2 View3 Operation3]"))), result,
             failure);
    EXPECT_NE(failure.find("[Part2 View3 Operation3] ends before its key 'ShowSubsegmentTranslucent'"),
              std::string::npos)
        << failure;
    ReadBack(whole.substr(0, whole.size() - 3), result, failure);
    EXPECT_NE(failure.find("its last line, in section [NCFiles], is cut off"), std::string::npos) << failure;
}

// A script may remove every operation of a part: the file keeps the part
// without operations, and it reads back so, not with an operation it never
// had.
TEST_F(ProjectFileIntegrity, APartWithoutOperationsReadsBackWithout)
{
    auto project = EveryKindProject(false);
    kx::Part& part = *project->GetPart(1);
    while (part.GetNumberOfOperations() > 0)
        part.DeleteOperation(0, true);
    const std::string written = WriteText(*project);
    ASSERT_NE(written.find("NumberOfOperations = 0"), std::string::npos);
    int result = 0;
    std::string failure;
    EXPECT_TRUE(ReadBack(written, result, failure) == written) << failure;
    auto back = NewProject();
    ASSERT_EQ(ReadText(*back, written) & kx::kProjectErrorMask, 0);
    EXPECT_EQ(back->GetPart(1)->GetNumberOfOperations(), 0);
}

TEST_F(ProjectFileIntegrity, OlderAndHandMadeFilesWithoutNewerKeysStillRead)
{
    // Files of an older version that lack the keys newer ones write, and
    // files without views, keep reading.
    const std::string older = kxtest::ReadFileBytes(kxtest::DataFile("project/older_v40.kxj"));
    auto project = NewProject();
    EXPECT_EQ(ReadText(*project, older) & kx::kProjectErrorMask, 0);
    // The third operation's smoothing became a contour operation of its own.
    EXPECT_EQ(project->GetPart(0)->GetNumberOfOperations(), 4);
    EXPECT_EQ(ReadText(*NewProject(), kxtest::OnePartProject("", "", "Strategy = 4")) &
                  kx::kProjectErrorMask,
              0);
}

TEST_F(ProjectFileIntegrity, AValueOutsideWhatTheWriterWritesIsRefusedByName)
{
    const std::string written = WriteText(*EveryKindProject());
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Korvantix Project", "NumberOfParts", "0"},
        {"Korvantix Project", "NumberOfParts", "40000"},
        {"Part0", "NumberOfOperations", "-3"},
        {"Part1", "OperationsType", "7"},
        {"Part0", "RotationZ", "1e300"},
        {"Part0", "ScaleX", "0.000000"},
        {"Part0", "SegmentMethod", "5"},
        {"Part0", "AmbientlevelMethod", "3"},
        {"Part0", "TranslationMethodX", "9"},
        {"Part0 Operation0", "Strategy", "99"},
        {"Part0 Operation0", "Strategy", "-1"},
        {"Part0 Operation0", "Strategy", "16"},
        {"Part0 Operation0", "SegmentMethod", "9"},
        {"Part0 Operation0", "OperationType", "77"},
        {"Part0 Operation0", "PlungeRate", "0"},
        {"Part0 Operation0", "Direction", "4"},
        {"Part0 Operation0", "FreeMovementHeight", "-300.000000"},
        {"Part0 Operation0", "SegmentMaximumX", "1e300"},
        {"Part0 Operation0", "SegmentMethod", "4"},
        {"Part0 Operation0", "RoughingLayer", "-1.000000"},
        {"Part0 Operation1", "PlungeRate", "101"},
        {"Part0 Operation1", "zLevelPenUp", "-2.000000"},
        {"Part2 Operation1", "OperationType", "3"},
        // The start rate is a percentage of the feed rate.
        {"Part0 Operation0", "StartRate", "100000"},
        {"Part0 Operation0", "StartRate", "0"},
        {"Part0 Operation0", "StartRate", "-50"},
        {"Part1 Operation2", "StartRate", "101"},
        // A number is its whole text, in the "C" locale: not its leading
        // digits, nothing for an empty text, no decimal comma.
        {"Part0 Operation0", "Strategy", "x4"},
        {"Part0 Operation0", "Strategy", ""},
        {"Part0 Operation0", "Strategy", "4x"},
        {"Part0 Operation0", "Strategy", "99999999999"},
        {"Part0 Operation0", "Spindlespeed", "18000.5"},
        {"Part0 Operation0", "Visible", "yes"},
        {"Part0 Operation0", "Feedrate", "1234,5"},
        {"Part0 Operation0", "Feedrate", ""},
        {"Part0", "RotationZ", "22,5"},
        {"Part0", "ScaleX", "2x"},
        {"Part0", "ScaleX", "1e"},
        {"Part1", "OperationsType", "one"},
        {"Part1 Operation2", "zLevelWhite", "4.0.0"},
        {"Part0 View0", "Zooming", "-"},
        {"Korvantix Project", "NumberOfParts", "3 parts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key + " = " + c.value);
        int result = 0;
        std::string failure;
        ReadBack(WithValue(written, c.section, c.key, c.value), result, failure);
        EXPECT_EQ(result & kx::kProjectErrorMask, kx::kProjectValueRefused);
        EXPECT_NE(failure.find("'" + std::string(c.key) + "' in section [" + c.section + "]"), std::string::npos)
            << failure;
        EXPECT_NE(failure.find("'" + std::string(c.value) + "'"), std::string::npos) << failure;
    }
}

// A section written twice would have its keys merged into the first's,
// the later ones winning: a second [Part0] with ScaleX = 2 doubles the part.
TEST_F(ProjectFileIntegrity, ASectionWrittenTwiceIsRefusedByName)
{
    const std::string written = WriteText(*EveryKindProject(false));
    const struct {
        const char* added;
        const char* named;
    } cases[] = {
        {"[Part0]\r\nScaleX = 2\r\n", "[Part0]"},
        {"[part0 operation1]\r\nzLevelPenDown = -9\r\n", "[part0 operation1]"},
        {"[Korvantix Project]\r\n", "[Korvantix Project]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        int result = 0;
        std::string failure;
        EXPECT_EQ(ReadBack(written + c.added, result, failure), "");
        EXPECT_EQ(result & kx::kProjectErrorMask, kx::kProjectValueRefused);
        EXPECT_NE(failure.find(std::string("the section ") + c.named), std::string::npos) << failure;
    }
}

TEST_F(ProjectFileIntegrity, OnlyARegularFileIsRead)
{
    const fs::path fifo = dir / "job.kxj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto project = NewProject();
    File_KxProject file(fifo.string(), project.get());
    // A reader that opened it would wait for a writer for ever.
    EXPECT_EQ(file.CheckHeader(), 2);
    EXPECT_NE(file.Read(fifo.string(), "", false, nullptr, nullptr, nullptr, nullptr, true) & kx::kProjectErrorMask,
              0);
}

// A file of a project's name far larger than any project (a link to a disk
// image, a log grown by a script) is refused with its name and the reason,
// before its content fills the memory. The file stays sparse: the test
// writes a few bytes.
TEST_F(ProjectFileIntegrity, AFileLargerThanAnyProjectIsRefusedByName)
{
    const fs::path path = dir / "huge.kxj";
    const std::string start = "[Korvantix Project]\r\nVersion = 5.0\r\nNumberOfParts = 1\r\n";
    const std::uintmax_t sizes[] = {kx::CIniFile::kMaxFileBytes + 1, 4 * kx::CIniFile::kMaxFileBytes};
    for (const std::uintmax_t size : sizes) {
        SCOPED_TRACE(size);
        kxtest::WriteFileBytes(path, start);
        fs::resize_file(path, size);
        auto project = NewProject();
        File_KxProject file(path.string(), project.get());
        const int result = file.Read(path.string(), "", false, nullptr, nullptr, nullptr, nullptr, true);
        const std::string& failure = file.GetReadFailure();
        EXPECT_EQ(result & kx::kProjectErrorMask, kx::kProjectValueRefused);
        EXPECT_NE(failure.find(path.string()), std::string::npos) << failure;
        EXPECT_NE(failure.find("larger than the program reads"), std::string::npos) << failure;
    }
}

} // namespace
