// Where the program's file dialogs start, as the preferences and the help
// say: Open and Save As in the folder of the project last opened or saved
// (the data folder before that), Write NC-program File in the data folder
// while "Use Data path" is on, whatever folder the geometry came from. And
// the NC Files pane of a new project lists the new project's programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "KernelBoxes.h"
#include "ModalAnswers.h"
#include "RealKernelProgram.h"
#include "app/LeftPane.h"
#include "app/NCFileListView.h"
#include "support/ScriptedUserInterface.h"
#include "support/TestMeshes.h"

namespace {

namespace fs = std::filesystem;

class FileDialogFolders : public kxtest::RealKernelProgram {
protected:
    // The folder the next file dialog starts in, as command id leaves it
    // cancelled.
    fs::path StartOf(int command)
    {
        kxtest::FileDialogCancel cancel;
        app->MainFrame()->RunCommand(command);
        EXPECT_TRUE(cancel.seen) << command;
        return cancel.directory.utf8_string();
    }
    static bool Same(const fs::path& a, const fs::path& b)
    {
        std::error_code error;
        return fs::equivalent(a, b, error);
    }

    kxtest::KernelBoxes boxes{false};
    kxtest::ScriptedUserInterface ui;
    std::unique_ptr<kx::app::CKxApp> app;
};

TEST_F(FileDialogFolders, OpenSaveAsAndWriteNCStartWhereThePreferencesSay)
{
    constexpr int kOpen = 57601;
    constexpr int kSaveAs = 57604;
    constexpr int kWriteNC = 32823;
    const fs::path data = dir / "data";
    const fs::path geometry = dir / "geometry" / "box.stl";
    const fs::path jobs = dir / "jobs";
    fs::create_directories(geometry.parent_path());
    fs::create_directories(jobs);
    kxtest::WriteFileBytes(geometry, kxtest::BoxStl(40, 30, 10));

    // Started on a geometry of another folder, as "Kx box.stl" is.
    app = std::make_unique<kx::app::CKxApp>(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app->InitInstance({geometry.string()}));
    ASSERT_NE(app->MainFrame(), nullptr);
    EXPECT_TRUE(Same(StartOf(kWriteNC), data));
    EXPECT_TRUE(Same(StartOf(kOpen), data));

    // Save As starts in the data folder too; the project goes elsewhere.
    {
        kxtest::FileDialogAnswer answer((jobs / "job.kxj").string());
        app->MainFrame()->RunCommand(kSaveAs);
        EXPECT_TRUE(Same(answer.directory.utf8_string(), data)) << answer.directory;
    }
    ASSERT_TRUE(fs::exists(jobs / "job.kxj"));
    // Open and Save As go where the project was saved; the NC program still
    // to the data folder.
    EXPECT_TRUE(Same(StartOf(kOpen), jobs));
    EXPECT_TRUE(Same(StartOf(kSaveAs), jobs));
    EXPECT_TRUE(Same(StartOf(kWriteNC), data));
    Close(*app);
    app.reset();
}


TEST_F(FileDialogFolders, ANewProjectListsNoneOfTheOldProjectsNCPrograms)
{
    app = std::make_unique<kx::app::CKxApp>(KX_PROGRAM_FOLDER);
    ASSERT_TRUE(app->InitInstance({}));
    ASSERT_NE(app->MainFrame(), nullptr);
    kx::app::CKxNCFileListView* pane = app->MainFrame()->LeftPane()->GetNCListView();
    ASSERT_NE(pane, nullptr);
    const fs::path program = dir / "old.nc";
    kxtest::WriteFileBytes(program, "G0 X0\n");
    ASSERT_TRUE(app->project.AddNCProgram(program.string()));
    pane->FillNCFileList();
    ASSERT_EQ(pane->List()->GetItemCount(), 1);
    ui.answer(kx::kButtonNo); // the question whether to save the old project
    app->MainFrame()->RunCommand(57600);
    EXPECT_EQ(pane->List()->GetItemCount(), 0);
    Close(*app);
    app.reset();
}

} // namespace
