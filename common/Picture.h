#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pictures for the bitmap relief: the resolution a file declares, the grey
// rule, and the loaded image. Decoding the image formats is the platform's
// (a decoder set by the kernel), so the core carries no image library.
namespace kx {

// Dots per inch in X and Y; 0 when the file declares none, or declares it
// without a unit of length.
struct PictureResolution {
    int x = 0;
    int y = 0;
};

// The resolution declared in the first n bytes of a BMP, JFIF or Exif JPEG
// file. Fields that would lie beyond the n bytes, and an Exif rational with
// denominator 0, give no resolution.
PictureResolution ParsePictureResolution(const std::uint8_t* bytes, std::size_t n);

// Grey value 0 (black) to 255 (white) of a colour.
inline std::uint8_t PictureGrey(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<std::uint8_t>((30 * red + 59 * green + 11 * blue) / 100);
}

// A decoded image: width x height pixels, 3 bytes (red, green, blue) each,
// row after row from the top row of the upright picture.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

enum PictureLoadResult : int {
    PictureLoad_OK = 0,
    PictureLoad_CannotOpen,     // the file cannot be opened
    PictureLoad_EmptyFile,      // empty, or its size changed while read
    PictureLoad_OutOfMemory,
    PictureLoad_ReadFailed,     // reading the bytes failed
    PictureLoad_InvalidPicture, // the decoder refused the bytes
    PictureLoad_NotSupported,   // no decoder, or no picture came out
    PictureLoad_NotFound,       // no file at the path
};

// Turns the bytes of an image file into pixels.
class IPictureDecoder {
public:
    virtual ~IPictureDecoder() = default;
    // PictureLoad_OK with the picture filled in, or why not.
    virtual PictureLoadResult Decode(const std::uint8_t* bytes, std::size_t n, DecodedPicture& picture) = 0;
};

// The decoder pictures are loaded with; the kernel sets it at start-up and
// clears it at shutdown. Null: no picture can be decoded.
IPictureDecoder* ThePictureDecoder();
void SetThePictureDecoder(IPictureDecoder* decoder);

class CPicture {
public:
    CPicture() = default;
    virtual ~CPicture() = default;

    // Loads the whole file and decodes it with the decoder given, or the one
    // set for the program. On any failure every size is 0. A file that is
    // no regular file, or above 512 MB, cannot be opened.
    PictureLoadResult LoadFromFile(const std::string& path, IPictureDecoder* decoder = nullptr);
    PictureLoadResult LoadFromMemory(const std::uint8_t* bytes, std::size_t n, IPictureDecoder* decoder = nullptr);
    void Clear();

    bool HasPicture() const { return !picture.rgb.empty(); }
    int GetWidth() const { return picture.width; }
    int GetHeight() const { return picture.height; }
    int GetResolutionX() const { return resolution.x; }
    int GetResolutionY() const { return resolution.y; }
    std::size_t GetDataSize() const { return dataSize; }
    // False, leaving grey unchanged, outside the picture or without one.
    bool GetPixelGrey(int x, int y, std::uint8_t& grey) const;
    // The grey values of one row, width bytes; the row must exist.
    void GetRowGrey(int y, std::uint8_t* grey) const;

private:
    DecodedPicture picture;
    PictureResolution resolution;
    std::size_t dataSize = 0;
};

} // namespace kx
