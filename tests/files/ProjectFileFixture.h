#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/File_KxProject.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kxtest {

inline constexpr const char* kBallCutter = "Ball nose, radius 3 = diameter 6 mm";

// Tool libraries on a drivers folder of their own: the machines "Mill 3"
// (three axes, the library's default) and "Mill 45" (rotation and 5th
// axis, other speeds), the cutters "Ball nose, radius 3 = diameter 6 mm"
// (the default) and "Flat 10". The project file reader looks names up in
// them; the default project starts empty.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences = std::make_unique<kx::Preferences>(kernel.path().string());
        Put("post.ppr", "[Korvantix PostProcessor]\nVersion = 5.0\n[General]\nName = Post A\n");
        Put("mill3.mch", "[Korvantix Machine]\nVersion = 5.0\nName = Mill 3\nPostProcessor = Post A\n"
                         "DefaultFeedrate = 25\nDefaultSpindlespeed = 18000\n");
        Put("mill45.mch", "[Korvantix Machine]\nVersion = 5.0\nName = Mill 45\nPostProcessor = Post A\n"
                          "HasRotationAxis = 1\nHas5thAxis = 1\nDefaultFeedrate = 40\nDefaultSpindlespeed = 9000\n");
        Put("ball6.ctr", std::string("[Korvantix Cutter]\nVersion = 5.0\nName = ") + kBallCutter +
                             "\nType = 1\nDiameter = 6\nCuttingLength = 20\n");
        Put("flat10.ctr", "[Korvantix Cutter]\nVersion = 5.0\nName = Flat 10\nType = 0\nDiameter = 10\n"
                          "CuttingLength = 25\n");
        const std::string folder = drivers.path().string() + "/";
        posts = std::make_unique<kx::Library_PostProcessor>(folder, "post");
        posts->Load();
        machines = std::make_unique<kx::Library_MillingMachine>(folder, "machine", *posts);
        machines->Load();
        cutters = std::make_unique<kx::Library_Cutter>(folder, "cutter", kBallCutter, *preferences);
        cutters->Load();
        kx::SetProjectFileContext({machines.get(), cutters.get(), &defaultProject, {}});
    }

    void TearDown() override
    {
        kx::SetProjectFileContext({});
        delete defaultProject;
    }

    void Put(const std::string& name, const std::string& text) { WriteFileBytes(drivers / name, text); }

    kx::MillingMachine* Machine(const std::string& name) const
    {
        return static_cast<kx::MillingMachine*>(machines->FindByName(name));
    }
    kx::Cutter* Tool(const std::string& name) const { return static_cast<kx::Cutter*>(cutters->FindByName(name)); }

    std::unique_ptr<kx::KxProject> NewProject() const
    {
        return std::make_unique<kx::KxProject>("", "part", "operation", Machine("Mill 3"), Tool(kBallCutter), false,
                                               nullptr);
    }

    // The project read from INI text; the result of the read.
    static int ReadText(kx::KxProject& project, const std::string& text)
    {
        kx::File_KxProject file("", &project);
        return file.ReadFromString(text);
    }
    static std::string WriteText(kx::KxProject& project)
    {
        kx::File_KxProject file("", &project);
        std::string text;
        EXPECT_TRUE(file.WriteToString(text));
        return text;
    }
    static kx::Operation* Op(kx::KxProject& project, int part, int operation)
    {
        return static_cast<kx::Operation*>(project.GetPart(part)->GetOperation(operation));
    }

    ScopedRegistry registry;
    ScriptedUserInterface ui;
    TempDir kernel;
    TempDir drivers;
    std::unique_ptr<kx::Preferences> preferences;
    std::unique_ptr<kx::Library_PostProcessor> posts;
    std::unique_ptr<kx::Library_MillingMachine> machines;
    std::unique_ptr<kx::Library_Cutter> cutters;
    kx::KxProject* defaultProject = nullptr;
};

// INI text of a one-part project: the project section with the given lines
// (Version 5.0 unless they name one), "Part0" on "Mill 3" and one 3D
// operation section on "Flat 10", each followed by the given lines. Lines
// end in LF only, as a hand-edited file may.
inline std::string OnePartProject(const std::string& projectLines, const std::string& partLines,
                                  const std::string& operationLines)
{
    std::string text = "[Korvantix Project]\n";
    if (projectLines.find("Version") == std::string::npos)
        text += "Version = 5.0\n";
    text += projectLines;
    text += "[Part0]\nName = P\nMachine = Mill 3\nNumberOfOperations = 1\n" + partLines;
    text += "[Part0 Operation0]\nName = Op\nCutter = Flat 10\nOperationType = 1\n" + operationLines;
    return text;
}

} // namespace kxtest
