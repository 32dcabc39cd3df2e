#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "drawing/GLFunctions.h"
#include "model/Preferences.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kxtest {

// One recorded GL call: its name without the gl prefix and its arguments as
// doubles (a float-vector argument contributes its four values).
struct GLCall {
    std::string name;
    std::vector<double> args;
};

// Replaces the GL table with one that records every call while it lives.
class GLRecorder {
public:
    GLRecorder();
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    std::vector<GLCall> calls;
    bool failQuadric = false;

    std::size_t Count(const std::string& name) const;
    std::vector<GLCall> Only(const std::string& name) const;
    // The names in call order, only of those listed.
    std::vector<std::string> Sequence(const std::vector<std::string>& names) const;
    // The number of vertices after each Begin, in call order.
    std::vector<int> VerticesPerBegin() const;
};

// Default preferences as the model's global for a test's lifetime.
class TestPreferences {
public:
    TestPreferences();
    ~TestPreferences();

private:
    TempDir dir;
    ScopedRegistry registry;
    ScriptedUserInterface ui;

public:
    kx::Preferences prefs;
};

} // namespace kxtest
