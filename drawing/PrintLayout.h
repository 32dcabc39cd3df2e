#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Picture.h"
#include "model/SceneView.h"

// The page geometry behind the kernel's printouts: margins, header and
// footer bands, tab stops and lines that break onto a new page by
// themselves. Positions are device pixels from the printable area's
// origin; lengths given to it are inches. It draws through a PrintSurface,
// which the program backs with the printout's device context.
namespace kx {

struct PrintInfo;

// A font for the printout. height is in device pixels.
struct PrintFont {
    enum Family { kSwiss, kFixed };
    Family family = kSwiss;
    int height = 0;
    bool bold = false;
};

// Where a layout draws.
class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    // Text with its top left corner at (x, y); false when it could not be
    // drawn.
    virtual bool TextOut(int x, int y, std::string_view text) = 0;
    // Text at the bottom of the rectangle, from its left edge.
    virtual void TextAtBottom(int left, int top, int right, int bottom, std::string_view text) = 0;
    virtual void Line(int x0, int y0, int x1, int y1) = 0;
    // The picture stretched over the rectangle of width x height at (x, y).
    virtual void Picture(int x, int y, int width, int height, const DecodedPicture& picture) = 0;
    // Selects the font (null: the surface's own) and returns the one
    // selected before.
    virtual const PrintFont* SelectFont(const PrintFont* font) = 0;
    virtual void EndPage() = 0;
    virtual void StartPage() = 0;
};

// Passes on to the device only what a printout draws on one of its pages,
// and counts the pages: a print system that asks for one page at a time
// gets it from a run over the whole printout. Fonts are always passed on,
// so that the page starts with the font the printout had selected.
class SinglePageSurface : public PrintSurface {
public:
    // device null only counts; page from 1.
    SinglePageSurface(PrintSurface* device, int page) : device_(device), wanted_(page) {}
    // Starts a new run over the printout for that page of that device.
    void Aim(PrintSurface* device, int page)
    {
        device_ = device;
        wanted_ = page;
        page_ = 1;
    }
    // The page being drawn: after a whole run, the number of pages.
    int Page() const { return page_; }

    bool TextOut(int x, int y, std::string_view text) override;
    void TextAtBottom(int left, int top, int right, int bottom, std::string_view text) override;
    void Line(int x0, int y0, int x1, int y1) override;
    void Picture(int x, int y, int width, int height, const DecodedPicture& picture) override;
    const PrintFont* SelectFont(const PrintFont* font) override;
    void EndPage() override {}
    void StartPage() override { ++page_; }

private:
    PrintSurface* Wanted() const { return page_ == wanted_ ? device_ : nullptr; }

    PrintSurface* device_;
    int wanted_;
    int page_ = 1;
    const PrintFont* font_ = nullptr;
};

class PrintLayout {
public:
    PrintLayout(PrintSurface& surface, const PrintInfo& info);

    // The printer's metrics and orientation; margins at the printable edge,
    // no bands, no tabs, page 1.
    void MeasurePrinter(const PrintInfo& info);
    // Margins in inches as for portrait paper, turned a quarter when the
    // printer is in landscape and rotate is set; none narrower than the
    // unprintable edge.
    void SetMargins(double left, double top, double right, double bottom, bool rotateInLandscape);
    void SetLineSpacing(double inches) { lineSpacing_ = inches; }
    // A stop in inches from the content's left edge; after any equal one.
    void AddTabStop(double inches);
    // Inches: 0 for index 0 or less, stop index - 1 up to the number of
    // stops, the content width beyond.
    double GetTabPosition(int index) const;
    // A band of height inches; pageFormat: text is a format with the page
    // number as its one argument; rule: a line between band and content.
    void SetHeader(const std::string& text, double height, bool rule, bool pageFormat);
    void SetFooter(const std::string& text, double height, bool rule, bool pageFormat);

    // The largest rectangle of rect's shape, times fraction (at most 1),
    // that fits the content area, at (0, 0).
    void FitRect(ViewRect& rect, double fraction) const;

    void DrawHeader();
    void DrawFooter();
    // Prints text at the tab's position on line index of the printout,
    // first ending the page and starting the next when the line does not
    // fit. The surface's answer.
    bool PrintLine(std::string_view text, int tab, int line);
    // Back to page 1 with line 0 at its top, for another run over the same
    // printout.
    void Restart()
    {
        pageNumber_ = 1;
        firstLineOfPage_ = 0;
    }

    double MarginLeft() const { return marginLeft_; }
    double MarginTop() const { return marginTop_; }
    double MarginRight() const { return marginRight_; }
    double MarginBottom() const { return marginBottom_; }
    const ViewRect& PageRect() const { return pageRect_; }
    const ViewRect& ContentRect() const { return contentRect_; }
    int TextOriginX() const { return textOriginX_; }
    int TextOriginY() const { return textOriginY_; }
    int ResolutionX() const { return resolutionX_; }
    int ResolutionY() const { return resolutionY_; }
    int PageNumber() const { return pageNumber_; }

    std::unique_ptr<PrintFont> bodyFont;
    std::unique_ptr<PrintFont> headerFont;
    std::unique_ptr<PrintFont> footerFont;

private:
    struct Band {
        bool set = false;
        bool rule = false;
        bool pageFormat = false;
        std::string text;
        int height = 0;
    };
    void SetBand(Band& band, const std::string& text, double height, bool rule, bool pageFormat);
    void UpdateContentArea();
    std::string BandText(const Band& band) const;

    PrintSurface& surface_;
    int resolutionX_ = 0;
    int resolutionY_ = 0;
    int offsetX_ = 0;
    int offsetY_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    int paperWidth_ = 0;
    int paperHeight_ = 0;
    double marginLeft_ = 0.0;
    double marginTop_ = 0.0;
    double marginRight_ = 0.0;
    double marginBottom_ = 0.0;
    int textOriginX_ = 0;
    int textOriginY_ = 0;
    bool landscape_ = false;
    ViewRect pageRect_;
    ViewRect contentRect_;
    int pageNumber_ = 1;
    Band header_;
    Band footer_;
    std::vector<double> tabStops_;
    double lineSpacing_ = 0.0;
    int firstLineOfPage_ = 0;
};

} // namespace kx
