// The commands of the menu, tool bar and accelerators that the document and
// the application handle: each becomes one or two kernel calls and a
// refresh of the panes.
#include "app/AboutDlg.h"
#include "app/AppTexts.h"
#include "app/DrawFrame.h"
#include "app/KxApp.h"
#include "app/KxDoc.h"
#include "app/KxMainFrame.h"

namespace kx::app {

// Frame commands come first: CKxMainFrame::RunCommand asks here only for an id its own handler
// left. True means the id is known here, not that the work succeeded; a cancelled or failed
// calculation also returns true. False passes the id on to CKxApp::OnCommand.
bool CKxDoc::OnCommand(int id)
{
    CKxApp& app = TheApp();
    CProjectProxy& project = app.project;
    CKxMainFrame* frame = app.MainFrame();
    // View 0 stands in when there is no frame, since the kernel calls below need a view index in
    // any case.
    const int view = frame ? frame->ActiveViewIndex() : 0;
    auto treeStates = [&] { project.UpdateTreeItemStates(view); };
    auto redraw = [&] {
        if (frame)
            frame->RedrawViews();
    };
    auto refreshTree = [&] {
        if (frame)
            frame->RefreshTree();
    };
    // Calculations: the call, the tree states and a redraw, also after a
    // cancel or a failure, which take away what the run drew meanwhile.
    auto calculate = [&](auto call) {
        const bool ok = call();
        treeStates();
        redraw();
        return ok;
    };
    switch (id) {
    case 57603:
        OnFileSave();
        return true;
    case 57604:
        OnFileSaveAs();
        return true;
    case 32772:
        LoadGeometryFile({});
        return true;
    case 32773:
        project.SaveGeometry(false);
        return true;
    case 32775:
        project.ShowHideGeometryInformation();
        return true;
    case 32810:
        // A false result skips both refreshes; the part edit below refreshes whatever its call
        // returned.
        if (project.EditProject()) {
            refreshTree();
            redraw();
        }
        return true;
    case 32811:
        project.EditPart();
        refreshTree();
        redraw();
        return true;
    case 32812:
        calculate([&] { return project.EditOperation(); });
        return true;
    case 32821:
        calculate([&] { return project.CalculateToolpaths(view); });
        return true;
    case 32823:
        project.WriteNCProgram(view);
        redraw();
        treeStates();
        // The list in the left pane is filled again here because none of the refreshes above
        // reaches it.
        if (frame)
            frame->FillNCFileList();
        return true;
    case 32864:
        project.CalculateMillingTime(view);
        treeStates();
        return true;
    case 32870:
        calculate([&] { return project.CalculateSimulation(view); });
        return true;
    case 32820:
        calculate([&] { return project.CalculateZGrids(view); });
        return true;
    case 32869:
        if (calculate([&] { return project.CalculateAllToolpaths(view); }))
            treeStates();
        return true;
    case 32825:
        project.SendNCProgramToOutput(std::string());
        return true;
    case 32879:
        project.SendToolpathToNCOutput(view);
        return true;
    case 32899:
        project.SaveGrid(0);
        return true;
    case 32900:
        project.SaveGrid(1);
        return true;
    default:
        return false;
    }
}

// The last handler in the chain: an id arrives here after the frame and the document have both
// left it, and false makes it unhandled for RunCommand.
bool CKxApp::OnCommand(int id)
{
    CKxMainFrame* frame = MainFrame();
    switch (id) {
    case 57600:
        FileNew();
        return true;
    case 57601:
        FileOpen();
        return true;
    case 57665:
        // Close goes through the frame's close event without force, so OnClose can still ask about
        // changes and refuse. Destroying the frame here would skip that question.
        if (frame)
            frame->Close();
        return true;
    case 32830:
        MakeObject<CLibraryMillingMachineProxy>().EditInDialog(project.Get());
        return true;
    case 32831:
        MakeObject<CLibraryPostProcessorProxy>().EditInDialog(project.Get());
        return true;
    case 32832:
        // The dialog stands before the frame test so that it opens without a frame too; the panes
        // are refreshed only when it returns true and a frame is there to show them.
        if (MakeObject<CLibraryCutterProxy>().EditInDialog(project.Get()) && frame) {
            frame->RefreshTree();
            frame->RedrawViews();
        }
        return true;
    case 32873:
        MakeObject<CDefaultSetProxy>().EditProjectInDialog(false);
        return true;
    case 32833:
        MakeObject<CDefaultSetProxy>().EditPartInDialog();
        return true;
    case 32834:
        MakeObject<CDefaultSetProxy>().EditOperationInDialog();
        return true;
    case 32874:
        MakeObject<CDefaultSetProxy>().EditOperation2DInDialog(false);
        return true;
    case 32883:
        MakeObject<CDefaultSetProxy>().EditOperationBitmapInDialog(false);
        return true;
    case 32835: {
        double x = 0, y = 0, z = 0;
        // The defaults dialog starts from the rotation of the active view, so the rotation must be
        // read before the dialog is made.
        project.GetViewpointRotation(frame ? frame->ActiveViewIndex() : 0, &x, &y, &z);
        MakeObject<CDefaultSetProxy>().EditViewInDialog(x, y, z);
        return true;
    }
    case 32836:
        EditPreferences();
        return true;
    case 57664:
        CAboutDlg(frame).DoModal();
        return true;
    default:
        return false;
    }
}

// A false result of the dialog ends the method before anything is touched. Otherwise the order is:
// the document, then the panes, then the language, which is switched even when no frame exists.
void CKxApp::EditPreferences()
{
    if (!preferenceSet.EditInDialog(false))
        return;
    CKxDoc* document = Document();
    // A document with a path is replaced by a new one when its project answers 0 with an empty
    // string. An untitled document has no file behind it and is left as it is.
    if (document && !document->GetPathName().empty()) {
        std::string title;
        const std::int32_t answer = project.GetProjectValueString(0, 0, 2021, &title);
        if (answer == 0 && title.empty())
            FileNew();
    }
    if (CKxMainFrame* frame = MainFrame()) {
        frame->DrawFrame()->LayoutViews(-1);
        frame->RefreshTree();
        frame->RedrawViews();
    }
    SwitchLanguage();
}

} // namespace kx::app
