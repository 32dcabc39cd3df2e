// File New, File Open and the end of the program while a calculation runs
// on the kernel's worker: each ends the calculation first and the program
// goes on (or ends) cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "KernelBoxes.h"
#include "RealKernelProgram.h"
#include "app/KxApp.h"
#include "common/UserInterface.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/WavySheet.h"

namespace {

using namespace kx;
using namespace kx::app;
namespace fs = std::filesystem;

using CalculationCommands = kxtest::RealKernelProgram;

TEST_F(CalculationCommands, NewOpenAndExitEndTheCalculationFirst)
{
    const fs::path sheet = dir / "sheet.stl";
    kxtest::WriteWavySheet(sheet);
    const fs::path saved = dir / "data" / "job.kxj";
    const struct {
        const char* command;
        std::function<void(CKxApp&)> run;
    } cases[] = {
        {"File New", [](CKxApp& app) { EXPECT_TRUE(app.FileNew()); }},
        {"File Open", [&](CKxApp& app) { EXPECT_TRUE(app.OpenDocumentFile(saved.string())); }},
        {"Exit", [this](CKxApp& app) { Close(app); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        kxtest::KernelBoxes kernelBoxes(false);
        kxtest::ScriptedUserInterface ui; // the program's own questions: the default answers
        ui.answer(kButtonNo);             // do not save the changes
        CKxApp app(KX_PROGRAM_FOLDER);
        ASSERT_TRUE(app.InitInstance({}));
        ASSERT_TRUE(app.project.LoadGeometry(false, sheet.string()));
        if (!fs::exists(saved)) {
            ASSERT_TRUE(app.project.Save(saved.string()));
        }
        // A fine grid: the calculation runs on long after its start returned.
        app.project.OperationSetPrecision(0.05, 0.05);
        ASSERT_TRUE(app.project.CalculateToolpaths(0));
        ASSERT_TRUE(app.project.IsCalculating()) << "the calculation ended before the command came";

        c.run(app);
        if (app.project) {
            EXPECT_FALSE(app.project.IsCalculating());
        }
        Close(app);
    }
}

} // namespace
