#pragma once

#include "drawing/PrintLayout.h"

class wxDC;

namespace kx {

// A printout's page as the page layout draws on it: a wxDC whose logical
// units are printer pixels from the printable area's corner.
class DCPrintSurface : public PrintSurface {
public:
    explicit DCPrintSurface(wxDC& dc);

    bool TextOut(int x, int y, std::string_view text) override;
    void TextAtBottom(int left, int top, int right, int bottom, std::string_view text) override;
    void Line(int x0, int y0, int x1, int y1) override;
    void Picture(int x, int y, int width, int height, const DecodedPicture& picture) override;
    const PrintFont* SelectFont(const PrintFont* font) override;
    // The print system ends and starts the pages itself.
    void EndPage() override {}
    void StartPage() override {}

private:
    void UseFont(const PrintFont* font);

    wxDC& dc_;
    const PrintFont* font_ = nullptr;
};

} // namespace kx
