/*
 * Encodes and decodes uncompressed 24-bit BMP files in memory, without an image library. Both
 * directions use rows padded to four bytes with blue first, while callers see unpadded RGB with
 * the top row first. MakeGreyBmp widens its values to RGB and goes through MakeBmp, which also
 * checks the pixel count for it.
 */
#include "TestPictures.h"

#include <fstream>
#include <stdexcept>

namespace kxtest {

namespace {

std::uint32_t Le32(const std::uint8_t* p)
{
    // Widening before the shift matters: a byte of 0x80 or more shifted left by 24 would not fit a
    // signed int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = v & 0xFF;
    out[at + 1] = (v >> 8) & 0xFF;
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = (v >> (8 * i)) & 0xFF;
}

} // namespace

kx::PictureLoadResult BmpTestDecoder::Decode(const std::uint8_t* bytes, std::size_t n, DecodedPicture& picture)
{
    // The size check comes first because the header fields read below all lie within these 54
    // bytes.
    if (n < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return kx::PictureLoad_InvalidPicture;
    const std::uint32_t offset = Le32(bytes + 10);
    const auto width = static_cast<std::int32_t>(Le32(bytes + 18));
    const auto rawHeight = static_cast<std::int32_t>(Le32(bytes + 22));
    const unsigned bits = bytes[28] | bytes[29] << 8;
    const std::uint32_t compression = Le32(bytes + 30);
    if (bits != 24 || compression != 0 || width <= 0 || rawHeight == 0)
        return kx::PictureLoad_NotSupported;
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    // Rounds the row up to a multiple of four bytes: width 3 gives 9 bytes, stored as 12.
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    // Testing offset first keeps n - offset from wrapping below zero.
    if (offset > n || stride * std::size_t(height) > n - offset)
        return kx::PictureLoad_InvalidPicture;
    // Nothing is written to picture before this point, so a refused file leaves it as it was.
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(std::size_t(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        // A bottom-up file stores the last row first: with height 3, row 0 is read from stored row
        // 2.
        const std::uint8_t* src = bytes + offset + stride * std::size_t(topDown ? row : height - 1 - row);
        std::uint8_t* dst = picture.rgb.data() + std::size_t(row) * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return kx::PictureLoad_OK;
}

std::vector<std::uint8_t> MakeBmp(int width, int height, const std::vector<std::uint8_t>& rgb,
                                  std::int32_t pixelsPerMetreX, std::int32_t pixelsPerMetreY, bool topDown)
{
    // The copy loop below reads rgb without further checks, so the count must match exactly.
    if (rgb.size() != std::size_t(width) * height * 3)
        throw std::invalid_argument("MakeBmp: pixel count");
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    // The zero fill also supplies the row padding and the header fields not set below, compression
    // among them.
    std::vector<std::uint8_t> out(54 + stride * height, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<std::uint32_t>(width));
    // A negative height marks a top-down file, which Decode recognises by the sign.
    Put32(out, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    Put16(out, 26, 1);
    Put16(out, 28, 24);
    Put32(out, 34, static_cast<std::uint32_t>(stride * height));
    Put32(out, 38, static_cast<std::uint32_t>(pixelsPerMetreX));
    Put32(out, 42, static_cast<std::uint32_t>(pixelsPerMetreY));
    for (int row = 0; row < height; ++row) {
        std::uint8_t* dst = out.data() + 54 + stride * (topDown ? row : height - 1 - row);
        const std::uint8_t* src = rgb.data() + std::size_t(row) * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

std::vector<std::uint8_t> MakeGreyBmp(int width, int height, const std::vector<std::uint8_t>& grey,
                                      std::int32_t pixelsPerMetre)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(grey.size() * 3);
    for (std::uint8_t g : grey)
        rgb.insert(rgb.end(), {g, g, g});
    return MakeBmp(width, height, rgb, pixelsPerMetre, pixelsPerMetre);
}

} // namespace kxtest
