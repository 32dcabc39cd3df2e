#pragma once

#include <array>
#include <string>
#include <string_view>

// What the NC output commands of the project object decide without a
// window: file names, the file dialog's filter and the NC list menu.
namespace kx {

// The NC file of the batch run: the standard file as given, with "." and
// the postprocessor's extension added when its file name has none.
std::string StandardNCOutputPath(const std::string& file, std::string_view extension);

// The filter of the NC file dialog: the postprocessor's extension, and the
// one chosen last time when it differs, both in lower case.
std::string NCFileFilter(std::string_view extension, std::string_view lastExtension);

class Preferences;

// Where the NC file dialogs start. With "Use Data path" the data folder (the
// folder in use when the last used directory is remembered, as the
// preferences show it), wherever the geometry came from; otherwise the NC
// output folder, then the folder an NC program was last chosen in.
std::string NCDialogFolder(const Preferences& preferences, const std::string& currentFolder);

// The items of the NC list's context menu, by position: remove from list,
// delete file, send to machine, add file; whether each is offered for the
// item under the pointer (-1 none), the number of selected rows and the NC
// output device.
struct NCProgramMenuState {
    bool remove = true;
    bool deleteFile = true;
    bool send = true;
    bool add = true;
};
NCProgramMenuState GetNCProgramMenuState(int item, int selectedCount, std::string_view device);

} // namespace kx
