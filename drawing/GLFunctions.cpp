/*
 * Fills one table with the addresses of the linked GL and GLU functions and keeps the pointer
 * through which gl() hands out the current table.
 */
#include "drawing/GLFunctions.h"

namespace kx {

namespace {

const GLFunctions systemTable = {
#define KX_GL_BIND(ret, name, params, args) &gl##name,
    KX_GL_FUNCTIONS(KX_GL_BIND)
#undef KX_GL_BIND
};

const GLFunctions* current = &systemTable;

} // namespace

const GLFunctions& gl() { return *current; }

const GLFunctions& SystemGLFunctions() { return systemTable; }

void SetGLFunctions(const GLFunctions* table) { current = table ? table : &systemTable; }

} // namespace kx
