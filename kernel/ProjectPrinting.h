#pragma once

#include <memory>

#include "common/Picture.h"
#include "drawing/PrintLayout.h"

namespace kx {

struct PrintInfo;

// What the project object keeps between the begin and the end of a
// printout: the page layout on the printer's metrics, drawing through a
// surface that passes on to the device only the page being printed, and for
// the view picture the picture rendered at begin.
struct ProjectPrintout {
    PrintInfo* info = nullptr;
    SinglePageSurface pages{nullptr, 1};
    std::unique_ptr<PrintLayout> layout;
    bool report = false;
    // Picture pixels per printer pixel (1, 0.5, 0.25, ...).
    double scale = 1.0;
    // The width of the picture's lines in picture pixels.
    int lineWidth = 1;
    DecodedPicture picture;
};

// How the views of a picture are drawn: its background, the size of one
// screen pixel in picture pixels, the line width and the views' titles.
struct ViewPictureStyle {
    std::uint32_t background = 0xFFFFFF; // 0x00BBGGRR
    double screenPixel = 1.0;
    int lineWidth = 1;
    double titleHeight = 13.0;
    bool titleFixedPitch = false;
    int titleOffset = 5;
};

} // namespace kx
