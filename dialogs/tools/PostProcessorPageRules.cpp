/*
 * Checks the names and converts between the postprocessor's stored settings and what the General
 * and Start/End pages edit. CommandTextOf and CommandLinesOf are a pair: the first joins a list
 * into one text, the second cuts it up again for ApplyCommandLines to store.
 */
#include "dialogs/tools/PostProcessorPageRules.h"

#include "dialogs/tools/FileTitleRules.h"
#include "model/PostProcessor.h"

namespace kx {

unsigned CheckPostProcessorName(const std::string& name, const std::string& fileName)
{
    if (name.empty())
        return 414;
    if (fileName.empty())
        return 415;
    // Asked before the general character test, so a path such as "C:\a" gets the message about
    // folders.
    if (fileName.find_first_of("\\:") != std::string::npos)
        return 416;
    if (HasForbiddenFileCharacter(fileName))
        return 410;
    return 0;
}

int DecimalRadioOf(char decimalCharacter)
{
    return decimalCharacter == '.' ? 0 : 1;
}

char DecimalCharacterOf(int radio)
{
    return radio == 0 ? '.' : ',';
}

std::string CommandTextOf(const PostProcessor& post, CommandList list)
{
    std::string text;
    const bool start = list == CommandList::Start;
    const int count = start ? post.GetNumberOfStartCommands() : post.GetNumberOfEndCommands();
    // The break after every line, the last included, keeps empty lines at the end: "M30" and ""
    // become "M30\n\n", which CommandLinesOf cuts into the same two lines.
    for (int i = 0; i < count; ++i)
        text += (start ? post.GetStartCommand(i) : post.GetEndCommand(i)) + "\n";
    return text;
}

std::vector<std::string> CommandLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        // A text that came with "\r\n" line ends; GTK's end with '\n' alone.
        if (!last && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        // After an unterminated last line this lies past the end of the text and stops the loop.
        begin = end + 1;
    }
    return lines;
}

bool ApplyCommandLines(PostProcessor& post, CommandList list, const std::vector<std::string>& lines)
{
    // All lines are tested before the first is stored. The explicit length 3 keeps the zero
    // character in the search set.
    for (const std::string& line : lines)
        if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return false;
    const bool start = list == CommandList::Start;
    const int count = start ? post.GetNumberOfStartCommands() : post.GetNumberOfEndCommands();
    if (count == static_cast<int>(lines.size())) {
        for (int i = 0; i < count; ++i)
            start ? post.SetStartCommand(i, lines[i]) : post.SetEndCommand(i, lines[i]);
        return true;
    }
    start ? post.ClearStartCommands() : post.ClearEndCommands();
    for (const std::string& line : lines)
        start ? post.AddStartCommand(line) : post.AddEndCommand(line);
    return true;
}

} // namespace kx
