#include "kernel/WxPictureDecoder.h"

#include "common/wx/PictureHandlers.h"

#include <cstring>
#include <limits>
#include <new>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace kx {

namespace {

// A little-endian number of 2 bytes (unsigned) or 4 bytes (signed).
std::int32_t LittleEndian(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

// Whether the bytes are a BMP whose header gives no pixels: a width of 0 or
// below, or a height of 0. The toolkit's reader asserts on those instead of
// refusing them.
bool IsBmpOfNoPixels(const std::uint8_t* bytes, std::size_t n)
{
    constexpr std::size_t kSizeAt = 14, kWidthAt = 18;
    if (n < kWidthAt + 8 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    // The oldest header holds 16-bit sizes, every later one 32-bit sizes.
    const int size = LittleEndian(bytes + kSizeAt, 4) == 12 ? 2 : 4;
    const std::int32_t width = LittleEndian(bytes + kWidthAt, size);
    const std::int32_t height = LittleEndian(bytes + kWidthAt + size, size);
    return width <= 0 || height == 0;
}

} // namespace

PictureLoadResult WxPictureDecoder::Decode(const std::uint8_t* bytes, std::size_t n, DecodedPicture& picture)
{
    if (bytes == nullptr || n == 0)
        return PictureLoad_EmptyFile;
    // The handlers are added once; wxWidgets keeps them for the run. The
    // BMP handler is otherwise added only by an application object's start,
    // which a kernel loaded by another host may not have.
    static const bool handlers = [] {
        AddPictureHandlers();
        return true;
    }();
    (void)handlers;
    if (IsBmpOfNoPixels(bytes, n))
        return PictureLoad_InvalidPicture;
    wxMemoryInputStream stream(bytes, n);
    wxImage image;
    {
        // A picture the handlers refuse is our result to report, not a log
        // window of the library's.
        wxLogNull quiet;
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
            return PictureLoad_InvalidPicture;
    }
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (width <= 0 || height <= 0)
        return PictureLoad_NotSupported;
    const std::size_t size = std::size_t(width) * std::size_t(height) * 3;
    try {
        picture.rgb.resize(size);
    } catch (const std::bad_alloc&) {
        return PictureLoad_OutOfMemory;
    }
    // wxImage holds RGB rows from the top, as the core expects them.
    std::memcpy(picture.rgb.data(), image.GetData(), size);
    picture.width = width;
    picture.height = height;
    return PictureLoad_OK;
}

} // namespace kx
