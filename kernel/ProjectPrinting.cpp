// The printouts of the project object: the active part's views as one
// picture between a header and a footer, the project report over as many
// pages as it needs, and the views' picture on the clipboard.
#include <GL/gl.h>

#include <ctime>
#include <filesystem>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "common/PrintInfo.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/Utilities.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "drawing/ProjectReport.h"
#include "drawing/SceneDrawing.h"
#include "geometry/File_Geometry.h"
#include "kernel/KxKernelApp.h"
#include "kernel/PrintSurfaceDC.h"
#include "kernel/Project.h"
#include "kernel/ProjectPrinting.h"
#include "kernel/ViewSurface.h"
#include "kernel/ViewTitle.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The picture's resolution is at most this many pixels per inch.
constexpr int kPictureResolution = 360;

// The first text is the message itself; the other three are reasons, one of which is inserted into
// it.
constexpr unsigned kStrNotCopied = 2742;
constexpr unsigned kStrNoViewsPicture = 2743;
constexpr unsigned kStrClipboardNotOpened = 2744;
constexpr unsigned kStrClipboardRefused = 2745;

// A black frame one pixel wide just inside the rectangle (top-down).
void Frame(DecodedPicture& picture, int left, int top, int right, int bottom)
{
    // Points outside the picture are skipped, so a frame may reach over its edge. A pixel takes
    // three bytes: in a picture 100 wide, x 5 and y 2 start at (2 * 100 + 5) * 3 = 615.
    auto black = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < picture.width && y < picture.height)
            std::fill_n(&picture.rgb[(std::size_t(y) * picture.width + x) * 3], 3, 0);
    };
    for (int x = left; x < right; ++x) {
        black(x, top);
        // Right and bottom lie just outside the rectangle, so the last column and row drawn are
        // one less.
        black(x, bottom - 1);
    }
    for (int y = top; y < bottom; ++y) {
        black(left, y);
        black(right - 1, y);
    }
}

} // namespace

// Draws the active part's four views into an offscreen surface and reads the pixels into out. The
// failures all come before the reading, so out is then unchanged.
bool CProject::RenderViewsPicture(int width, int height, const ViewPictureStyle& style, DecodedPicture& out)
{
    Part* active = GetActivePartIfAny();
    if (!active || width <= 0 || height <= 0)
        return false;
    OffscreenViewSurface surface(width, height);
    const std::unique_ptr<ViewRenderContext> context = surface.CreateRenderContext();
    // The context must be current before the first GL call below, including the setting up of the
    // state.
    if (!context || !surface.MakeCurrent(context.get()))
        return false;
    Part& part = *active;
    // Without geometry, contours or bitmaps the scenes are not drawn; each view still gets its
    // background, its orientator and a visible title.
    const bool input = Model().IsGeometryLoaded() || HasLoadedContoursOrBitmaps(part);
    const auto& g = gl();
    InitGLState(style.background);
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ViewRect views[4];
    SplitLayoutRect(part.GetWindowLayout(), {0, 0, width, height}, views);
    // The orientator is 80 screen pixels in size, scaled to the picture: with 2.5 picture pixels
    // to a screen pixel it becomes 200.
    const int orientator = static_cast<int>(style.screenPixel * 80);
    ViewTitleStyle title;
    title.pixelHeight = style.titleHeight;
    title.fixedPitch = style.titleFixedPitch;
    title.background = style.background;
    for (int i = 0; i < 4; ++i) {
        glLineWidth(1);
        const ViewRect& r = views[i];
        const int x = r.left, y = r.top, w = r.Width(), h = r.Height();
        // A layout may leave some of the four rectangles empty; these are neither drawn nor
        // framed.
        if (w <= 0 || h <= 0)
            continue;
        glLineWidth(static_cast<float>(style.lineWidth));
        Drawing_Scene& scene = *part.GetDrawingScene(i);
        // The scene belongs to the part and is only borrowed here. Its viewport is kept and put
        // back after drawing, or the view would go on with the picture's size.
        const ViewRect saved = scene.GetView().viewport;
        scene.GetView().SetViewport({0, 0, w, h});
        // Each view clears only its own rectangle.
        g.Enable(GL_SCISSOR_TEST);
        g.Scissor(x, y, w, h);
        if (input) {
            SetGLViewport(x, y, w, h, 0.0, SceneViewScale(scene) + 2.0);
            g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            DrawScene(scene, false, false);
        } else {
            SetGLViewport(x, y, w, h, 0.0, 1.0);
            g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        DrawOrientatorOverlay(scene, w, h, orientator, x, y);
        if (scene.GetTitleDrawing().IsVisible())
            DrawViewTitle(scene.GetName(), style.titleOffset, style.titleOffset, x, y, w, h, title);
        // Left on, the scissor would still limit drawing to this view's rectangle after the loop.
        g.Disable(GL_SCISSOR_TEST);
        scene.GetView().SetViewport(saved);
    }
    glLineWidth(1);
    // Waits until all drawing is done before the pixels are read.
    g.Finish();
    surface.SwapBuffers();
    surface.Read(out);
    // View rectangles count upwards from the bottom, as GL does, and picture rows downwards, so
    // top and bottom change places. With height 600, a view from 0 to 300 is framed in rows 300 to
    // 599.
    for (const ViewRect& r : views)
        if (r.Width() > 0 && r.Height() > 0)
            Frame(out, r.left, height - r.bottom, r.right, height - r.top);
    return true;
}

// ------------------------------------------------------------ printing

const ProjectPrintout* CProject::Printout() const { return printout_.get(); }

// True means there was a printout to end; a second call gives false and does no harm.
bool CProject::EndPrinting()
{
    const bool any = printout_ != nullptr;
    printout_.reset();
    return any;
}

std::unique_ptr<ProjectPrintout> CProject::NewPrintout(PrintInfo& info, bool report)
{
    // A printout that was never ended gives way to the new one.
    EndPrinting();
    if (!project_)
        return nullptr;
    auto printout = std::make_unique<ProjectPrintout>();
    // Only the pointer is kept, so the caller's PrintInfo must live until the printing ends.
    printout->info = &info;
    printout->report = report;
    // The layout is given the printout's own pages. The printout sits on the heap, so moving its
    // unique_ptr later does not move them.
    printout->layout = std::make_unique<PrintLayout>(printout->pages, info);
    return printout;
}

// The picture is rendered here and kept for PrintPicture. The printout is stored only at the very
// end, so after a failure none is left and PrintPicture refuses.
bool CProject::BeginPrintingPicture(PrintInfo& info, const std::string& date)
{
    std::unique_ptr<ProjectPrintout> printout = NewPrintout(info, false);
    if (!printout)
        return false;
    PrintLayout& layout = *printout->layout;
    layout.SetMargins(1.0, 0.5, 0.5, 0.5, true);
    layout.SetLineSpacing(0.13);
    layout.SetHeader(FormatText(LoadStr(621), {GetVersionShort(), date}), 0.2, false, false);
    const KxProject& model = Model();
    std::string projectLine, geometryLine;
    std::error_code error;
    // With the error code, exists reports a path it cannot examine as false instead of throwing,
    // and the project line stays empty.
    if (!model.GetPath().empty() && std::filesystem::exists(model.GetPath(), error))
        projectLine = FormatText("%s: %s", {LoadStr(573), model.GetPath()});
    if (model.IsGeometryLoaded() && model.GetGeometryFile())
        geometryLine = FormatText("%s: %s", {LoadStr(574), model.GetGeometryFile()->GetFilePath()});
    // The line break is there even when a line is empty, so the geometry keeps its place on the
    // second line.
    layout.SetFooter(projectLine + "\n" + geometryLine, 0.4, false, false);
    // An eighth of an inch in device pixels: 75 at a resolution of 600.
    const int fontHeight = info.resolutionX / 8;
    layout.headerFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kSwiss, fontHeight, true});
    layout.footerFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kSwiss, fontHeight, true});

    int resolutionX = info.resolutionX, resolutionY = info.resolutionY;
    // Both resolutions are halved together until neither exceeds the limit, and the scale with
    // them: 1200 goes to 600 and then 300, so the scale is halved twice.
    while (resolutionX > kPictureResolution || resolutionY > kPictureResolution) {
        resolutionX /= 2;
        resolutionY /= 2;
        printout->scale /= 2;
    }
    const Part* part = GetActivePartIfAny();
    if (!part)
        return false;
    ViewRect screen;
    GetLayoutSize(part->GetWindowLayout(), screen);
    // A layout of no size has no shape to fit onto the page.
    if (screen.Width() <= 0 || screen.Height() <= 0)
        return false;
    ViewRect picture = screen;
    layout.FitRect(picture, printout->scale);
    if (picture.Width() <= 0 || picture.Height() <= 0)
        return false;
    // Above the limit the picture is enlarged again when printed, so one pixel already covers
    // several on the device; otherwise lines are drawn two pixels wide.
    printout->lineWidth = info.resolutionX > kPictureResolution && info.resolutionY > kPictureResolution ? 1 : 2;
    ViewPictureStyle style;
    style.background = 0xFFFFFF;
    // Picture pixels for each screen pixel: a layout 800 wide on screen and 2000 in the picture
    // gives 2.5.
    style.screenPixel = double(picture.Width()) / screen.Width();
    style.lineWidth = printout->lineWidth;
    // An eighth of an inch measured in picture pixels: 600 * 0.5 * 0.125 is 37.5, cut to 37.
    style.titleHeight = static_cast<int>(info.resolutionX * printout->scale * 0.125);
    style.titleFixedPitch = true;
    style.titleOffset = 10;
    if (!RenderViewsPicture(picture.Width(), picture.Height(), style, printout->picture))
        return false;
    printout_ = std::move(printout);
    return true;
}

bool CProject::PrintPicture(PrintSurface& device)
{
    // A report printout holds no rendered picture, so it is refused here, as PrintReport refuses a
    // picture.
    if (!printout_ || printout_->report)
        return false;
    ProjectPrintout& p = *printout_;
    p.pages.Aim(&device, 1);
    p.layout->Restart();
    PrintLayout& layout = *p.layout;
    layout.DrawHeader();
    // Dividing by the scale undoes the reduction: 2400 picture pixels at scale 0.5 cover 4800 on
    // the device.
    p.pages.Picture(layout.TextOriginX(), layout.TextOriginY(), static_cast<int>(p.picture.width / p.scale),
                    static_cast<int>(p.picture.height / p.scale), p.picture);
    layout.DrawFooter();
    return true;
}

bool CProject::BeginPrintingReport(PrintInfo& info, const std::string& date)
{
    std::unique_ptr<ProjectPrintout> printout = NewPrintout(info, true);
    if (!printout)
        return false;
    SetUpReportLayout(*printout->layout, date);
    // The print system asks for one page at a time: a run that draws nothing
    // counts them first.
    printout->pages.Aim(nullptr, 0);
    PrintProjectReport(*printout->layout, printout->pages, Model(), *ThePreferences());
    // After the counting run the page reached is the number of pages. PrintReport makes the same
    // run, so the count holds as long as the project does not change in between.
    info.pageCount = printout->pages.Page();
    printout_ = std::move(printout);
    return true;
}

bool CProject::PrintReport(PrintSurface& device)
{
    if (!printout_ || !printout_->report)
        return false;
    ProjectPrintout& p = *printout_;
    // Each call goes through the whole report again, aimed at the page that info names at that
    // moment, so currentPage must be set before the call.
    p.pages.Aim(&device, p.info->currentPage);
    p.layout->Restart();
    PrintProjectReport(*p.layout, p.pages, Model(), *ThePreferences());
    return true;
}

// Begin draws nothing on the device: the print system may not have made its
// device context yet when it asks for the number of pages.
bool CProject::OpenGLOnBeginPrinting(std::int64_t, std::int64_t info)
{
    if (!info)
        return false;
    // The number is taken as the address of a PrintInfo, which must stay valid until
    // OpenGLOnEndPrinting.
    return BeginPrintingPicture(*reinterpret_cast<PrintInfo*>(info), ReportDate(std::time(nullptr)));
}

bool CProject::OpenGLOnPrint(std::int64_t dc)
{
    if (!dc || !printout_)
        return false;
    DCPrintSurface surface(*reinterpret_cast<wxDC*>(dc));
    return PrintPicture(surface);
}

bool CProject::OpenGLOnEndPrinting() { return EndPrinting(); }

bool CProject::OnBeginPrintingData(std::int64_t, std::int64_t info)
{
    if (!info)
        return false;
    return BeginPrintingReport(*reinterpret_cast<PrintInfo*>(info), ReportDate(std::time(nullptr)));
}

bool CProject::OnPrintData(std::int64_t dc)
{
    if (!dc || !printout_)
        return false;
    DCPrintSurface surface(*reinterpret_cast<wxDC*>(dc));
    return PrintReport(surface);
}

bool CProject::OnEndPrintingData()
{
    // Whether there was anything to end is ignored here, unlike in OpenGLOnEndPrinting.
    EndPrinting();
    return true;
}

// ------------------------------------------------------------ clipboard

bool CProject::CopyImageToClipboard(std::int64_t, std::int64_t rect)
{
    // Only the rectangle's width and height are used; its position plays no part in an offscreen
    // drawing.
    const auto* area = reinterpret_cast<const wxRect*>(rect);
    if (!area || !project_)
        return false;
    // A copy of the windows' pixels reads black where GL draws: the views
    // are drawn again, offscreen, as the frame lays them out.
    ViewPictureStyle style;
    style.background = ThePreferences()->GetColorBackground();
    DecodedPicture picture;
    // Zero stands for success; otherwise this is the text id of the reason, so all failures share
    // the one message at the end.
    unsigned why = 0;
    if (!RenderViewsPicture(area->width, area->height, style, picture)) {
        why = kStrNoViewsPicture;
    } else {
        // The last argument makes the image use the picture's bytes without owning or freeing
        // them, so picture must outlive it.
        wxImage image(picture.width, picture.height, picture.rgb.data(), true);
        // The locker opens the clipboard now and closes it when it goes out of scope, on each
        // path.
        wxClipboardLocker open;
        if (!open) {
            why = kStrClipboardNotOpened;
        } else {
            // The clipboard takes over the data object, so it must not be deleted here.
            const bool placed = wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
            // Flushing lets the picture stay on the clipboard after the program has ended, where
            // the platform supports it.
            wxTheClipboard->Flush();
            if (!placed)
                why = kStrClipboardRefused;
        }
    }
    if (why == 0)
        return true;
    ShowMessage(FormatText(LoadStr(kStrNotCopied), {LoadStr(why)}), LoadStr(288), kMsgOk | kMsgIconError);
    return false;
}

} // namespace kx
