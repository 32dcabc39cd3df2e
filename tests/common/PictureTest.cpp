/*
 * Checks how the declared resolution is read from BMP, JFIF and Exif headers, how colours turn
 * into grey, and how a picture loads through a decoder or fails to. Jfif and Exif assemble their
 * headers byte by byte with Put, while BMP files come from the test support code. The resolution
 * tests mostly parse bytes straight from memory; the loading tests first write them to a temporary
 * directory, because LoadFromFile takes a path. Expected resolutions are whole pixels per inch,
 * with 0 for an axis that declares none.
 */
#include "common/Picture.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestPictures.h"

namespace kx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low count bytes of v at the given offset, growing the buffer with zeros if it ends
// too early. That lets Exif place a rational behind a directory that is not finished yet. For 300
// in two bytes, big-endian gives 01 2C and little-endian 2C 01.
void Put(Bytes& b, std::size_t at, std::uint32_t v, int count, bool bigEndian)
{
    if (b.size() < at + count)
        b.resize(at + count, 0);
    for (int i = 0; i < count; ++i)
        b[at + (bigEndian ? count - 1 - i : i)] = (v >> (8 * i)) & 0xFF;
}

// A JPEG beginning with a JFIF segment of the given unit and densities.
Bytes Jfif(int unit, int x, int y)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1};
    // The literal above holds 13 bytes, so the unit goes directly behind it, followed by the two
    // densities. They are big-endian, as JPEG segments store their numbers.
    Put(b, 13, unit, 1, true);
    Put(b, 14, x, 2, true);
    Put(b, 16, y, 2, true);
    b.resize(40, 0);
    return b;
}

// Type 5 is a rational and uses both numbers. Any other type is written as a short from the
// numerator alone, so the denominator is ignored.
struct ExifEntry {
    int tag;
    int type;
    std::uint32_t numerator; // the value itself for a short
    std::uint32_t denominator;
};

// A JPEG beginning with an Exif segment whose first directory holds the
// entries; rationals follow the directory.
Bytes Exif(bool bigEndian, const std::vector<ExifEntry>& entries)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 'E', 'x', 'i', 'f', 0, 0};
    // The offsets stored inside the Exif data count from this byte, not from the start of the
    // file; writing to the buffer therefore adds h, while stored values leave it out.
    const std::size_t h = 12;
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    Put(b, h + 2, 42, 2, bigEndian);
    Put(b, h + 4, 8, 4, bigEndian);
    Put(b, h + 8, static_cast<std::uint32_t>(entries.size()), 2, bigEndian);
    // Offset of the first rational: 8 bytes of header, 2 for the entry count, 12 for each entry
    // and 4 for the link to a next directory. With three entries that is 50, which is byte 62 of
    // the buffer.
    std::size_t rationals = 8 + 2 + entries.size() * 12 + 4;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t e = h + 10 + i * 12;
        Put(b, e, entries[i].tag, 2, bigEndian);
        Put(b, e + 2, entries[i].type, 2, bigEndian);
        Put(b, e + 4, 1, 4, bigEndian);
        // A rational takes 8 bytes and does not fit the entry's 4-byte value field, so the field
        // holds its offset, and the next rational goes 8 bytes further on.
        if (entries[i].type == 5) {
            Put(b, e + 8, static_cast<std::uint32_t>(rationals), 4, bigEndian);
            Put(b, h + rationals, entries[i].numerator, 4, bigEndian);
            Put(b, h + rationals + 4, entries[i].denominator, 4, bigEndian);
            rationals += 8;
        } else {
            // A short sits in the first two bytes of the value field in both byte orders; the
            // other two stay zero.
            Put(b, e + 8, entries[i].numerator, 2, bigEndian);
        }
    }
    // A link of 0 ends the chain of directories. If no rational follows, this write also extends
    // the buffer to the directory's full length.
    Put(b, h + 10 + entries.size() * 12, 0, 4, bigEndian);
    return b;
}

// The densities go in as pixels per metre, the unit of the BMP header.
Bytes Bmp(std::int32_t x, std::int32_t y)
{
    return kxtest::MakeBmp(1, 1, {0, 0, 0}, x, y);
}

struct ResolutionCase {
    const char* name;
    Bytes bytes;
    int x;
    int y;
};

TEST(PictureResolution, DeclaredResolutionOfEachHeaderKind)
{
    // BMP densities are rounded: 11811 per metre is 299.9994 per inch and gives 300. Densities per
    // centimetre are cut off: 118 is 299.72 per inch and gives 299, and 40 is 101.6 and gives 101.
    // The Exif entries appear in different orders because the unit may come before or after the
    // densities it applies to.
    const ResolutionCase cases[] = {
        {"bmp 2835 ppm", Bmp(2835, 2835), 72, 72},
        {"bmp x and y differ", Bmp(11811, 3937), 300, 100},
        {"bmp negative density", Bmp(-2835, 0), 0, 0},
        {"jfif inch", Jfif(1, 300, 150), 300, 150},
        {"jfif cm truncates", Jfif(2, 118, 118), 299, 299},
        {"jfif no unit", Jfif(0, 72, 72), 0, 0},
        {"jfif unknown unit", Jfif(3, 72, 72), 0, 0},
        {"exif little inch", Exif(false, {{282, 5, 72, 1}, {283, 5, 144, 2}, {296, 3, 2, 0}}), 72, 72},
        {"exif big inch", Exif(true, {{296, 3, 2, 0}, {282, 5, 600, 2}, {283, 5, 300, 1}}), 300, 300},
        {"exif big cm", Exif(true, {{282, 5, 118, 1}, {283, 5, 40, 1}, {296, 3, 3, 0}}), 299, 101},
        {"exif little cm", Exif(false, {{282, 5, 118, 1}, {283, 5, 40, 1}, {296, 3, 3, 0}}), 299, 101},
        {"exif without unit", Exif(false, {{282, 5, 72, 1}, {283, 5, 72, 1}}), 0, 0},
        {"exif unit 1", Exif(false, {{282, 5, 72, 1}, {283, 5, 72, 1}, {296, 3, 1, 0}}), 0, 0},
        {"exif only x", Exif(true, {{282, 5, 72, 1}, {296, 3, 2, 0}}), 72, 0},
        {"exif denominator 0", Exif(false, {{282, 5, 72, 0}, {283, 5, 72, 0}, {296, 3, 2, 0}}), 0, 0},
        {"exif bad byte order", [] { Bytes b = Exif(false, {{296, 3, 2, 0}}); b[12] = 'X'; return b; }(), 0, 0},
        {"exif bad magic", [] { Bytes b = Exif(false, {{296, 3, 2, 0}}); b[14] = 43; return b; }(), 0, 0},
        {"jpeg other first segment", [] { Bytes b = Jfif(1, 300, 300); b[3] = 0xDB; return b; }(), 0, 0},
        {"png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        const PictureResolution r = ParsePictureResolution(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.x, c.x) << c.name;
        EXPECT_EQ(r.y, c.y) << c.name;
    }
}

// Every header cut at every length is read without a look past its end
// (the copy on the heap lets the address sanitizer see such reads) and
// declares nothing until the fields it needs are all there.
TEST(PictureResolution, HeadersCutShortGiveNoResolution)
{
    const Bytes exif = Exif(true, {{282, 5, 300, 1}, {283, 5, 300, 1}, {296, 3, 2, 0}});
    const std::pair<const char*, Bytes> headers[] = {
        {"bmp", Bmp(2835, 2835)}, {"jfif", Jfif(1, 300, 300)}, {"exif", exif}};
    for (const auto& [name, full] : headers) {
        const PictureResolution whole = ParsePictureResolution(full.data(), full.size());
        ASSERT_GT(whole.x, 0) << name;
        // The full length doubles as "not found yet"; the loop replaces it with the shortest cut
        // that gives the whole resolution.
        std::size_t firstFull = full.size();
        for (std::size_t n = 0; n <= full.size(); ++n) {
            const Bytes cut(full.begin(), full.begin() + n);
            // The cut of length 0 is passed as a null pointer, so that input is covered too.
            const auto* data = cut.empty() ? nullptr : cut.data();
            const PictureResolution r = ParsePictureResolution(data, n);
            if (r.x == whole.x && r.y == whole.y && firstFull == full.size())
                firstFull = n;
            // Neither axis may come out early. In the Exif header the rational for x is complete 8
            // bytes before the end, yet x must stay 0 until the one for y is there as well, unlike
            // a directory that has no entry for y at all.
            if (n < firstFull) {
                EXPECT_EQ(r.x, 0) << name << " cut at " << n;
                EXPECT_EQ(r.y, 0) << name << " cut at " << n;
            }
        }
        // A resolution comes only once its last field is in.
        EXPECT_EQ(firstFull, name == std::string("bmp") ? 46u : (name == std::string("jfif") ? 25u : full.size()))
            << name;
    }
    // A directory offset far beyond the bytes.
    Bytes far = exif;
    // This is the top byte of the big-endian offset to the first directory, which turns from 8
    // into 0x7F000008.
    far[16] = 0x7F;
    EXPECT_EQ(ParsePictureResolution(far.data(), far.size()).x, 0);
    // A rational's offset beyond the bytes.
    Bytes badRational = exif;
    // Byte 30 is the top byte of the first entry's value field, so the offset of the x rational
    // goes from 50 to 0xFF000032, a number that would be negative as a signed 32-bit value.
    badRational[12 + 10 + 8] = 0xFF;
    EXPECT_EQ(ParsePictureResolution(badRational.data(), badRational.size()).x, 0);
}

TEST(PictureResolution, FilesWrittenByImageMagick)
{
    // The two kinds of conversion show here as well: 118 per centimetre is cut off to 299, while
    // 4000 per metre is 101.6 per inch and is rounded up to 102.
    const std::pair<const char*, PictureResolution> files[] = {
        {"pictures/jfif-300dpi.jpg", {300, 300}},
        {"pictures/jfif-118dpcm.jpg", {299, 299}},
        {"pictures/bmp-4000ppm.bmp", {102, 102}},
    };
    for (const auto& [file, expected] : files) {
        const std::string bytes = kxtest::ReadFileBytes(kxtest::DataFile(file));
        ASSERT_FALSE(bytes.empty()) << file;
        const PictureResolution r =
            ParsePictureResolution(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(r.x, expected.x) << file;
        EXPECT_EQ(r.y, expected.y) << file;
    }
}

TEST(PictureGrey, ExampleColours)
{
    // The three pure colours below add up to 254, but white must give 255. Rounding each colour's
    // share on its own before adding would therefore be wrong.
    EXPECT_EQ(PictureGrey(255, 255, 255), 255);
    EXPECT_EQ(PictureGrey(255, 0, 0), 76);
    EXPECT_EQ(PictureGrey(0, 255, 0), 150);
    EXPECT_EQ(PictureGrey(0, 0, 255), 28);
    EXPECT_EQ(PictureGrey(0, 0, 0), 0);
}

TEST(CPicture, LoadsThroughTheDecoderTopRowFirst)
{
    kxtest::TempDir dir;
    // 2 x 2: red, green on the top row; blue, white below.
    const Bytes bmp = kxtest::MakeBmp(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 3937, 3937);
    kxtest::WriteFileBytes(dir / "p.bmp", std::string(bmp.begin(), bmp.end()));
    kxtest::BmpTestDecoder decoder;
    CPicture picture;
    ASSERT_EQ(picture.LoadFromFile((dir / "p.bmp").string(), &decoder), PictureLoad_OK);
    EXPECT_EQ(picture.GetWidth(), 2);
    EXPECT_EQ(picture.GetHeight(), 2);
    // 3937 pixels per metre are 99.9998 per inch, rounded to 100.
    EXPECT_EQ(picture.GetResolutionX(), 100);
    // The data size is that of the file's bytes, headers included, not of the decoded pixels.
    EXPECT_EQ(picture.GetDataSize(), bmp.size());
    std::uint8_t grey = 7;
    // Indexed by row, then column, so a picture read bottom row first would swap the pairs. The
    // values are those of PictureGrey for red, green, blue and white.
    const int expected[2][2] = {{76, 150}, {28, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            ASSERT_TRUE(picture.GetPixelGrey(x, y, grey));
            EXPECT_EQ(grey, expected[y][x]) << x << "," << y;
        }
    // The loop left 255 here, so the 7 is set again to show that a failed call does not touch the
    // output. Column 2 is one past the last, and row -1 one before the first.
    grey = 7;
    EXPECT_FALSE(picture.GetPixelGrey(2, 0, grey));
    EXPECT_FALSE(picture.GetPixelGrey(0, -1, grey));
    EXPECT_EQ(grey, 7);
}

TEST(CPicture, FailuresLeaveNoPicture)
{
    kxtest::TempDir dir;
    kxtest::BmpTestDecoder decoder;
    CPicture picture;
    const Bytes bmp = kxtest::MakeGreyBmp(1, 1, {9}, 2835);
    kxtest::WriteFileBytes(dir / "good.bmp", std::string(bmp.begin(), bmp.end()));
    // A picture is loaded first so that the failure after it has something to clear; without it,
    // the checks for an empty picture would pass trivially.
    ASSERT_EQ(picture.LoadFromFile((dir / "good.bmp").string(), &decoder), PictureLoad_OK);

    EXPECT_EQ(picture.LoadFromFile((dir / "missing.bmp").string(), &decoder), PictureLoad_NotFound);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_EQ(picture.GetWidth(), 0);
    EXPECT_EQ(picture.GetResolutionX(), 0);
    // There, but no file to read.
    ASSERT_EQ(picture.LoadFromFile((dir / "good.bmp").string(), &decoder), PictureLoad_OK);
    // The path exists, so the result must be CannotOpen rather than NotFound.
    std::filesystem::create_directories(dir / "folder.bmp");
    EXPECT_EQ(picture.LoadFromFile((dir / "folder.bmp").string(), &decoder), PictureLoad_CannotOpen);
    EXPECT_FALSE(picture.HasPicture());

    kxtest::WriteFileBytes(dir / "empty.bmp", "");
    EXPECT_EQ(picture.LoadFromFile((dir / "empty.bmp").string(), &decoder), PictureLoad_EmptyFile);
    // This file has content but no picture in it, which must be told apart from the empty file
    // above.
    kxtest::WriteFileBytes(dir / "text.bmp", "not a picture at all, just words in a file");
    EXPECT_EQ(picture.LoadFromFile((dir / "text.bmp").string(), &decoder), PictureLoad_InvalidPicture);
    EXPECT_EQ(picture.GetHeight(), 0);
    // Without any decoder no picture can come out.
    SetThePictureDecoder(nullptr);
    // The file is the one that loaded before, and no decoder is passed here, so the result depends
    // only on the shared decoder having been set to null.
    EXPECT_EQ(picture.LoadFromFile((dir / "good.bmp").string()), PictureLoad_NotSupported);
    EXPECT_FALSE(picture.HasPicture());
}

} // namespace
} // namespace kx
