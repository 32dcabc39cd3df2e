/*
 * Deletes a nonzero texture name on destruction, needing a current context.
 */
#include "drawing/GLTexture.h"

#include "drawing/GLFunctions.h"

namespace kx {

GLTexture::~GLTexture()
{
    if (name != 0)
        gl().DeleteTextures(1, &name);
}

} // namespace kx
