/*
 * Lays out printed pages in device pixels: it turns printer measurements and margins in inches
 * into a page rectangle, takes the header and footer bands off it, and places lines of text in the
 * rest. Changes to margins and bands end in UpdateContentArea, which recomputes the content
 * rectangle and text origin that the drawing methods read. PrintLine breaks pages by itself, but
 * the first page's start and header and the last page's footer are left to its caller.
 * SinglePageSurface passes drawing on only when Wanted() gives a device.
 */
#include "drawing/PrintLayout.h"

#include <algorithm>
#include <cstdlib>

#include "common/PrintInfo.h"
#include "common/Texts.h"

namespace kx {

namespace {

double ToInches(int pixels, int resolution) { return resolution > 0 ? double(pixels) / resolution : 0.0; }

} // namespace

PrintLayout::PrintLayout(PrintSurface& surface, const PrintInfo& info) : surface_(surface)
{
    MeasurePrinter(info);
}

void PrintLayout::MeasurePrinter(const PrintInfo& info)
{
    landscape_ = info.landscape;
    resolutionX_ = info.resolutionX;
    resolutionY_ = info.resolutionY;
    paperWidth_ = info.paperWidth;
    paperHeight_ = info.paperHeight;
    offsetX_ = info.offsetX;
    offsetY_ = info.offsetY;
    marginLeft_ = marginRight_ = ToInches(offsetX_, resolutionX_);
    marginTop_ = marginBottom_ = ToInches(offsetY_, resolutionY_);
    // The offset comes off at both edges: a paper width of 5100 with an offset of 100 leaves 4900.
    pageRect_ = {0, 0, paperWidth_ - 2 * offsetX_, paperHeight_ - 2 * offsetY_};
    originX_ = originY_ = 0;
    header_ = Band();
    footer_ = Band();
    UpdateContentArea();
    tabStops_.clear();
    pageNumber_ = 1;
    firstLineOfPage_ = 0;
}

void PrintLayout::SetMargins(double left, double top, double right, double bottom, bool rotateInLandscape)
{
    if (landscape_ && rotateInLandscape) {
        // Copies are needed because the four values change places: 1, 2, 3, 4 as left, top, right,
        // bottom become 4, 1, 2, 3.
        const double l = left, t = top, r = right, b = bottom;
        left = b;
        top = l;
        right = t;
        bottom = r;
    }
    // No margin gets smaller than the offset: at 600 pixels per inch and an offset of 100, 0.1
    // inch gives 60 and is raised to 100. This also keeps originX_ and originY_ from going
    // negative.
    const int l = std::max(static_cast<int>(resolutionX_ * left), offsetX_);
    const int t = std::max(static_cast<int>(resolutionY_ * top), offsetY_);
    const int r = std::max(static_cast<int>(resolutionX_ * right), offsetX_);
    const int b = std::max(static_cast<int>(resolutionY_ * bottom), offsetY_);
    marginLeft_ = ToInches(l, resolutionX_);
    marginTop_ = ToInches(t, resolutionY_);
    marginRight_ = ToInches(r, resolutionX_);
    marginBottom_ = ToInches(b, resolutionY_);
    pageRect_ = {0, 0, paperWidth_ - r - l, paperHeight_ - b - t};
    originX_ = l - offsetX_;
    originY_ = t - offsetY_;
    UpdateContentArea();
}

void PrintLayout::AddTabStop(double inches)
{
    // Keeps the stops ascending, whatever order they are added in; a stop added between others
    // raises the index of those after it.
    tabStops_.insert(std::upper_bound(tabStops_.begin(), tabStops_.end(), inches), inches);
}

double PrintLayout::GetTabPosition(int index) const
{
    if (index <= 0)
        return 0.0;
    if (index <= static_cast<int>(tabStops_.size()))
        return tabStops_[index - 1];
    // An index past the last stop means the right edge of the content: with two stops, 3 and 9
    // give the same position.
    return ToInches(contentRect_.Width(), resolutionX_);
}

void PrintLayout::SetBand(Band& band, const std::string& text, double height, bool rule, bool pageFormat)
{
    band.set = true;
    band.text = text;
    band.rule = rule;
    band.pageFormat = pageFormat;
    band.height = static_cast<int>(resolutionY_ * height);
    UpdateContentArea();
}

void PrintLayout::SetHeader(const std::string& text, double height, bool rule, bool pageFormat)
{
    SetBand(header_, text, height, rule, pageFormat);
}

void PrintLayout::SetFooter(const std::string& text, double height, bool rule, bool pageFormat)
{
    SetBand(footer_, text, height, rule, pageFormat);
}

void PrintLayout::UpdateContentArea()
{
    contentRect_ = pageRect_;
    textOriginX_ = originX_;
    textOriginY_ = originY_ + (header_.set ? header_.height : 0);
    // Both bands come off the bottom, since the header's share is already in textOriginY_. A page
    // 6000 high with a header of 300 and a footer of 200 leaves 5500, starting 300 lower.
    contentRect_.bottom -= (header_.set ? header_.height : 0) + (footer_.set ? footer_.height : 0);
}

void PrintLayout::FitRect(ViewRect& rect, double fraction) const
{
    fraction = std::min(fraction, 1.0);
    const double a = double(rect.Height()) / rect.Width();
    const double width = contentRect_.Width(), height = contentRect_.Height();
    // The side that limits the size is found by comparing shapes. For an area of 4000 x 6000 and a
    // rect of 200 x 100, c is 1.5 and a is 0.5, so the width limits and fraction 1 gives 4000 x
    // 2000.
    const double c = height / width;
    if (c > a)
        rect = {0, 0, static_cast<int>(width * fraction), static_cast<int>(width * fraction * a)};
    else
        rect = {0, 0, static_cast<int>(height * fraction / a), static_cast<int>(height * fraction)};
}

std::string PrintLayout::BandText(const Band& band) const
{
    return band.pageFormat ? FormatText(band.text, {pageNumber_}) : band.text;
}

void PrintLayout::DrawHeader()
{
    const int top = textOriginY_ - header_.height;
    const PrintFont* before = surface_.SelectFont(headerFont.get());
    surface_.TextOut(textOriginX_, top, BandText(header_));
    surface_.SelectFont(before);
    if (header_.rule) {
        // The font height may be negative, so its absolute value puts the rule below the text;
        // without a font the rule runs along the top of the band.
        const int y = top + (headerFont ? std::abs(headerFont->height) : 0);
        surface_.Line(textOriginX_, y, textOriginX_ + contentRect_.Width(), y);
    }
}

void PrintLayout::DrawFooter()
{
    const int top = textOriginY_ + contentRect_.Height();
    const PrintFont* before = surface_.SelectFont(footerFont.get());
    surface_.TextAtBottom(textOriginX_, top, textOriginX_ + contentRect_.Width(), top + footer_.height,
                          BandText(footer_));
    surface_.SelectFont(before);
    if (footer_.rule)
        surface_.Line(textOriginX_, top, textOriginX_ + contentRect_.Width(), top);
}

bool PrintLayout::PrintLine(std::string_view text, int tab, int line)
{
    const int x = static_cast<int>(GetTabPosition(tab) * resolutionX_) + textOriginX_;
    auto lineY = [&] {
        return static_cast<int>((line - firstLineOfPage_) * lineSpacing_ * resolutionY_) + textOriginY_;
    };
    int y = lineY();
    // The whole line must fit, not just its top: with a text origin of 300, a content height of
    // 5500 and a spacing of 100 pixels, y = 5700 stays and 5701 breaks.
    if (y + static_cast<int>(resolutionY_ * lineSpacing_) > textOriginY_ + contentRect_.Height()) {
        // SelectFont returns the font in use, which is selected again once the new page has begun,
        // so the text goes on in it.
        const PrintFont* before = surface_.SelectFont(headerFont.get());
        if (footer_.set)
            DrawFooter();
        surface_.EndPage();
        ++pageNumber_;
        // Makes this line row 0 of the new page; lineY must run again after it.
        firstLineOfPage_ = line;
        surface_.StartPage();
        if (header_.set)
            DrawHeader();
        surface_.SelectFont(before);
        y = lineY();
    }
    return surface_.TextOut(x, y, text);
}

bool SinglePageSurface::TextOut(int x, int y, std::string_view text)
{
    PrintSurface* device = Wanted();
    // A text that is skipped counts as a success, so PrintLine's result does not report a failure
    // for it.
    return !device || device->TextOut(x, y, text);
}

void SinglePageSurface::TextAtBottom(int left, int top, int right, int bottom, std::string_view text)
{
    if (PrintSurface* device = Wanted())
        device->TextAtBottom(left, top, right, bottom, text);
}

void SinglePageSurface::Line(int x0, int y0, int x1, int y1)
{
    if (PrintSurface* device = Wanted())
        device->Line(x0, y0, x1, y1);
}

void SinglePageSurface::Picture(int x, int y, int width, int height, const DecodedPicture& picture)
{
    if (PrintSurface* device = Wanted())
        device->Picture(x, y, width, height, picture);
}

const PrintFont* SinglePageSurface::SelectFont(const PrintFont* font)
{
    const PrintFont* before = font_;
    font_ = font;
    // Goes to the device even when Wanted() would give none, so the font is already selected when
    // drawing begins.
    if (device_)
        device_->SelectFont(font);
    return before;
}

} // namespace kx
