/*
 * Writes a small zipped help book in which each given template id has a page of its own, so that a
 * test can tell by the page which topic a Help button opened.
 */
#pragma once

// Help books for the tests of dialogs' Help buttons.
#include <filesystem>
#include <string>
#include <vector>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace kxtest {

// A help book with a topic for each page's template.
inline void WriteBookOfPages(const std::filesystem::path& file, const std::vector<int>& templates)
{
    wxFFileOutputStream out(file.string());
    wxZipOutputStream zip(out);
    auto add = [&](const std::string& name, const std::string& text) {
        zip.PutNextEntry(name);
        zip.Write(text.data(), text.size());
    };
    add("kx.hhp", "[OPTIONS]\nContents file=kx.hhc\nDefault topic=index.html\nTitle=Korvantix\n");
    std::string contents = "<html><body><ul>\n<li><object type=\"text/sitemap\"><param name=\"Name\" "
                           "value=\"Start\"><param name=\"Local\" value=\"index.html\"></object>\n";
    for (int id : templates) {
        const std::string page = std::to_string(id) + ".html";
        // The topic's id is the template id plus 0x20000: template 2031 becomes 133103.
        contents += "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"" + std::to_string(id) +
                    "\"><param name=\"ID\" value=" + std::to_string(0x20000 + id) +
                    "><param name=\"Local\" value=\"" + page + "\"></object>\n";
        add(page, "<html><body>" + std::to_string(id) + "</body></html>");
    }
    // Written after the loop, because the list grows with each page while the zip takes one entry
    // at a time.
    add("kx.hhc", contents + "</ul></body></html>\n");
    add("index.html", "<html><body>Start</body></html>");
    // Finishes the archive while the file stream below it is still open.
    zip.Close();
}

} // namespace kxtest
