#pragma once

// Word-by-word reading of the text geometry formats (STL, DXF, VRML). Reads
// the file in blocks of up to 1 MB (no larger than the file) and counts lines
// as it goes, so that a reader can tell the user where a bad record stands.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class FileBase;

class GeometryTextReader {
public:
    // The file must be open for reading in binary mode; a UTF-8 byte-order
    // mark at its start is skipped.
    explicit GeometryTextReader(FileBase& file);

    // Skips white space and reads one word of at most maxLength characters;
    // the rest of a longer word is the next word. False at the end of the
    // file.
    bool NextWord(std::string& word, std::size_t maxLength = 255);
    // The same word as a view that stays valid until the next read: into
    // the block when the word ends within it, else into a copy.
    bool NextWordView(std::string_view& word, std::size_t maxLength = 255);
    // Reads the rest of the line (at most maxLength characters are kept)
    // and its line end: CR LF, LF or CR. False at the end of the file.
    bool NextLine(std::string& line, std::size_t maxLength = 2047);
    // Reads words until one equals word without regard to case (letters a
    // to z); false when the file ends first.
    bool FindWord(std::string_view word);
    // The next byte, or -1 at the end of the file.
    int GetChar();
    // Reads bytes up to and including a carriage return or line feed; false
    // when the file ended first.
    bool SkipToLineEnd();

    // Line (from 1) on which the last word or line began.
    std::int32_t WordLine() const { return wordLine_; }
    // Line (from 1) of the next byte.
    std::int32_t Line() const { return line_; }
    // Bytes read so far.
    std::uint64_t Position() const { return consumed_ + pos_; }

private:
    bool Fill();
    bool AtEnd() { return pos_ == end_ && !Fill(); }
    void CountLine(char c)
    {
        if (c == '\n') {
            if (!afterCR_)
                ++line_;
            afterCR_ = false;
        } else if (c == '\r') {
            ++line_;
            afterCR_ = true;
        } else {
            afterCR_ = false;
        }
    }

    FileBase& file_;
    std::vector<char> buffer_;
    std::string spill_;  // a word that runs over the end of the block
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0;  // bytes before the buffer's start
    std::int32_t line_ = 1;
    std::int32_t wordLine_ = 0;
    bool afterCR_ = false;
    bool ended_ = false;
};

// True for the characters the C library counts as white space.
inline bool IsWordSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Equality without regard to case of the letters a to z.
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace kx
