#pragma once

#include "common/Picture.h"

namespace kx {

// Decodes BMP, JPEG, GIF and the other formats wxWidgets reads into the
// pixels the core's pictures hold; the first frame of an animation.
class WxPictureDecoder : public IPictureDecoder {
public:
    PictureLoadResult Decode(const std::uint8_t* bytes, std::size_t n, DecodedPicture& picture) override;
};

} // namespace kx
