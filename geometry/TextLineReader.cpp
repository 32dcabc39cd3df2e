/*
 * Cuts a file into lines through a 64 KiB buffer. Next takes bytes from pos up to end and refills
 * only when the two meet, since Fill overwrites the buffer from its beginning.
 */
#include "geometry/TextLineReader.h"

namespace kx {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

TextLineReader::TextLineReader(FileBase& file_, std::size_t maxLength_)
    : file(file_), maxLength(maxLength_), buffer(1 << 16)
{
}

bool TextLineReader::Next(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (pos == end && !Fill()) {
            // A last line without a line end still counts as a line.
            if (any)
                ++lineNumber;
            return any;
        }
        const char c = buffer[pos++];
        ++consumed;
        any = true;
        if (c == '\n' || c == '\r') {
            if (c == '\r') {
                // The line feed may open the next block; without this refill it would be read as
                // an extra empty line.
                if (pos == end)
                    Fill();
                if (pos < end && buffer[pos] == '\n') {
                    ++pos;
                    ++consumed;
                }
            }
            ++lineNumber;
            return true;
        }
        if (line.size() < maxLength)
            line.push_back(c);
    }
}

bool TextLineReader::Rewind()
{
    if (!file.Rewind())
        return false;
    // Drops the buffered bytes too, so that the next read starts with the file's first block.
    pos = end = 0;
    consumed = 0;
    lineNumber = 0;
    atEnd = false;
    return true;
}

bool TextLineReader::Fill()
{
    if (atEnd)
        return false;
    pos = 0;
    end = file.Read(buffer.data(), buffer.size());
    if (end == 0)
        atEnd = true;
    return end > 0;
}

} // namespace kx
