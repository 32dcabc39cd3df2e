/*
 * Splits a file into words, lines or single bytes on top of one reused block buffer. The reading
 * methods draw on the same position and line count, so calls can be mixed freely, each going on
 * where the last one stopped. When the block is used up, Fill replaces it with the next one, which
 * is why words and line ends that straddle two blocks get special handling.
 */
#include "geometry/GeometryTextReader.h"

#include "common/FileBase.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
// For a file whose size the system does not tell (or an empty one).
constexpr std::size_t kSmallBlockSize = 1 << 12;

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

GeometryTextReader::GeometryTextReader(FileBase& file) : file_(file)
{
    // Most files are far smaller than a block: a block-sized buffer would cost
    // more to clear than reading the whole file does.
    const std::uint64_t length = file.GetLength();
    const std::uint64_t at = file.GetPosition();
    const std::uint64_t rest = length > at ? length - at : 0;
    // With 300 bytes left the buffer is 4096 bytes, with 50000 left it is 50000, and with 10 MB
    // left it is 1 MB.
    buffer_.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(rest, kSmallBlockSize, kBlockSize)));
    // The length test keeps the comparison within the bytes read. Position() counts a skipped mark
    // as read.
    if (Fill() && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0)
        pos_ = 3;
}

// To be called only when pos_ has reached end_, because the old block is overwritten and counted
// as consumed. After a read of 0 bytes ended_ prevents further reads, and Position() stays at the
// total.
bool GeometryTextReader::Fill()
{
    if (ended_)
        return false;
    consumed_ += end_;
    pos_ = 0;
    end_ = file_.Read(buffer_.data(), buffer_.size());
    if (end_ == 0)
        ended_ = true;
    return end_ > 0;
}

bool GeometryTextReader::NextWord(std::string& word, std::size_t maxLength)
{
    std::string_view view;
    if (!NextWordView(view, maxLength)) {
        word.clear();
        return false;
    }
    word.assign(view);
    return true;
}

bool GeometryTextReader::NextWordView(std::string_view& view, std::size_t maxLength)
{
    for (;;) {
        if (AtEnd())
            return false;
        const char c = buffer_[pos_];
        if (!IsWordSpace(c))
            break;
        CountLine(c);
        ++pos_;
    }
    // Word characters bypass CountLine, so the flag is cleared here. Otherwise, in CR, "x", LF,
    // the line feed would be taken for the second half of a CR LF pair and not counted.
    afterCR_ = false;
    wordLine_ = line_;
    {
        // Most words end within the block: no copy.
        const std::size_t limit = std::min(end_, pos_ + maxLength);
        std::size_t stop = pos_;
        while (stop < limit && !IsWordSpace(buffer_[stop]))
            ++stop;
        // The word is complete if it stopped inside the block or reached maxLength exactly at its
        // end. Otherwise it touches the block's end and may go on in the next one, so it is
        // collected in spill_ before Fill overwrites its start.
        if (stop < end_ || (stop == end_ && stop - pos_ == maxLength)) {
            view = std::string_view(buffer_.data() + pos_, stop - pos_);
            pos_ = stop;
            return true;
        }
    }
    std::string& word = spill_;
    word.clear();
    while (word.size() < maxLength) {
        if (AtEnd())
            break;
        // Take the run of word characters within the buffer at once.
        std::size_t stop = pos_;
        const std::size_t limit = pos_ + (maxLength - word.size()) < end_ ? pos_ + (maxLength - word.size()) : end_;
        while (stop < limit && !IsWordSpace(buffer_[stop]))
            ++stop;
        word.append(buffer_.data() + pos_, stop - pos_);
        pos_ = stop;
        if (stop < end_ && IsWordSpace(buffer_[stop]))
            break;
    }
    view = word;
    return true;
}

bool GeometryTextReader::NextLine(std::string& line, std::size_t maxLength)
{
    line.clear();
    if (AtEnd())
        return false;
    // A line feed that completes a CR LF pair read before belongs to the
    // previous line.
    if (afterCR_ && buffer_[pos_] == '\n') {
        CountLine('\n');
        ++pos_;
        if (AtEnd())
            return false;
    }
    wordLine_ = line_;
    for (;;) {
        if (AtEnd())
            return true;
        std::size_t stop = pos_;
        while (stop < end_ && buffer_[stop] != '\n' && buffer_[stop] != '\r')
            ++stop;
        // Characters beyond maxLength are dropped, not kept for the next call as NextWord does.
        if (line.size() < maxLength)
            line.append(buffer_.data() + pos_, std::min(stop - pos_, maxLength - line.size()));
        afterCR_ = false;
        pos_ = stop;
        if (stop < end_) {
            const char c = buffer_[pos_++];
            CountLine(c);
            // The CR may be the last byte of the block, so the next block is loaded to look for
            // its LF. If the file ends there, the line still counts as read.
            if (c == '\r' && (pos_ < end_ || Fill()) && buffer_[pos_] == '\n') {
                CountLine('\n');
                ++pos_;
            }
            return true;
        }
    }
}

bool GeometryTextReader::FindWord(std::string_view word)
{
    std::string w;
    while (NextWord(w, 254))
        if (EqualsNoCase(w, word))
            return true;
    return false;
}

int GeometryTextReader::GetChar()
{
    if (AtEnd())
        return -1;
    const char c = buffer_[pos_++];
    CountLine(c);
    // Through unsigned char, byte 0xFF comes back as 255 and cannot be mistaken for the -1 that
    // marks the end.
    return static_cast<unsigned char>(c);
}

bool GeometryTextReader::SkipToLineEnd()
{
    for (;;) {
        const int c = GetChar();
        if (c < 0)
            return false;
        if (c == '\r' || c == '\n')
            return true;
    }
}

} // namespace kx
