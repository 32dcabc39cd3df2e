#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Picture.h"

namespace kxtest {

using kx::DecodedPicture;
using kx::IPictureDecoder;
using kx::PictureLoadResult;


// Decodes uncompressed 24-bit BMP files, bottom-up or top-down, the way the
// program's decoder hands pixels over: top row first.
class BmpTestDecoder : public IPictureDecoder {
public:
    PictureLoadResult Decode(const std::uint8_t* bytes, std::size_t n, DecodedPicture& picture) override;
};

// A 24-bit BMP of width x height pixels from rgb (top row first, 3 bytes a
// pixel), declaring the given pixels per metre; bottom-up as most programs
// write it unless topDown.
std::vector<std::uint8_t> MakeBmp(int width, int height, const std::vector<std::uint8_t>& rgb,
                                  std::int32_t pixelsPerMetreX, std::int32_t pixelsPerMetreY, bool topDown = false);

// A BMP whose pixels are the given grey values.
std::vector<std::uint8_t> MakeGreyBmp(int width, int height, const std::vector<std::uint8_t>& grey,
                                      std::int32_t pixelsPerMetre);


} // namespace kxtest
