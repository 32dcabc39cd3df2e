/*
 * Tries a 32-bit depth buffer on the display and otherwise returns the same attributes with 24
 * bits.
 */
#include "common/wx/ViewCanvasAttributes.h"

namespace kx {

namespace {

wxGLAttributes AttributesWithDepth(int depthBits)
{
    wxGLAttributes attributes;
    // EndList terminates the list, so it comes last.
    attributes.PlatformDefaults().RGBA().MinRGBA(8, 8, 8, 0).DoubleBuffer().Depth(depthBits).EndList();
    return attributes;
}

} // namespace

wxGLAttributes ViewCanvasAttributes()
{
    wxGLAttributes deep = AttributesWithDepth(32);
    if (wxGLCanvas::IsDisplaySupported(deep))
        return deep;
    return AttributesWithDepth(24);
}

} // namespace kx
