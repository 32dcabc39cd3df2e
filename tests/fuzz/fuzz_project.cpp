// The project file (.kxj) with its parts, operations, chains and NC program
// list: a file that reads is written, and the written text reads and writes
// again to the very same text, and validates. Machines and cutters come
// from small tool libraries of the run's own.

#include "FuzzSupport.h"

#include "files/File_KxProject.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Preferences.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace {

constexpr const char* kBallCutter = "Ball nose, radius 3 = diameter 6 mm";

class Libraries {
public:
    Libraries()
    {
        const std::string drivers = kxfuzz::PathOf("drivers") + "/";
        const std::string kernel = kxfuzz::PathOf("kernel");
        std::filesystem::create_directories(drivers);
        std::filesystem::create_directories(kernel);
        Put(drivers + "post.ppr", "[Korvantix PostProcessor]\nVersion = 5.0\n[General]\nName = Post A\n");
        Put(drivers + "mill3.mch", "[Korvantix Machine]\nVersion = 5.0\nName = Mill 3\nPostProcessor = Post A\n");
        Put(drivers + "mill45.mch", "[Korvantix Machine]\nVersion = 5.0\nName = Mill 45\nPostProcessor = Post A\n"
                                    "HasRotationAxis = 1\nHas5thAxis = 1\n");
        Put(drivers + "ball6.ctr", std::string("[Korvantix Cutter]\nVersion = 5.0\nName = ") + kBallCutter +
                                       "\nType = 1\nDiameter = 6\nCuttingLength = 20\n");
        Put(drivers + "flat10.ctr", "[Korvantix Cutter]\nVersion = 5.0\nName = Flat 10\nType = 0\nDiameter = 10\n"
                                    "CuttingLength = 25\n");
        preferences = std::make_unique<kx::Preferences>(kernel);
        posts = std::make_unique<kx::Library_PostProcessor>(drivers, "post");
        posts->Load();
        machines = std::make_unique<kx::Library_MillingMachine>(drivers, "machine", *posts);
        machines->Load();
        cutters = std::make_unique<kx::Library_Cutter>(drivers, "cutter", kBallCutter, *preferences);
        cutters->Load();
        kx::SetProjectFileContext({machines.get(), cutters.get(), &defaultProject, {}});
    }

    std::unique_ptr<kx::KxProject> NewProject() const
    {
        return std::make_unique<kx::KxProject>("", "part", "operation",
                                               static_cast<kx::MillingMachine*>(machines->FindByName("Mill 3")),
                                               static_cast<kx::Cutter*>(cutters->FindByName(kBallCutter)), false,
                                               nullptr);
    }

private:
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::unique_ptr<kx::Preferences> preferences;
    std::unique_ptr<kx::Library_PostProcessor> posts;
    std::unique_ptr<kx::Library_MillingMachine> machines;
    std::unique_ptr<kx::Library_Cutter> cutters;
    kx::KxProject* defaultProject = nullptr;
};

// The text without the options that an operation's strategy does not have
// (spiral, corners, centre): an operation that changed its strategy keeps
// them, but the reader drops them for a strategy without them, so only a
// strategy's own options must come back. "Strategy" stands before its
// options in every operation section the writer makes.
std::string WithoutForeignStrategyOptions(const std::string& text)
{
    int strategy = -1;
    return kxfuzz::KeepLines(text, [&strategy](std::string_view line) {
        if (line.rfind('[', 0) == 0)
            strategy = -1;
        else if (line.rfind("Strategy = ", 0) == 0)
            strategy = std::atoi(std::string(line.substr(11)).c_str());
        const bool circular = strategy == kx::Strategy_CircularX || strategy == kx::Strategy_CircularY;
        const bool squareSpiral = strategy == kx::Strategy_SpiralIn || strategy == kx::Strategy_SpiralOut;
        const bool rotary = kx::Operation::IsRotaryStrategy(strategy);
        if (line.rfind("StrategyCircularSpiral = ", 0) == 0)
            return circular;
        if (line.rfind("StrategyMachineCorners = ", 0) == 0)
            return squareSpiral || rotary;
        if (line.rfind("StrategyCentre", 0) == 0)
            return rotary;
        return true;
    });
}

bool Read(kx::KxProject& project, const std::string& text)
{
    kx::File_KxProject file("", &project);
    return (file.ReadFromString(text) & kx::kProjectErrorMask) == 0;
}

std::string Write(kx::KxProject& project)
{
    kx::File_KxProject file("", &project);
    std::string text;
    kxfuzz::Check(file.WriteToString(text), "project: a project that was read cannot be written");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: the project file context points into it until exit.
    static const Libraries* libraries = new Libraries();
    auto project = libraries->NewProject();
    if (!Read(*project, std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::string text = Write(*project);

    auto again = libraries->NewProject();
    kxfuzz::Check(Read(*again, text), "project: the written text does not read:\n" + text);
    const std::string textAgain = Write(*again);
    kxfuzz::Check(WithoutForeignStrategyOptions(textAgain) == WithoutForeignStrategyOptions(text),
                  "project: the written text reads as another project:\n" + text + "\n----\n" + textAgain);
    // Validation sizes the grids from what was read: no number of a file
    // may overflow there.
    int part = -1, operation = -1;
    again->Validate(&part, &operation);
    return 0;
}
