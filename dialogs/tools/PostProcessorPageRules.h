#pragma once

#include <string>
#include <vector>

// Rules of the postprocessor editor's General and Start/End pages, without
// a window: the name check, the decimal-character radios and the exchange
// of the program's start and end lines with a multi-line text.
namespace kx {

class PostProcessor;

// The first failing rule for the name and file name: 414 no name, 415 no
// file name, 416 a drive or folder in it, 410 a character a file name
// cannot hold or a leading '$'; 0 when both pass.
unsigned CheckPostProcessorName(const std::string& name, const std::string& fileName);

// Radio 0 "Point" for '.', 1 "Comma" for any other character; written back
// as '.' or ','.
int DecimalRadioOf(char decimalCharacter);
char DecimalCharacterOf(int radio);

enum class CommandList { Start, End };

// The list's lines as the edit shows them, each ended by '\n'.
std::string CommandTextOf(const PostProcessor& post, CommandList list);

// The lines of an edit's text: cut at every '\n', a '\r' before it dropped
// where there is one; a last line without '\n' counts too, an empty text
// has none.
std::vector<std::string> CommandLinesOf(const std::string& text);

// Stores the lines in the list: line by line when the list holds as many
// (only a changed line marks the postprocessor modified), else the list is
// refilled. A line holding a line break or a zero character refuses the
// whole text: false, nothing changes.
bool ApplyCommandLines(PostProcessor& post, CommandList list, const std::vector<std::string>& lines);

} // namespace kx
