// The view methods of the project object: render contexts, drawing the
// active part's views, their viewpoints, dialogs and context menu, and the
// window layouts.
#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>

#include <wx/menu.h>
#include <wx/window.h>

#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "drawing/DrawingInterrupt.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "drawing/SceneDrawing.h"
#include "geometry/BoundingBox.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "kernel/ViewCanvas.h"
#include "kernel/ViewTitle.h"
#include "model/DefaultProject.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "model/ViewLayout.h"

namespace kx {

namespace {

// Each number does double duty: through WxIdOf it becomes the menu item's id, and through LoadStr
// it picks the item's label. Changing one therefore changes both the command the view receives and
// the text shown.
constexpr int kCommandViewSubjects = 32778;
constexpr int kCommandViewViewpoint = 32779;

// Handles are plain pointers carried in 64-bit integers, and the cast checks nothing. A surface
// handle must come in through the HDC methods and a canvas handle through the others.
ViewSurface* SurfaceOf(std::int64_t handle) { return reinterpret_cast<ViewSurface*>(handle); }
ViewRenderContext* ContextOf(std::int64_t handle) { return reinterpret_cast<ViewRenderContext*>(handle); }

// The canvas a view passes, wrapped for the call.
CanvasViewSurface CanvasOf(std::int64_t handle)
{
    return CanvasViewSurface(reinterpret_cast<wxGLCanvas*>(handle));
}

// The rotation of code 7: view 0 of the default project's part.
std::array<double, 3> DefaultViewRotation()
{
    // With no default project, or one without parts, the built-in default rotation is used
    // instead.
    if (TheDefaultProject && TheDefaultProject->GetPartCount() > 0) {
        const Drawing_Scene& scene = *GetDefaultPart(&TheDefaultProject)->GetDrawingScene(0);
        return {scene.GetRotationX(), scene.GetRotationY(), scene.GetRotationZ()};
    }
    return Drawing_Scene::kDefaultRotation;
}

} // namespace

// The result is dereferenced unchecked, so view must name a scene that the active part has.
Drawing_Scene& CProject::ActiveScene(int view) const { return *ActivePart().GetDrawingScene(view); }

bool CProject::HasLoadedContoursOrBitmaps(const Part& part)
{
    // 3D operations don't count; one other operation with input is enough. DrawView relies on this
    // to show contours or bitmaps while no geometry is loaded.
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        const Operation_Base* operation = part.GetOperation(i);
        if (operation->GetKind() != OperationKind_3D && operation->HasInput())
            return true;
    }
    return false;
}

// ------------------------------------------------------------ render contexts

bool CProject::CreateRenderContext(ViewSurface* surface, std::int64_t* context)
{
    // Ownership leaves the unique_ptr and goes into the handle, which the caller must give back to
    // OpenGLDestroyRenderContext. A null surface stores 0 and still returns true, so the caller
    // has to look at the handle, not at the return value.
    std::unique_ptr<ViewRenderContext> made = surface ? surface->CreateRenderContext() : nullptr;
    *context = reinterpret_cast<std::int64_t>(made.release());
    return true;
}

bool CProject::OpenGLCreateRenderContext(std::int64_t canvas, std::int64_t* context)
{
    CanvasViewSurface surface = CanvasOf(canvas);
    // The handle is tested because the address of the local wrapper is never null, even when it
    // wraps a null canvas.
    return CreateRenderContext(canvas ? &surface : nullptr, context);
}

bool CProject::OpenGLCreateRenderContextHDC(std::int64_t surface, std::int64_t* context)
{
    return CreateRenderContext(SurfaceOf(surface), context);
}

bool CProject::OpenGLDestroyRenderContext(std::int64_t context)
{
    // Deleting a null pointer does nothing, so a handle of 0 is accepted.
    delete ContextOf(context);
    return true;
}

// ------------------------------------------------------------ drawing

bool CProject::DrawView(ViewSurface* surface, ViewRenderContext* context, int view, bool fast)
{
    const Preferences& prefs = *ThePreferences();
    prefs.CheckExecutableVersion();
    // The early ways out return true: they mean that nothing was drawn, not that drawing failed.
    // Only a non-zero result of DrawScene makes this method return false.
    if (!project_)
        return true;
    // Without a surface or a context that can be made current there is
    // nothing to draw on, and the surface stays as it was.
    if (!surface || !surface->MakeCurrent(context))
        return true;
    const ViewRect client = surface->ClientRect();
    const int width = client.Width(), height = client.Height();
    InitGLState(prefs.GetColorBackground());
    Part* active = GetActivePartIfAny();
    if (!active) {
        // A project without parts (a script removed the last) shows an
        // empty view.
        SetGLViewport(0, 0, width, height, 0.0, 1.0);
        gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl().Finish();
        surface->SwapBuffers();
        gl().Finish();
        return true;
    }
    Part& part = *active;
    Drawing_Scene& scene = *part.GetDrawingScene(view);
    // The size is kept in the scene's view, where GetLayoutSize later reads the viewports to add
    // up a layout.
    scene.GetView().SetViewport(client);
    bool result = true;
    if (Model().IsGeometryLoaded() || HasLoadedContoursOrBitmaps(part)) {
        // Results that no longer fit the part are hidden in this view before anything is drawn.
        // The validation runs only when some result is shown.
        if (part.IsAnyCalculatedResultShown() && !ValidateActivePart())
            part.ShowCalculationDrawings(false, view);
        // The last argument grows with the scene: a scale of 100 gives 102, while the views
        // without a scene pass 1.0.
        SetGLViewport(0, 0, width, height, 0.0, SceneViewScale(scene) + 2.0);
        gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A reference to this view's own counter, so the changes below last until the next
        // drawing. It counts interrupted drawings in a row.
        int& stops = stoppedPictures_[view];
        // While the counter is below the limit, drawing can stop for a waiting user. Once the
        // limit is reached no such test is passed, so steady input can't keep the view from being
        // completed for ever. The object must exist before DrawScene starts and is asked
        // afterwards whether it stopped the drawing.
        DrawingInterrupt interrupt(stops < kStopsBeforeWholePicture
                                       ? std::function<bool()>([surface] { return surface->UserWaiting(); })
                                       : nullptr);
        // The caller's wish for a fast picture counts only if the preferences allow quick dynamic
        // drawing.
        const int e = DrawScene(scene, fast && prefs.GetQuickDynamicDrawing());
        if (interrupt.Interrupted()) {
            // The picture on screen stays as it was until the whole one is
            // drawn, once the user has what he waited for.
            ++stops;
            // Returning here skips SwapBuffers, which keeps the partial picture off the screen.
            // The result in e is not looked at either, so an interruption is not reported as an
            // error.
            surface->DrawAgainLater();
            return true;
        }
        stops = 0;
        // These two results bring up the memory message; other non-zero ones only make the method
        // return false. In each case what was drawn is still swapped to the screen.
        if (e == 2 || e == kSceneDrawMarkerFailed)
            ShowOutOfMemoryMessage();
        result = e == 0;
    } else {
        SetGLViewport(0, 0, width, height, 0.0, 1.0);
        gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // This comes after both branches have cleared the buffers, so the orientator and title also
    // appear in a view without geometry, and the clear can't wipe them out.
    DrawOrientatorOverlay(scene, width, height);
    if (scene.GetTitleDrawing().IsVisible())
        DrawViewTitle(scene.GetName(), 5, 5, width, height);
    gl().Finish();
    surface->SwapBuffers();
    gl().Finish();
    return result;
}

bool CProject::OpenGLDrawActivePartView(std::int64_t canvas, std::int64_t context, std::int32_t view, bool fast)
{
    CanvasViewSurface surface = CanvasOf(canvas);
    return DrawView(canvas ? &surface : nullptr, ContextOf(context), view, fast);
}

bool CProject::OpenGLDrawActivePartViewHDC(std::int64_t surface, std::int64_t context, std::int32_t view,
                                           bool fast)
{
    return DrawView(SurfaceOf(surface), ContextOf(context), view, fast);
}

bool CProject::DrawActivePartView(std::int32_t view, std::int64_t canvas, bool fast)
{
    CanvasViewSurface surface = CanvasOf(canvas);
    // This context lives for one drawing only. It is declared after the surface and so is
    // destroyed before it.
    const std::unique_ptr<ViewRenderContext> context = canvas ? surface.CreateRenderContext() : nullptr;
    return DrawView(canvas ? &surface : nullptr, context.get(), view, fast);
}

bool CProject::DrawActivePartViewHDC(std::int32_t view, std::int64_t surface, bool fast)
{
    ViewSurface* target = SurfaceOf(surface);
    const std::unique_ptr<ViewRenderContext> context = target ? target->CreateRenderContext() : nullptr;
    // The drawing result is not passed on: unlike the canvas variant, this one answers true in
    // every case.
    DrawView(target, context.get(), view, fast);
    return true;
}

// ------------------------------------------------------------ viewpoints

namespace {

// A view given a number that is no finite number would draw nothing from
// then on.
bool AllFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A screen position as the view takes it, held within the int range.
int ScreenCoordinate(double value)
{
    // Converting a double outside the int range is undefined in C++, hence the clamp first: 3e9
    // becomes 2147483647, and 12.7 is cut to 12. The clamp doesn't stop a NaN, so callers must run
    // AllFinite before this.
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace

bool CProject::SetViewpointRotation(std::int32_t view, double x, double y, double z, std::int32_t code)
{
    // The test comes before the scene is touched, so a refused call returns false and leaves the
    // view as it was. The zooming and panning setters follow the same order.
    if (!AllFinite({x, y, z}))
        return false;
    ActiveScene(view).GetView().SetRotation(x, y, z, code);
    return true;
}

bool CProject::SetViewpointZooming(std::int32_t view, double value, std::int32_t code)
{
    if (!AllFinite({value}))
        return false;
    ActiveScene(view).GetView().SetZooming(value, 0, 0, code);
    return true;
}

bool CProject::SetViewpointZoomingCentre(std::int32_t view, double value, double x, double y, std::int32_t code)
{
    if (!AllFinite({value, x, y}))
        return false;
    ActiveScene(view).GetView().SetZooming(value, ScreenCoordinate(x), ScreenCoordinate(y), code);
    return true;
}

bool CProject::SetViewpointPanning(std::int32_t view, double x, double y, std::int32_t code)
{
    if (!AllFinite({x, y}))
        return false;
    ActiveScene(view).GetView().SetPanning(x, y, code);
    return true;
}

bool CProject::SetViewpointMouseRotation(std::int32_t view, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                         std::int32_t y2)
{
    // Integers can't be infinite or NaN, so this method and the zoom window need no such test.
    ActiveScene(view).GetView().SetMouseRotation(x1, y1, x2, y2);
    return true;
}

bool CProject::SetViewpointZoomWindow(std::int32_t view, std::int32_t left, std::int32_t top, std::int32_t right,
                                      std::int32_t bottom)
{
    ActiveScene(view).GetView().ZoomWindow(left, top, right, bottom);
    return true;
}

bool CProject::SetViewpoint(std::int32_t view, std::int32_t code)
{
    ActiveScene(view).SetStandardView(code, DefaultViewRotation());
    return true;
}

bool CProject::GetViewpointRotation(std::int32_t view, double* x, double* y, double* z)
{
    const Drawing_Scene& scene = ActiveScene(view);
    *x = scene.GetRotationX();
    *y = scene.GetRotationY();
    *z = scene.GetRotationZ();
    return true;
}

void CProject::calculateScreenCoordinates(std::int32_t view, std::int32_t x, std::int32_t y, double* outX,
                                          double* outY, double* outZ)
{
    const Part& part = ActivePart();
    BoundingBox box;
    // The box is worked out anew on each call, so its centre follows changes to the part.
    part.GetSceneBox(box, true, true, true);
    const Point3D centre(box.CentreX(), box.CentreY(), box.CentreZ());
    Point3D translation;
    part.GetTranslation(&translation.x, &translation.y, &translation.z);
    ActiveScene(view).GetView().CalculateScreenCoordinates(x, y, centre, translation, outX, outY, outZ);
}

void CProject::setOperationToolpathsNotToBeDrawn(std::int32_t view)
{
    ActivePart().SetOperationsShown(false, view, nullptr);
}

// ------------------------------------------------------------ dialogs and menu

bool CProject::EditViewpointInDialog(std::int32_t view)
{
    Drawing_Scene& scene = ActiveScene(view);
    IProjectDialogs* dialogs = DialogsOrRefusal(kStrDialogHeadless, "EditViewpointInDialog");
    return dialogs && dialogs->EditViewpoint(scene);
}

bool CProject::EditViewSubjectsInDialog(std::int32_t view)
{
    Drawing_Scene& scene = ActiveScene(view);
    IProjectDialogs* dialogs = DialogsOrRefusal(kStrDialogHeadless, "EditViewSubjectsInDialog");
    if (!dialogs || !dialogs->EditViewSubjects(scene))
        return false;
    // The dialog may have switched on results that are out of date, so they get the same check as
    // in DrawView. Hiding them doesn't alter the answer: the edit still counts as accepted.
    Part& part = ActivePart();
    if (part.IsAnyCalculatedResultShown() && !ValidateActivePart())
        part.ShowCalculationDrawings(false, view);
    return true;
}

bool CProject::ShowContextMenuForView(std::int64_t ownerWindow)
{
    auto* owner = reinterpret_cast<wxWindow*>(ownerWindow);
    if (!owner)
        return false;
    wxMenu menu;
    menu.Append(WxIdOf(kCommandViewSubjects), wxString::FromUTF8(LoadStr(kCommandViewSubjects)));
    menu.Append(WxIdOf(kCommandViewViewpoint), wxString::FromUTF8(LoadStr(kCommandViewViewpoint)));
    // This waits until the menu closes and returns the wx id of the choice, or wxID_NONE if the
    // user dismissed it. The id is turned back into the kernel's command number before it is
    // compared.
    const int chosen = owner->GetPopupMenuSelectionFromUser(menu);
    // The view takes the command by its own number.
    const int command = chosen == wxID_NONE ? 0 : CommandOfWxId(chosen);
    if (command == kCommandViewSubjects || command == kCommandViewViewpoint) {
        // The selection call only reports the choice, so the command event is made here and
        // handled before the method returns.
        wxCommandEvent event(wxEVT_MENU, command);
        event.SetEventObject(owner);
        owner->GetEventHandler()->ProcessEvent(event);
    }
    return true;
}

// ------------------------------------------------------------ layouts

bool CProject::SetWindowLayoutOfActivePart(std::int32_t layout)
{
    ActivePart().SetWindowLayout(layout);
    return true;
}

bool CProject::GetWindowLayoutOfActivePart(std::int32_t* layout)
{
    *layout = ActivePart().GetWindowLayout();
    return true;
}

void CProject::GetLayoutSize(int layout, ViewRect& out) const
{
    // For an unknown layout out keeps its old content, so the caller should set it beforehand.
    if (layout < 0 || layout > 5)
        return;
    const Part& part = ActivePart();
    auto w = [&](int i) { return part.GetDrawingScene(i)->GetView().viewport.Width(); };
    auto h = [&](int i) { return part.GetDrawingScene(i)->GetView().viewport.Height(); };
    int width = 0, height = 0;
    switch (layout) {
    case 0: width = w(0); height = h(0); break;
    // Two columns and two rows, with view 3 counted below view 0: widths 400 and 400 with heights
    // 300 and 300 give 800 by 600.
    case 1: width = w(0) + w(1); height = h(0) + h(3); break;
    case 2:
    case 3: width = w(0) + w(1); height = h(0); break;
    case 4: width = w(0); height = h(0) + h(1); break;
    case 5: width = w(0) + w(1) + w(2); height = h(0); break;
    }
    out = {0, 0, width, height};
}

void CProject::SplitLayoutRect(int layout, const ViewRect& r, ViewRect out[4])
{
    // out must have room for four rectangles; if the layout can't be placed, all four are emptied.
    if (!PlaceLayoutViews(layout, r, out)) {
        for (int i = 0; i < 4; ++i)
            out[i] = {};
        return;
    }
    // GL counts window rows from the bottom.
    const int height = r.Height();
    for (int i = 0; i < ViewsShownInLayout(layout) && height >= 0 && r.Width() >= 0; ++i) {
        // Both edges are computed before either is written, as each needs the other's old value.
        // In a height of 600, a view from 0 to 300 becomes 300 to 600, so top stays the smaller
        // number and the view keeps its height.
        const int top = height - out[i].bottom, bottom = height - out[i].top;
        out[i].top = top;
        out[i].bottom = bottom;
    }
}

} // namespace kx
