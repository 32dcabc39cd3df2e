#include "kernel/WxPictureDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <wx/debug.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>

#include "common/wx/PictureHandlers.h"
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

// A BMP whose header gives no pixels (a width of 0 or below, a height of 0)
// is refused as a picture the decoder cannot read, and the toolkit never
// gets to trip over it: its assertion would reach the user's screen or the
// batch run's standard error.
TEST(WxPictureDecoder, ABmpOfNoPixelsIsRefusedWithoutAToolkitAssertion)
{
    static int assertions;
    assertions = 0;
    const wxAssertHandler_t previous =
        wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString&, const wxString&) {
            ++assertions;
        });
    const auto good = kxtest::MakeBmp(5, 3, std::vector<std::uint8_t>(5 * 3 * 3, 100), 2835, 2835);
    const struct {
        const char* what;
        std::size_t offset;
        std::int32_t value;
    } cases[] = {
        {"width 0", 18, 0},
        {"height 0", 22, 0},
        {"negative width", 18, -5},
    };
    WxPictureDecoder decoder;
    for (const auto& c : cases) {
        auto bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, sizeof c.value);
        DecodedPicture none;
        EXPECT_EQ(decoder.Decode(bytes.data(), bytes.size(), none), kx::PictureLoad_InvalidPicture) << c.what;
        EXPECT_EQ(assertions, 0) << c.what;
    }
    // A top-down BMP (negative height) is still a picture.
    auto topDown = good;
    const std::int32_t minusThree = -3;
    std::memcpy(topDown.data() + 22, &minusThree, sizeof minusThree);
    DecodedPicture picture;
    EXPECT_EQ(decoder.Decode(topDown.data(), topDown.size(), picture), kx::PictureLoad_OK);
    EXPECT_EQ(picture.height, 3);
    wxSetAssertHandler(previous);
}

// Counts what the toolkit logs, down to its debug lines.
class CountingLog : public wxLog {
public:
    int records = 0;

protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++records; }
};

// The program's start adds a picture format or two before the first picture
// is read; reading one then adds the others without the toolkit's line about
// a format added twice on the standard error. Run in a process of its own,
// so that this is the first picture the kernel reads.
TEST(WxPictureDecoder, TheFirstPictureAddsTheFormatsWithoutALineOnTheStandardError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            wxImage::AddHandler(new wxPNGHandler);
            auto* log = new CountingLog;
            wxLog::SetLogLevel(wxLOG_Max);
            delete wxLog::SetActiveTarget(log);
            const auto bmp = kxtest::MakeBmp(1, 1, {1, 2, 3}, 2835, 2835);
            WxPictureDecoder decoder;
            DecodedPicture picture;
            const bool read = decoder.Decode(bmp.data(), bmp.size(), picture) == kx::PictureLoad_OK;
            kx::AddPictureHandlers();
            const bool all = wxImage::FindHandler(wxBITMAP_TYPE_JPEG) && wxImage::FindHandler(wxBITMAP_TYPE_GIF) &&
                             wxImage::FindHandler(wxBITMAP_TYPE_TIFF) && wxImage::FindHandler(wxBITMAP_TYPE_PNG);
            std::exit(read && all && log->records == 0 ? 0 : 1 + log->records);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
