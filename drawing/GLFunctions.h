/*
 * Lists GL and GLU entry points once as an X-macro and builds from it a struct of function
 * pointers, through which drawing code makes its calls. A call such as gl().Begin(mode) looks up
 * the table installed at that moment and calls through its pointer, so swapping the table
 * redirects such calls without touching the callers. The installed table is one setting shared by
 * all callers. SetGLFunctions keeps only the address it is given, so a custom table must outlive
 * its use, and a reference taken from gl() earlier goes on naming the old table after a switch.
 */
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

namespace kx {

// Every GL and GLU entry point the drawings use, as one list so that the
// table, the default bindings and a test's recorder are written once each.
// X(return type, name, parameter list, argument list)
#define KX_GL_FUNCTIONS(X)                                                                       \
    X(void, Begin, (GLenum mode), (mode))                                                        \
    X(void, End, (), ())                                                                         \
    X(void, Vertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                          \
    X(void, Normal3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                          \
    X(void, Color3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))                              \
    X(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                \
    X(void, Materialfv, (GLenum face, GLenum name, const GLfloat* v), (face, name, v))          \
    X(void, Materialf, (GLenum face, GLenum name, GLfloat v), (face, name, v))                  \
    X(void, Lightfv, (GLenum light, GLenum name, const GLfloat* v), (light, name, v))           \
    X(void, LightModeli, (GLenum name, GLint v), (name, v))                                     \
    X(void, Enable, (GLenum cap), (cap))                                                         \
    X(void, Disable, (GLenum cap), (cap))                                                        \
    X(void, PolygonMode, (GLenum face, GLenum mode), (face, mode))                              \
    X(void, ShadeModel, (GLenum mode), (mode))                                                   \
    X(void, LineStipple, (GLint factor, GLushort pattern), (factor, pattern))                   \
    X(void, PushMatrix, (), ())                                                                  \
    X(void, PopMatrix, (), ())                                                                   \
    X(void, LoadIdentity, (), ())                                                                \
    X(void, MatrixMode, (GLenum mode), (mode))                                                   \
    X(void, Translated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                        \
    X(void, Rotated, (GLdouble a, GLdouble x, GLdouble y, GLdouble z), (a, x, y, z))            \
    X(void, Scaled, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                            \
    X(void, Ortho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),    \
      (l, r, b, t, n, f))                                                                        \
    X(void, LogicOp, (GLenum opcode), (opcode))                                                  \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                   \
    X(void, DepthRange, (GLclampd n, GLclampd f), (n, f))                                       \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                    \
    X(void, DepthFunc, (GLenum func), (func))                                                    \
    X(void, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))         \
    X(void, ClearDepth, (GLclampd d), (d))                                                       \
    X(void, Clear, (GLbitfield mask), (mask))                                                    \
    X(void, Fogi, (GLenum name, GLint v), (name, v))                                            \
    X(void, Fogf, (GLenum name, GLfloat v), (name, v))                                          \
    X(void, Fogfv, (GLenum name, const GLfloat* v), (name, v))                                  \
    X(void, Flush, (), ())                                                                       \
    X(void, Finish, (), ())                                                                      \
    X(void, PixelStorei, (GLenum name, GLint v), (name, v))                                     \
    X(void, RasterPos3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                       \
    X(void, Bitmap,                                                                              \
      (GLsizei w, GLsizei h, GLfloat xo, GLfloat yo, GLfloat xm, GLfloat ym, const GLubyte* b),  \
      (w, h, xo, yo, xm, ym, b))                                                                 \
    X(void, DeleteTextures, (GLsizei n, const GLuint* names), (n, names))                       \
    X(void, BlendFunc, (GLenum s, GLenum d), (s, d))                                            \
    X(void, PointSize, (GLfloat size), (size))                                                  \
    X(void, ColorMaterial, (GLenum face, GLenum mode), (face, mode))                            \
    X(GLUquadric*, uNewQuadric, (), ())                                                          \
    X(void, uDeleteQuadric, (GLUquadric * q), (q))                                              \
    X(void, uQuadricOrientation, (GLUquadric * q, GLenum o), (q, o))                            \
    X(void, uCylinder, (GLUquadric * q, GLdouble b, GLdouble t, GLdouble h, GLint sl, GLint st), \
      (q, b, t, h, sl, st))                                                                      \
    X(void, uDisk, (GLUquadric * q, GLdouble in, GLdouble out, GLint sl, GLint lo),             \
      (q, in, out, sl, lo))

// The table the drawings call through: gl().Begin(GL_LINES) is glBegin,
// gl().uCylinder(...) is gluCylinder.
struct GLFunctions {
// Turns a list row into one function pointer member with the row's return type and parameter list:
// the Color3f row becomes void(*Color3f)(GLfloat r, GLfloat g, GLfloat b). The argument list is
// not needed for a declaration and is dropped here; it serves an expansion that has to forward a
// call. The name is also pasted after "gl" to find the real function, which is why the GLU rows
// start with a u: uDisk becomes gluDisk, while Begin becomes glBegin.
#define KX_GL_MEMBER(ret, name, params, args) ret(*name) params;
    // The members stand in list order, and the default table is filled by position from the same
    // list, so adding, removing or moving a row changes both together. A table filled by hand in
    // the same way must follow that order, and pointers left off its end are null. Calling a null
    // pointer is undefined behaviour, so a custom table needs a value for each function its
    // drawing code calls; copying SystemGLFunctions() and replacing single members gives a full
    // one.
    KX_GL_FUNCTIONS(KX_GL_MEMBER)
#undef KX_GL_MEMBER
};

// The table in use; the real GL and GLU unless a test installed another.
const GLFunctions& gl();
// The bindings to the real libraries.
const GLFunctions& SystemGLFunctions();
// Installs a table (a recorder in tests); nullptr restores the real one.
void SetGLFunctions(const GLFunctions* table);

} // namespace kx
