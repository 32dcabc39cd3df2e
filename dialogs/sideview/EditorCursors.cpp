/*
 * Supplies the mouse pointer for a state of the freeform editing. The first call of
 * FreeformCursorImage makes all the cursors, from stock shapes or through FromImage from XPM
 * pictures, and keeps them in function statics. Later calls just pick one, so the returned
 * reference stays good until the program ends.
 */
#include "dialogs/sideview/EditorCursors.h"

#include <wx/image.h>

#include "resources/kernel/cursors/add_point.xpm"
#include "resources/kernel/cursors/delete_point.xpm"
#include "resources/kernel/cursors/delete_point_at.xpm"
#include "resources/kernel/cursors/delete_polygon.xpm"
#include "resources/kernel/cursors/move_edge.xpm"
#include "resources/kernel/cursors/move_point.xpm"

namespace kx {

namespace {

wxCursor FromImage(const char* const* xpm, int hotX, int hotY)
{
    wxImage image(xpm);
    // The hot spot is the pixel that counts as the pointer's position. wxCursor reads it from
    // these options while it is built, so they have to be set first.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
    return wxCursor(image);
}

} // namespace

const wxCursor& FreeformCursorImage(FreeformCursor cursor)
{
    // Made on first use: a cursor needs the display, which is open by then.
    static const wxCursor arrow(wxCURSOR_ARROW);
    static const wxCursor sizeNS(wxCURSOR_SIZENS);
    static const wxCursor cross(wxCURSOR_CROSS);
    // The hot spot numbers belong to the pictures: a redrawn picture whose active pixel moves
    // needs new ones here.
    static const wxCursor movePoint = FromImage(move_point_xpm, 7, 7);
    static const wxCursor moveEdge = FromImage(move_edge_xpm, 7, 7);
    static const wxCursor addPoint = FromImage(add_point_xpm, 5, 5);
    static const wxCursor deletePointAt = FromImage(delete_point_at_xpm, 5, 5);
    static const wxCursor deletePoint = FromImage(delete_point_xpm, 5, 5);
    static const wxCursor pen(wxCURSOR_PENCIL);
    static const wxCursor deletePolygon = FromImage(delete_polygon_xpm, 5, 5);
    static const wxCursor noPolygon(wxCURSOR_NO_ENTRY);
    static const wxCursor movePolygon(wxCURSOR_HAND);
    switch (cursor) {
    case FreeformCursor::SizeNS: return sizeNS;
    case FreeformCursor::Cross: return cross;
    case FreeformCursor::MovePoint: return movePoint;
    case FreeformCursor::MoveEdge: return moveEdge;
    case FreeformCursor::AddPoint: return addPoint;
    case FreeformCursor::DeletePointAt: return deletePointAt;
    case FreeformCursor::DeletePoint: return deletePoint;
    case FreeformCursor::Pen: return pen;
    case FreeformCursor::DeletePolygon: return deletePolygon;
    case FreeformCursor::NoPolygon: return noPolygon;
    case FreeformCursor::MovePolygon: return movePolygon;
    // Arrow leaves the switch, so the return below also covers a value outside the enumeration.
    // Without a default case, compilers can warn about a new enumerator that is not handled.
    case FreeformCursor::Arrow: break;
    }
    return arrow;
}

} // namespace kx
