#pragma once

#include <string>

// The rules of the two send-to-machine dialogs apart from any window, so
// that they can be checked without a display.
namespace kx {

// Machines of the make Velmar take NC code only while their "View" mode is
// off: their dialogs show how, with two pictures and a longer notice. The
// make is told by the start of the machine's name, with case.
bool IsVelmarMachine(const std::string& machineName);

// The notice under the file name: the template's text, for a Velmar machine
// followed by the lines on the "View" mode.
std::string SendNoticeText(const std::string& templateText, bool velmar);

// The Browse filter for the postprocessor's extension (without the dot; "*"
// when it names none): both spellings where the upper case one differs.
std::string NCProgramFileFilter(const std::string& extension);

// The title of the Browse dialog: the send text and the output device.
std::string SendBrowseTitle(const std::string& device);

} // namespace kx
