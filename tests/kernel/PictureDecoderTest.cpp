#include "kernel/WxPictureDecoder.h"

#include <gtest/gtest.h>

#include "support/TestPictures.h"

namespace {

using kx::DecodedPicture;
using kx::WxPictureDecoder;

// A 2 x 2 BMP decodes top row first whichever way its rows are stored.
TEST(WxPictureDecoder, BmpRowsTopFirst)
{
    const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (const bool topDown : {false, true}) {
        const auto bytes = kxtest::MakeBmp(2, 2, rgb, 2835, 2835, topDown);
        WxPictureDecoder decoder;
        DecodedPicture picture;
        ASSERT_EQ(decoder.Decode(bytes.data(), bytes.size(), picture), kx::PictureLoad_OK) << topDown;
        EXPECT_EQ(picture.width, 2);
        EXPECT_EQ(picture.height, 2);
        EXPECT_EQ(picture.rgb, rgb) << "top-down " << topDown;
    }
}

// A GIF of one grey pixel, as image programs write the smallest one.
TEST(WxPictureDecoder, GifAndRefusals)
{
    const std::vector<std::uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, global table of 2
        0x80, 0x80, 0x80, 0, 0, 0,                             // grey, black
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                       // image descriptor
        2, 2, 0x44, 0x01, 0, 0x3B};                            // LZW data, trailer
    WxPictureDecoder decoder;
    DecodedPicture picture;
    ASSERT_EQ(decoder.Decode(gif.data(), gif.size(), picture), kx::PictureLoad_OK);
    ASSERT_EQ(picture.rgb.size(), 3u);
    EXPECT_EQ(kx::PictureGrey(picture.rgb[0], picture.rgb[1], picture.rgb[2]), 128);

    const std::string words = "plain words, not a picture";
    DecodedPicture none;
    EXPECT_EQ(decoder.Decode(reinterpret_cast<const std::uint8_t*>(words.data()), words.size(), none),
              kx::PictureLoad_InvalidPicture);
    EXPECT_EQ(decoder.Decode(nullptr, 0, none), kx::PictureLoad_EmptyFile);
    // A BMP cut inside its pixels is refused, not read beyond its bytes.
    const auto bmp = kxtest::MakeBmp(8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 9), 2835, 2835);
    EXPECT_NE(decoder.Decode(bmp.data(), 70, none), kx::PictureLoad_OK);
}

} // namespace
