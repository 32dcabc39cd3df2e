/*
 * Builds the texts of the send dialogs and tells from the machine's name which notice applies.
 */
#include "dialogs/project/SendToMachine.h"

#include <algorithm>

#include "common/Texts.h"

namespace kx {

bool IsVelmarMachine(const std::string& machineName)
{
    // Searching backwards from position 0 can match only at the very start.
    return machineName.rfind("Velmar", 0) == 0;
}

std::string SendNoticeText(const std::string& templateText, bool velmar)
{
    return velmar ? templateText + "\n" + LoadStr(159) + "\n" + LoadStr(160) : templateText;
}

std::string NCProgramFileFilter(const std::string& extension)
{
    std::string upper = extension;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    std::string filter = "NC-Program-files (*." + extension;
    // For "nc" the result starts "NC-Program-files (*.nc, *.NC)|*.nc;*.NC|"; "NC" or "*" equals
    // its upper case and is listed once.
    if (!upper.empty() && upper != extension)
        filter += ", *." + upper + ")|*." + extension + ";*." + upper;
    else
        filter += ")|*." + extension;
    return filter + "|All Files (*.*)|*.*||";
}

std::string SendBrowseTitle(const std::string& device)
{
    return LoadStr(268) + " (" + device + ")";
}

} // namespace kx
