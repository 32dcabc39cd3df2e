#pragma once

#include <functional>
#include <string>

// The program's single document. It holds no project data (the project
// lives in the kernel's project object): it ties New, Open, Save, Save As
// and the save-changes question to the project object, and keeps the path
// and title the frame shows.
namespace kx::app {

class CKxDoc {
public:
    // The project's modified state, or the document's own flag.
    bool IsModified();
    void SetModifiedFlag(bool modified) { modified_ = modified; }

    bool OnNewDocument();
    bool OnOpenDocument(const std::string& file);
    // Asks whether to save changes; false when the user cancelled or the
    // save failed.
    bool SaveModified();
    bool CanCloseFrame();
    // Save (file = the path) and Save As (file empty); replace: the path
    // becomes the saved file.
    bool DoSave(const std::string& file, bool replace = true);
    bool SaveProject(const std::string& file, bool withToolpaths);
    // False when the project holds no geometry afterwards.
    bool LoadGeometryFile(const std::string& file);

    // Asks for the file of a Save As: false when the user cancelled; else
    // the file and whether the toolpaths go with it. The program's file
    // dialog unless replaced.
    using SaveFileChooser = std::function<bool(std::string& file, bool& withToolpaths)>;
    void SetSaveFileChooser(SaveFileChooser chooser) { chooseSaveFile_ = std::move(chooser); }

    void OnFileSave();
    void OnFileSaveAs();
    // The commands the document handles; false for another id.
    bool OnCommand(int id);

    // Where Open and Save As start: the folder of the project last opened or
    // saved, before that the folder the program started in (the data
    // folder, or the last used one when the preferences remember it). A
    // geometry loaded from elsewhere does not move it.
    const std::string& ProjectFolder() const { return projectFolder_; }
    void SetProjectFolder(const std::string& folder) { projectFolder_ = folder; }

    const std::string& GetPathName() const { return path_; }
    // The file name of the path, or the default name "untitled".
    std::string GetTitle() const;
    void SetPathName(const std::string& path);

private:
    void UpdateFrameTitle();
    // A new or opened project reaches the views.
    void InitialUpdate();
    bool ChooseSaveFile(std::string& file, bool& withToolpaths);
    // A project opened or saved: its folder is where the user was last.
    void TakeProjectFolder(const std::string& file);
    std::string path_;
    std::string projectFolder_;
    bool modified_ = false;
    SaveFileChooser chooseSaveFile_;
};

} // namespace kx::app
