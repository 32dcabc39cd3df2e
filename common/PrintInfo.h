#pragma once

// What a printout and the kernel's printing calls tell each other: the
// printer's metrics and orientation (set by the program), the number of
// pages (set by the kernel when printing begins) and the page being printed
// (set by the program for each page). Lengths are device pixels.
namespace kx {

struct PrintInfo {
    int resolutionX = 0; // pixels per inch
    int resolutionY = 0;
    int paperWidth = 0; // the whole sheet
    int paperHeight = 0;
    int offsetX = 0; // the unprintable edge on each side
    int offsetY = 0;
    bool landscape = false;
    int pageCount = 1;
    int currentPage = 1;
};

} // namespace kx
