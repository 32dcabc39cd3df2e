/*
 * Loads an image into memory as RGB pixels, works out the resolution its header declares, and
 * hands out grey values from the pixels. Loading from a path reads the whole file and then takes
 * the same route as loading from memory: clear the old state, decode into a local picture, check
 * its size, and only then store it. The resolution comes from the raw bytes, not from the decoder,
 * through a view that checks bounds on each read. The grey readers rely on that size check when
 * they index the pixels.
 */
#include "common/Picture.h"
#include "common/FileBase.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace kx {

namespace {

// The largest picture file read: far above any scan a bitmap operation can
// machine, far below what would exhaust the memory.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t(512) << 20;

// Reads of fixed-width numbers that refuse to go beyond the bytes.
class ByteView {
public:
    ByteView(const std::uint8_t* bytes, std::size_t n) : data(bytes), size(n) {}

    // Testing offset first keeps size - offset from wrapping, and no sum is formed that could
    // overflow. With size 10, offset 8 and count 4, 4 <= 2 fails.
    bool Has(std::uint64_t offset, std::uint64_t count) const { return offset <= size && count <= size - offset; }
    bool U8(std::uint64_t offset, std::uint32_t& value) const
    {
        if (!Has(offset, 1))
            return false;
        value = data[offset];
        return true;
    }
    bool U16(std::uint64_t offset, bool bigEndian, std::uint32_t& value) const
    {
        if (!Has(offset, 2))
            return false;
        const std::uint8_t* p = data + offset;
        value = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        return true;
    }
    bool U32(std::uint64_t offset, bool bigEndian, std::uint32_t& value) const
    {
        if (!Has(offset, 4))
            return false;
        const std::uint8_t* p = data + offset;
        // The bytes are widened before the shift because a byte promotes to signed int, where a
        // high byte shifted by 24 would reach the sign bit.
        value = bigEndian ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                          : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        return true;
    }
    bool Matches(std::uint64_t offset, const char* text, std::size_t count) const
    {
        return Has(offset, count) && std::memcmp(data + offset, text, count) == 0;
    }

private:
    // Borrowed, not copied: the bytes must outlive the view.
    const std::uint8_t* data;
    std::size_t size;
};

PictureResolution BmpResolution(const ByteView& view)
{
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    if (!view.U32(38, false, x) || !view.U32(42, false, y))
        return {};
    // The header's fields are signed; a negative density declares nothing.
    auto toDpi = [](std::uint32_t perMetre) {
        const auto v = static_cast<std::int32_t>(perMetre);
        // Pixels per metre times 0.0254, rounded to nearest: 3780 gives 96.012, so 96.
        return v <= 0 ? 0 : static_cast<int>(std::lround(v * 254.0 / 10000.0));
    };
    return {toDpi(x), toDpi(y)};
}

PictureResolution JfifResolution(const ByteView& view)
{
    std::uint32_t unit = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    if (!view.U8(13, unit) || !view.U16(14, true, x) || !view.U16(16, true, y))
        return {};
    if (unit == 1)
        return {static_cast<int>(x), static_cast<int>(y)};
    // Dots per centimetre, truncated by the integer division: 118 * 254 / 100 gives 299.
    if (unit == 2)
        return {static_cast<int>(x * 254 / 100), static_cast<int>(y * 254 / 100)};
    return {};
}

PictureResolution ExifResolution(const ByteView& view)
{
    // The TIFF header follows the two JPEG markers, the segment length and the six-byte Exif
    // signature (2 + 2 + 2 + 6). Offsets stored in the Exif data count from here, so each one has
    // this added. Being 64-bit, it also keeps those sums from wrapping.
    constexpr std::uint64_t header = 12;
    bool bigEndian = false;
    std::uint32_t magic = 0;
    if (view.Matches(header, "II", 2))
        bigEndian = false;
    else if (view.Matches(header, "MM", 2))
        bigEndian = true;
    else
        return {};
    if (!view.U16(header + 2, bigEndian, magic) || magic != 42)
        return {};
    std::uint32_t directory = 0;
    std::uint32_t entries = 0;
    if (!view.U32(header + 4, bigEndian, directory) || !view.U16(header + directory, bigEndian, entries))
        return {};

    std::uint32_t unit = 0;
    // Numerator and denominator of X and Y; an absent tag reads as 0 / 1.
    std::uint32_t rational[2][2] = {{0, 1}, {0, 1}};
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = header + directory + 2 + std::uint64_t(i) * 12;
        std::uint32_t tag = 0;
        std::uint32_t type = 0;
        std::uint32_t value = 0;
        // An entry cut off by the end of the bytes drops the whole result, including values
        // already found, and ends the loop however large the declared count is.
        if (!view.U16(entry, bigEndian, tag) || !view.U16(entry + 2, bigEndian, type) ||
            !view.U32(entry + 8, bigEndian, value))
            return {};
        if (tag == 296 && type == 3) {
            // A 16-bit value occupies the first two bytes of the four-byte field, so it is read
            // again at that width; in big-endian data the 32-bit read would give 2 as 0x20000. The
            // bounds were already checked by that read.
            view.U16(entry + 8, bigEndian, unit);
        } else if ((tag == 282 || tag == 283) && type == 5) {
            // A rational does not fit in the entry, so value is the offset of its numerator, with
            // the denominator four bytes later. Tag 282 fills row 0 (X), 283 row 1 (Y).
            std::uint32_t* r = rational[tag - 282];
            if (!view.U32(header + value, bigEndian, r[0]) || !view.U32(header + value + 4, bigEndian, r[1]))
                return {};
        }
    }
    // Runs after the loop so that the unit applies whatever order the tags came in. Unit 2 is per
    // inch, 3 per centimetre; the latter multiplies in 64 bits because the numerator may use all
    // 32.
    auto resolve = [unit](const std::uint32_t* r) -> int {
        if (r[1] == 0)
            return 0;
        if (unit == 2)
            return static_cast<int>(r[0] / r[1]);
        if (unit == 3)
            return static_cast<int>(std::uint64_t(r[0]) * 254 / (std::uint64_t(r[1]) * 100));
        return 0;
    };
    return {resolve(rational[0]), resolve(rational[1])};
}

// Not owned: it is never deleted here, so it must stay alive while loads may use it.
IPictureDecoder* pictureDecoder = nullptr;

} // namespace

PictureResolution ParsePictureResolution(const std::uint8_t* bytes, std::size_t n)
{
    const ByteView view(bytes, n);
    if (n > 14 && view.Matches(0, "BM", 2))
        return BmpResolution(view);
    if (n > 8 && view.Matches(0, "\xFF\xD8", 2)) {
        // The length 5 makes the comparison include the terminating zero of the signature.
        if (n > 24 && view.Matches(2, "\xFF\xE0", 2) && view.Matches(6, "JFIF\0", 5))
            return JfifResolution(view);
        if (n > 24 && view.Matches(2, "\xFF\xE1", 2) && view.Matches(6, "Exif\0", 5))
            return ExifResolution(view);
    }
    return {};
}

IPictureDecoder* ThePictureDecoder() { return pictureDecoder; }
void SetThePictureDecoder(IPictureDecoder* decoder) { pictureDecoder = decoder; }

void CPicture::Clear()
{
    picture = DecodedPicture();
    resolution = PictureResolution();
    dataSize = 0;
}

PictureLoadResult CPicture::LoadFromMemory(const std::uint8_t* bytes, std::size_t n, IPictureDecoder* decoder)
{
    Clear();
    if (decoder == nullptr)
        decoder = pictureDecoder;
    if (n == 0)
        return PictureLoad_EmptyFile;
    if (decoder == nullptr)
        return PictureLoad_NotSupported;
    // Decoding into a local keeps a partly filled picture out of the object when the decoder fails
    // or throws.
    DecodedPicture decoded;
    PictureLoadResult result;
    try {
        result = decoder->Decode(bytes, n, decoded);
    } catch (const std::bad_alloc&) {
        return PictureLoad_OutOfMemory;
    }
    if (result != PictureLoad_OK)
        return result;
    // The signs are tested before the casts, since a negative size would become a huge one. A 4 x
    // 2 picture must bring exactly 24 bytes; row and pixel access depend on this.
    if (decoded.width <= 0 || decoded.height <= 0 ||
        decoded.rgb.size() != std::size_t(decoded.width) * std::size_t(decoded.height) * 3)
        return PictureLoad_NotSupported;
    picture = std::move(decoded);
    resolution = ParsePictureResolution(bytes, n);
    // The size of the encoded input, not of the pixels.
    dataSize = n;
    return PictureLoad_OK;
}

PictureLoadResult CPicture::LoadFromFile(const std::string& path, IPictureDecoder* decoder)
{
    Clear();
    std::string bytes;
    int error = 0;
    if (!FileBase::ReadWhole(path, kMaxPictureFileBytes, bytes, error)) {
        // A file that is not there is told apart from one that is there but
        // cannot be read: the user looks for the one and mends the other.
        if (error == ENOENT || error == ENOTDIR)
            return PictureLoad_NotFound;
        return error == ENOMEM ? PictureLoad_OutOfMemory : PictureLoad_CannotOpen;
    }
    if (bytes.empty())
        return PictureLoad_EmptyFile;
    return LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), decoder);
}

bool CPicture::GetPixelGrey(int x, int y, std::uint8_t& grey) const
{
    if (!HasPicture() || x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return false;
    // Three bytes per pixel, rows without padding: in a picture 4 wide, x = 1, y = 2 starts at (2
    // * 4 + 1) * 3 = 27. The casts keep the product out of int range limits.
    const std::uint8_t* p = picture.rgb.data() + (std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3;
    grey = PictureGrey(p[0], p[1], p[2]);
    return true;
}

void CPicture::GetRowGrey(int y, std::uint8_t* grey) const
{
    // Unlike GetPixelGrey, y is not checked here, and grey must have room for a full row.
    const std::uint8_t* p = picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3;
    for (int x = 0; x < picture.width; ++x, p += 3)
        grey[x] = PictureGrey(p[0], p[1], p[2]);
}

} // namespace kx
