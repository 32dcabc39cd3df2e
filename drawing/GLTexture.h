#pragma once

#include <GL/gl.h>

namespace kx {

// One GL texture name, 0 for none; the texture goes with its holder.
class GLTexture {
public:
    GLTexture() = default;
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;
    ~GLTexture();

    GLuint name = 0;
};

} // namespace kx
