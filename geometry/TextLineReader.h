#pragma once

// Whole lines of an open file, for the 2D drawing readers: a line ends at a
// line feed, a carriage return and line feed, or a lone carriage return, and
// an empty line is a line of its own. A line longer than the limit keeps its
// first characters and loses the rest, so that a file without line ends can
// neither fill the memory nor have its tail read as further lines.

#include "common/FileBase.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Equal without regard to the case of the letters a to z, as the drawing
// formats compare their words.
bool EqualNoCase(std::string_view a, std::string_view b);

class TextLineReader {
public:
    TextLineReader(FileBase& file, std::size_t maxLength);

    // The next line without its end; false at the end of the file when
    // nothing was read.
    bool Next(std::string& line);
    // Bytes taken from the file so far.
    std::uint64_t Consumed() const { return consumed; }
    // Lines read so far: the number of the last line read, counted from 1.
    int LineNumber() const { return lineNumber; }
    // Back to the start of the file; false when the file cannot seek.
    bool Rewind();

private:
    bool Fill();

    FileBase& file;
    std::size_t maxLength;
    std::vector<char> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    std::uint64_t consumed = 0;
    int lineNumber = 0;
    bool atEnd = false;
};

} // namespace kx
