/*
 * Stands in for the GL function table so that tests can inspect what drawing code calls.
 * KX_GL_FUNCTIONS is expanded twice: once to define a recording function per entry, once to fill
 * the table with their addresses. Each of these functions turns its arguments into doubles and
 * appends a GLCall to the recorder that the global active points to. The query methods then filter
 * or count that list, and TestPreferences supplies the global preferences that drawing code reads.
 */
#include "GLRecorder.h"

#include <algorithm>

namespace kxtest {

namespace {

GLRecorder* active = nullptr;

// Ends the recursion below. It must be declared first, or the call with no arguments left would
// not find it.
void Push(std::vector<double>&) {}

// Arguments of other types, such as a quadric or bitmap pointer, add nothing, so later arguments
// move up in args. A float pointer must point to at least four values; of a GLuint array only the
// first is kept.
template <typename T, typename... Rest> void Push(std::vector<double>& out, T value, Rest... rest)
{
    if constexpr (std::is_arithmetic_v<T>)
        out.push_back(static_cast<double>(value));
    else if constexpr (std::is_same_v<T, const GLfloat*>)
        out.insert(out.end(), value, value + 4);
    else if constexpr (std::is_same_v<T, const GLuint*>)
        out.push_back(static_cast<double>(value[0]));
    Push(out, rest...);
}

template <typename... Args> void Record(const char* name, Args... args)
{
    if (!active)
        return;
    GLCall call{name, {}};
    Push(call.args, args...);
    active->calls.push_back(std::move(call));
}

// Only its address is used, as a non-null quadric handle.
int quadric;

template <typename R> R Result()
{
    if constexpr (std::is_same_v<R, GLUquadric*>)
        return active && active->failQuadric ? nullptr : reinterpret_cast<GLUquadric*>(&quadric);
    else
        return R();
}

#define KX_RECORD(ret, name, params, args)                                                                           \
    ret Rec##name params                                                                                             \
    {                                                                                                                \
        Record(#name KX_UNPACK args);                                                                                \
        return Result<ret>();                                                                                        \
    }
// Puts a comma before the arguments only if there are some, so a function without parameters
// becomes Record("End") with no stray comma.
#define KX_UNPACK(...) __VA_OPT__(, ) __VA_ARGS__
KX_GL_FUNCTIONS(KX_RECORD)
#undef KX_RECORD

const kx::GLFunctions recorderTable = {
#define KX_BIND(ret, name, params, args) &Rec##name,
    KX_GL_FUNCTIONS(KX_BIND)
#undef KX_BIND
};

} // namespace

GLRecorder::GLRecorder()
{
    // There is one active recorder. A second one takes over the calls, and once it is destroyed
    // the first records nothing more, so read an outer recorder's calls before relying on them
    // after a nested one.
    active = this;
    kx::SetGLFunctions(&recorderTable);
}

GLRecorder::~GLRecorder()
{
    kx::SetGLFunctions(nullptr);
    active = nullptr;
}

std::size_t GLRecorder::Count(const std::string& name) const
{
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const GLCall& c) { return c.name == name; }));
}

std::vector<GLCall> GLRecorder::Only(const std::string& name) const
{
    std::vector<GLCall> out;
    for (const auto& c : calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

std::vector<std::string> GLRecorder::Sequence(const std::vector<std::string>& names) const
{
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (std::find(names.begin(), names.end(), c.name) != names.end())
            out.push_back(c.name);
    return out;
}

// End is not looked at: a vertex counts towards the latest Begin, and vertices before the first
// Begin are skipped.
std::vector<int> GLRecorder::VerticesPerBegin() const
{
    std::vector<int> sizes;
    for (const auto& c : calls) {
        if (c.name == "Begin")
            sizes.push_back(0);
        else if (c.name == "Vertex3d" && !sizes.empty())
            ++sizes.back();
    }
    return sizes;
}

// prefs is declared last in the class, so the directory, registry and user interface exist before
// it and outlive it.
TestPreferences::TestPreferences() : prefs(dir.path().string() + "/kernel")
{
    prefs.SetDefaultColors();
    kx::SetThePreferences(&prefs);
}

// The global is cleared before prefs is destroyed, so it does not dangle.
TestPreferences::~TestPreferences() { kx::SetThePreferences(nullptr); }

} // namespace kxtest
