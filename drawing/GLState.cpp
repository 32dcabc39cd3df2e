/*
 * Sets fixed-function GL state through the current gl() table: colours, viewport with projection,
 * light, and the defaults for a draw. InitGLState uses ColorToGL for the background and SetGLLight
 * for the light, while SetGLViewport is called separately and replaces both matrices, leaving the
 * modelview one current.
 */
#include "drawing/GLState.h"

#include "drawing/GLFunctions.h"

namespace kx {

void ColorToGL(float out[4], ColorRef color)
{
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 / 255 = 0.502 and blue 1.
    out[0] = static_cast<float>(color & 0xFF) / 255.0f;
    out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

void SetColor(ColorRef color)
{
    float c[4];
    ColorToGL(c, color);
    gl().Color3f(c[0], c[1], c[2]);
}

void SetGLViewport(int x, int y, int width, int height, double nearPlane, double farPlane)
{
    const auto& g = gl();
    g.Viewport(x, y, width, height);
    g.MatrixMode(GL_PROJECTION);
    // Ortho multiplies the current matrix, so without this reset each call would compound the one
    // before.
    g.LoadIdentity();
    // Integer halves, truncated: a 301 wide viewport spans -150 .. 150.
    const int halfW = width / 2;
    const int halfH = height / 2;
    g.Ortho(-halfW, halfW, -halfH, halfH, nearPlane, farPlane);
    if (nearPlane == 0.0)
        g.DepthRange(0.1, 1.0);
    else if (farPlane == 0.0)
        g.DepthRange(0.0, 0.1);
    else
        g.DepthRange(0.0, 1.0);
    g.MatrixMode(GL_MODELVIEW);
    g.LoadIdentity();
    g.Scissor(x, y, width, height);
}

void SetGLLight()
{
    static const GLfloat position[4] = {-0.25f, 0.25f, 1.0f, 0.0f};
    static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const auto& g = gl();
    // GL transforms a light position by the modelview matrix current at the call, so the identity
    // keeps the light still while the scene turns; the pops below bring the caller's matrices
    // back.
    g.MatrixMode(GL_PROJECTION);
    g.PushMatrix();
    g.LoadIdentity();
    g.MatrixMode(GL_MODELVIEW);
    g.PushMatrix();
    g.LoadIdentity();
    g.Enable(GL_LIGHT0);
    g.Lightfv(GL_LIGHT0, GL_POSITION, position);
    g.Lightfv(GL_LIGHT0, GL_AMBIENT, white);
    g.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
    g.Lightfv(GL_LIGHT0, GL_SPECULAR, white);
    g.MatrixMode(GL_PROJECTION);
    g.PopMatrix();
    g.MatrixMode(GL_MODELVIEW);
    g.PopMatrix();
}

void InitGLState(ColorRef background)
{
    static const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static const GLfloat specular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const auto& g = gl();
    float bg[4];
    ColorToGL(bg, background);
    g.Enable(GL_AUTO_NORMAL);
    g.Enable(GL_NORMALIZE);
    g.DepthFunc(GL_LEQUAL);
    g.Enable(GL_DEPTH_TEST);
    g.ClearColor(bg[0], bg[1], bg[2], 1.0f);
    g.ClearDepth(1.0);
    g.ShadeModel(GL_FLAT);
    g.Disable(GL_LINE_STIPPLE);
    SetGLLight();
    g.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    g.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    g.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 10.0f);
    g.Fogi(GL_FOG_MODE, GL_LINEAR);
    // Fog takes the background colour, so that fogged parts fade into it; fog itself is not
    // enabled here.
    g.Fogfv(GL_FOG_COLOR, bg);
    g.Fogf(GL_FOG_DENSITY, 1.0f);
    g.Enable(GL_SCISSOR_TEST);
}

} // namespace kx
