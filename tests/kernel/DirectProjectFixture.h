#pragma once

// The kernel started on private folders and its project object made
// directly, holding a new project: the view and printing methods are called
// as C++ with surfaces of the test's own.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "KernelTestSupport.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "support/ScriptedUserInterface.h"

class DirectProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<kx::CKxKernelApp>(folders.kernelFolder(), "/usr/bin/kx");
        ASSERT_TRUE(app->InitInstance());
        object = kx::CProject::Create();
        project = static_cast<kx::CProject*>(object);
        ASSERT_TRUE(project->New());
    }
    void TearDown() override
    {
        if (object)
            object->Release();
        app->ExitInstance();
    }

    // A closed cube of 10 mm at the origin, from a text STL file, as the
    // project's geometry.
    void LoadCube()
    {
        const std::string path = (folders.dir / "cube.stl").string();
        std::ofstream out(path);
        out << "solid cube\n";
        const double v[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
        const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                  {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& f : faces) {
            out << " facet normal 0 0 0\n  outer loop\n";
            for (int k : f)
                out << "   vertex " << v[k][0] << ' ' << v[k][1] << ' ' << v[k][2] << '\n';
            out << "  endloop\n endfacet\n";
        }
        out << "endsolid cube\n";
        out.close();
        ASSERT_TRUE(project->LoadGeometry(false, path));
    }

    KernelFolders folders;
    kxtest::ScriptedUserInterface ui;
    std::unique_ptr<kx::CKxKernelApp> app;
    kx::IDispatch* object = nullptr;
    kx::CProject* project = nullptr;
};
