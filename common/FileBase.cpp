/*
 * Reads and writes one file through a descriptor, buffered, either as raw bytes or in a text mode
 * that turns CR LF into a line feed and back. Open works in place or, when creating with
 * truncation, on a temporary file that Close flushes, syncs and renames over the target. Reading
 * goes through FillBuffer and writing through WriteRaw; each first empties the other's buffer, so
 * at most one holds bytes. Failed opens and reads set lastError_, while failed writes throw
 * FileError, even from a Seek or a read that has to flush first.
 */
#include "common/FileBase.h"
#include "common/ReplacedFile.h"

#include "common/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "platform/TemporaryFiles.h"

namespace kx {

namespace {

constexpr std::size_t kReadBufferSize = 65536;
constexpr std::size_t kWriteBufferSize = 65536;
constexpr unsigned kIdReadOnlyNotReplaced = 31840;
constexpr unsigned kIdNotRegularFile = 31861;
constexpr unsigned kIdFileTooLarge = 31862;
constexpr unsigned kIdAccessProblem = 141;

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The permission bits a newly created file gets: 0666 less the umask. Read
// from /proc because umask() can only be read by changing it.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    }
    return 0644;
}

} // namespace

FileError::FileError(const std::string& path, int code, const std::string& action)
    : std::runtime_error(path + ": " + action + " failed: " + std::system_category().message(code)),
      path_(path), code_(code)
{
}

FileBase::FileBase(std::string path) : path_(std::move(path)) {}

FileBase::~FileBase()
{
    try {
        FileBase::Close();
    } catch (const FileError&) {
        // A destructor cannot report; the old file stays as it was.
    }
}

std::string FileBase::NativePath() const
{
    std::string native = path_;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::string ReplacedFile(const std::string& path)
{
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    std::error_code ec;
    // A chain of links is followed to its end. When the target is missing, canonical fails and the
    // link's own path is returned.
    if (std::filesystem::is_symlink(native, ec)) {
        const auto target = std::filesystem::canonical(native, ec);
        if (!ec)
            native = target.string();
    }
    return native;
}

// A link is replaced at its target.
std::string FileBase::ReplacedPath() const
{
    return ReplacedFile(path_);
}

std::string FileBase::ReadOnlyText(const std::string& path)
{
    return FormatText(LoadStr(kIdReadOnlyNotReplaced), {path});
}

bool FileBase::IsReadOnly(const std::string& path)
{
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The superuser may write any file; like an editor, we take a file
    // without any write permission as one its owner meant to keep.
    if (::geteuid() == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return ::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0;
}

// Returns false with lastError_ set when the file cannot be opened, but closing a file still open
// from before may throw FileError. The two low bits of mode are the access.
bool FileBase::Open(unsigned mode)
{
    if (IsOpen())
        Close();
    mode_ = mode;
    text_ = (mode & kTypeBinary) == 0;
    readPos_ = readEnd_ = 0;
    writeBuffer_.clear();
    dataStart_ = 0;
    const unsigned access = mode & 3;
    std::string native = NativePath();
    std::error_code ignored;
    refusedReadOnly_ = false;
    const bool replaceLink = (mode & kModeReplaceLink) != 0;
    // Renaming over a file needs write permission for its folder only, so without this check a
    // read-only file would be replaced. A link that is itself to be replaced is exempt, as its
    // target stays untouched.
    if (access != kModeRead && !(replaceLink && std::filesystem::is_symlink(native, ignored)) &&
        IsReadOnly(native)) {
        refusedReadOnly_ = true;
        lastError_ = EACCES;
        return false;
    }

    // Only creation that would empty the file goes this way. The other write modes keep the
    // existing content and change it in place, so a failed write there cannot be undone.
    if (access != kModeRead && (mode & kModeCreate) && !(mode & kModeNoTruncate)) {
        // Replace through a temporary file.
        if (!replaceLink)
            native = ReplacedPath();
        // A write still running elsewhere holds its file; one older than a
        // minute that none holds was left by a write that was killed.
        RemoveLeftoverTemporaryFiles(native, true, std::chrono::minutes(1));
        std::string temp = TemporaryFileTemplate(native, true);
        fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd_ < 0) {
            lastError_ = errno;
            return false;
        }
        HoldTemporaryFile(fd_);
        // mkostemp makes the file 0600, so the mode is set here: that of the regular file to be
        // replaced, or that of a new file. To lstat, a link counts as no regular file.
        struct stat st {};
        ::fchmod(fd_, ::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                                : NewFileMode());
        // mkostemp has put the real name into temp. Both names are kept from here on, so changing
        // path_ while writing does not redirect the rename in Close.
        tempPath_ = temp;
        renameTarget_ = native;
    } else {
        // Not blocking, so that opening a pipe nobody writes cannot hang;
        // what was opened is then checked, not the path, which may change.
        int flags = O_CLOEXEC | O_NONBLOCK;
        flags |= access == kModeRead ? O_RDONLY : access == kModeWrite ? O_WRONLY : O_RDWR;
        if (access != kModeRead && (mode & kModeCreate))
            flags |= O_CREAT;
        fd_ = ::open(native.c_str(), flags, 0666);
        if (fd_ < 0) {
            // A pipe without a reader refuses a write open with ENXIO.
            struct stat st {};
            lastError_ = errno == ENXIO && ::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)
                             ? kErrorNotRegularFile
                             : errno;
            return false;
        }
        // What is read must be a regular file; a write in place may go to a
        // device.
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode) || (access != kModeWrite && !S_ISREG(st.st_mode))) {
            lastError_ = S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegularFile;
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    // Close compares with this count to tell an exception thrown since then from one already on
    // its way when the file was opened, as in cleanup code.
    uncaughtAtOpen_ = std::uncaught_exceptions();
    if (readBuffer_.size() != kReadBufferSize)
        readBuffer_.resize(kReadBufferSize);
    // A UTF-8 mark is stepped over and dataStart_ set behind it, so that Rewind returns to offset
    // 3 and not to the mark.
    if (text_ && access != kModeWrite && FillBuffer() && readEnd_ >= 3 &&
        std::equal(readBuffer_.begin(), readBuffer_.begin() + 3, "\xEF\xBB\xBF")) {
        readPos_ = 3;
        dataStart_ = 3;
    }
    lastError_ = 0;
    return true;
}

void FileBase::Close()
{
    if (fd_ < 0)
        return;
    // A write cut short by an exception must not replace a good file: flush and rename are
    // skipped, and the temporary file is removed below.
    const bool unwinding = std::uncaught_exceptions() > uncaughtAtOpen_;
    int error = 0;
    const bool writing = (mode_ & 3) != kModeRead;
    if (writing && !unwinding) {
        try {
            FlushWriteBuffer();
        } catch (const FileError& e) {
            error = e.code();
        }
        // The data must be on disk before the rename is; otherwise a crash could leave the new
        // name on an empty or partial file.
        if (!error && !tempPath_.empty() && ::fsync(fd_) != 0)
            error = errno;
    }
    // The temporary file is renamed while it is still held, so that no
    // other process takes it for a leftover in between.
    bool renamed = false;
    if (!tempPath_.empty() && !unwinding && !error) {
        if (::rename(tempPath_.c_str(), renameTarget_.c_str()) == 0)
            renamed = true;
        else
            error = errno;
    }
    if (::close(fd_) != 0 && writing && !error)
        error = errno;
    fd_ = -1;
    readPos_ = readEnd_ = 0;
    writeBuffer_.clear();
    if (!tempPath_.empty()) {
        if (!renamed)
            ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    if (error) {
        lastError_ = error;
        if (!unwinding)
            throw FileError(path_, error, "writing");
    }
}

// Ends the file without committing it: a replacement's temporary file is removed and the old file
// stays. Bytes already flushed in place remain.
void FileBase::Discard()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    readPos_ = readEnd_ = 0;
    writeBuffer_.clear();
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

bool FileBase::Rewind()
{
    return Seek(dataStart_);
}

// ------------------------------------------------------------ buffered bytes

bool FileBase::FillBuffer()
{
    // A refill overwrites the buffer from its start, so it waits until the buffered bytes are used
    // up. False means a closed file, the end or a read error; only the last sets lastError_.
    if (readPos_ < readEnd_)
        return true;
    if (fd_ < 0)
        return false;
    if (!writeBuffer_.empty())
        FlushWriteBuffer();
    readPos_ = readEnd_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, readBuffer_.data(), readBuffer_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            lastError_ = errno;
        if (n <= 0)
            return false;
        readEnd_ = static_cast<std::size_t>(n);
        return true;
    }
}

int FileBase::GetByte()
{
    if (!FillBuffer())
        return EOF;
    const int c = static_cast<unsigned char>(readBuffer_[readPos_++]);
    // PeekRaw may refill the buffer, which does no harm since c is already out of it. A carriage
    // return without a line feed is returned as it is.
    if (text_ && c == '\r' && PeekRaw() == '\n') {
        ++readPos_;
        return '\n';
    }
    return c;
}

int FileBase::PeekRaw()
{
    if (!FillBuffer())
        return EOF;
    return static_cast<unsigned char>(readBuffer_[readPos_]);
}

int FileBase::PeekByte()
{
    const int c = PeekRaw();
    if (!text_ || c != '\r')
        return c;
    // The carriage return is the last byte buffered, and a plain refill would lose it. It moves to
    // index 0 and the read fills from index 1; if nothing comes, it is returned alone.
    if (readPos_ + 1 >= readEnd_) {
        // Keep the carriage return and read on behind it to see whether a
        // line feed follows.
        readBuffer_[0] = readBuffer_[readPos_];
        readPos_ = 0;
        readEnd_ = 1;
        ssize_t n;
        do {
            n = ::read(fd_, readBuffer_.data() + 1, readBuffer_.size() - 1);
        } while (n < 0 && errno == EINTR);
        if (n > 0)
            readEnd_ += static_cast<std::size_t>(n);
    }
    if (readPos_ + 1 < readEnd_ && readBuffer_[readPos_ + 1] == '\n')
        return '\n';
    return c;
}

void FileBase::DropReadBuffer()
{
    // The file offset is at the end of what was read ahead. With 100 bytes buffered and 40 used it
    // goes back by 60, so a write lands where the reader stopped.
    if (readEnd_ > readPos_ && fd_ >= 0)
        ::lseek(fd_, -static_cast<off_t>(readEnd_ - readPos_), SEEK_CUR);
    readPos_ = readEnd_ = 0;
}

void FileBase::FlushWriteBuffer()
{
    std::size_t done = 0;
    while (done < writeBuffer_.size()) {
        const ssize_t n = ::write(fd_, writeBuffer_.data() + done, writeBuffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is normal and the loop goes on behind the part taken. A result of 0 could
        // repeat for ever, so it counts as EIO.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            lastError_ = error;
            writeBuffer_.clear();
            throw FileError(path_, error, "writing");
        }
        done += static_cast<std::size_t>(n);
    }
    writeBuffer_.clear();
}

void FileBase::WriteRaw(const char* data, std::size_t count)
{
    if (fd_ < 0 || (mode_ & 3) == kModeRead) {
        lastError_ = EBADF;
        throw FileError(path_, EBADF, "writing");
    }
    DropReadBuffer();
    if (!text_) {
        writeBuffer_.append(data, count);
    } else {
        // Each line feed gets a carriage return, so "a\nb" takes four bytes. Callers pass bare
        // line feeds: "\r\n" would come out as "\r\r\n".
        for (std::size_t i = 0; i < count; ++i) {
            if (data[i] == '\n')
                writeBuffer_ += '\r';
            writeBuffer_ += data[i];
        }
    }
    if (writeBuffer_.size() >= kWriteBufferSize)
        FlushWriteBuffer();
}

std::size_t FileBase::Read(void* buffer, std::size_t count)
{
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    if (!text_) {
        while (done < count && FillBuffer()) {
            const std::size_t n = std::min(count - done, readEnd_ - readPos_);
            std::copy_n(readBuffer_.data() + readPos_, n, out + done);
            readPos_ += n;
            done += n;
        }
        return done;
    }
    while (done < count) {
        const int c = GetByte();
        if (c == EOF)
            break;
        out[done++] = static_cast<char>(c);
    }
    return done;
}

void FileBase::Write(const void* data, std::size_t count)
{
    WriteRaw(static_cast<const char*>(data), count);
}

void FileBase::WriteString(std::string_view text)
{
    WriteRaw(text.data(), text.size());
}

bool FileBase::WriteLine(std::string_view text)
{
    WriteRaw(text.data(), text.size());
    WriteRaw("\n", 1);
    return true;
}

void FileBase::Flush()
{
    if (fd_ >= 0 && !writeBuffer_.empty())
        FlushWriteBuffer();
}

std::uint64_t FileBase::GetPosition()
{
    if (fd_ < 0)
        return 0;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0)
        return 0;
    // The system's offset is ahead by what was read but not used, and behind by what waits to be
    // written. At offset 100 with 60 bytes unread the position is 40.
    return static_cast<std::uint64_t>(at) + writeBuffer_.size() - (readEnd_ - readPos_);
}

bool FileBase::Seek(std::uint64_t position)
{
    if (fd_ < 0)
        return false;
    Flush();
    readPos_ = readEnd_ = 0;
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool FileBase::SeekToEnd()
{
    if (fd_ < 0)
        return false;
    Flush();
    readPos_ = readEnd_ = 0;
    if (::lseek(fd_, 0, SEEK_END) < 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

std::uint64_t FileBase::GetLength()
{
    if (fd_ < 0)
        return 0;
    // Buffered bytes are written first so that st_size counts them. During a replacement the
    // temporary file is measured.
    Flush();
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// ------------------------------------------------------------------- readers

std::size_t FileBase::ScanLineChars(std::string& out, std::size_t max, bool& hitEnd)
{
    hitEnd = false;
    std::size_t n = 0;
    while (n < max) {
        const int c = PeekByte();
        if (c == EOF) {
            // The end counts only when nothing came before it, so a last line without a line end
            // is still delivered and the next call reports the end.
            hitEnd = n == 0;
            break;
        }
        if (c == '\r' || c == '\n')
            break;
        out += static_cast<char>(GetByte());
        ++n;
    }
    if (n == 0 && max == 0)
        hitEnd = PeekByte() == EOF;
    return n;
}

void FileBase::SkipWhiteSpace()
{
    while (IsSpace(PeekByte()))
        GetByte();
}

// At most size - 1 characters come at once; the rest of a longer line follows in the next call.
// The white space skipped afterwards takes the line end, blank lines and the next line's indent:
// "ab\n\n  cd" gives "ab", then "cd".
bool FileBase::ReadLine(std::string& line, std::size_t size)
{
    line.clear();
    bool hitEnd = false;
    ScanLineChars(line, size > 0 ? size - 1 : 0, hitEnd);
    if (hitEnd)
        return false;
    SkipWhiteSpace();
    return true;
}

// A word longer than size - 1 is split: with size 4, "abcdef" gives "abc", then "def". The
// character that ends a word stays unread.
bool FileBase::ReadToken(std::string& word, std::size_t size)
{
    word.clear();
    SkipWhiteSpace();
    if (PeekByte() == EOF)
        return false;
    const std::size_t max = size > 0 ? size - 1 : 0;
    while (word.size() < max) {
        const int c = PeekByte();
        if (c == EOF || IsSpace(c))
            break;
        word += static_cast<char>(GetByte());
    }
    return true;
}

bool FileBase::SkipToken()
{
    return ReadToken(lineBuffer_, kLineSize);
}

// False means that no word was left. What a word that is no number gives is up to ParseIntClamped.
// The word replaces what lineBuffer_ held.
bool FileBase::ReadInt(int& value)
{
    if (!ReadToken(lineBuffer_, kLineSize))
        return false;
    value = ParseIntClamped(lineBuffer_);
    return true;
}

bool FileBase::ReadDouble(double& value)
{
    if (!ReadToken(lineBuffer_, kLineSize))
        return false;
    value = ParseDoubleDecimalComma(lineBuffer_);
    return true;
}

// The position is left right behind the word found, ready for reading what follows; without a
// match the file is read to its end.
bool FileBase::FindToken(std::string_view word)
{
    std::string token;
    while (ReadToken(token, 255))
        if (EqualsIgnoringCase(token, word))
            return true;
    return false;
}

// With "\nabc" ahead, as after a token, the first scan finds nothing, GetByte takes the line feed
// and the second scan reads "abc". The line end behind the text stays unread.
bool FileBase::ReadRestOfLine()
{
    bool hitEnd = false;
    // A read that finds nothing leaves the buffer as it was.
    auto scan = [&] {
        std::string chunk;
        const std::size_t n = ScanLineChars(chunk, kLineSize - 1, hitEnd);
        if (n > 0)
            lineBuffer_ = std::move(chunk);
        return n;
    };
    if (scan() == 0) {
        if (GetByte() == EOF)
            return false;
        if (scan() == 0) {
            if (GetByte() == EOF || GetByte() == EOF)
                return false;
            scan();
        }
    }
    return !hitEnd;
}

bool FileBase::SkipToLineEnd()
{
    for (;;) {
        const int c = GetByte();
        if (c == EOF)
            return false;
        if (c == '\r' || c == '\n')
            return true;
    }
}

// FF FE is the byte order mark of little-endian UTF-16. The position is not kept: it ends at the
// start of the data.
bool FileBase::HasUnicodeBom()
{
    if (!Rewind())
        return false;
    unsigned char mark[2] = {0, 0};
    const std::size_t n = Read(mark, 2);
    if (!Rewind())
        return false;
    return n == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
}

bool FileBase::SkipUnicodeBomAndLineEnds()
{
    if (!Rewind())
        return false;
    unsigned char unit[2];
    // These two bytes are dropped unseen, so the caller must know that a mark is there.
    Read(unit, 2);
    for (;;) {
        // Noted before each unit so that the first one that is no line end can be put back. With
        // FF FE 0D 00 0A 00 41 00, the units at 2 and 4 are skipped and Seek returns to 6.
        const std::uint64_t at = GetPosition();
        const std::size_t n = Read(unit, 2);
        if (n == 2 && (unit[0] == '\r' || unit[0] == '\n'))
            continue;
        if (n > 0)
            Seek(at);
        return true;
    }
}

// A file open before is closed, which commits a pending write, and the object ends up closed. Text
// mode searches line by line, so a text spanning two lines is not found.
bool FileBase::Contains(std::string_view text, bool textMode)
{
    if (IsOpen())
        Close();
    const std::string wanted = AsciiLowerCopy(text);
    bool found = false;
    if (textMode) {
        if (!OpenReadText())
            return false;
        std::string line;
        while (!found && ReadLine(line, kLineSize))
            found = AsciiLowerCopy(line).find(wanted) != std::string::npos;
    } else {
        if (!OpenReadBinary())
            return false;
        std::string content(GetLength(), '\0');
        content.resize(Read(content.data(), content.size()));
        // Only the part before the first zero byte is searched: the five bytes "ab\0cd" shrink to
        // 2. Without a zero byte find gives npos, and min keeps the whole size.
        content.resize(std::min(content.size(), content.find('\0')));
        found = AsciiLowerCopy(content).find(wanted) != std::string::npos;
    }
    Close();
    return found;
}

// --------------------------------------------------------- the file and path

bool FileBase::Exists() const
{
    struct stat st {};
    return ::stat(NativePath().c_str(), &st) == 0;
}

// Asks by path, not by descriptor: during a replacement this is still the old file's size.
std::uint64_t FileBase::GetFileSize() const
{
    struct stat st {};
    if (::stat(NativePath().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool FileBase::Delete()
{
    // A file being written is dropped, never committed first.
    if (!tempPath_.empty())
        Discard();
    if (!Exists())
        return true;
    // Discard rather than Close, since a flush could throw, and for bytes that are about to go
    // with the file.
    if (IsOpen())
        Discard();
    if (::unlink(NativePath().c_str()) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

// The separator stays on the folder: "a/b.txt" gives "a/". A bare name gives an empty folder.
std::string FileBase::GetFolder() const
{
    if (path_.empty())
        throw std::invalid_argument("a file without a path has no folder");
    const std::size_t end = path_.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path_.substr(0, end + 1);
}

std::string FileBase::GetFileName() const
{
    const std::size_t end = path_.find_last_of("\\/:");
    return end == std::string::npos ? path_ : path_.substr(end + 1);
}

std::string FileBase::GetExtension() const
{
    const std::string name = GetFileName();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void FileBase::SetExtension(std::string_view extension)
{
    const std::size_t separator = path_.find_last_of("\\/");
    const std::size_t dot = path_.rfind('.');
    // A dot inside a folder name starts no extension: "v1.2/data" set to "txt" becomes
    // "v1.2/data.txt". The extension is passed without its dot.
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        path_.erase(dot);
    path_ += '.';
    path_ += extension;
}

void FileBase::SetTitle(std::string_view title)
{
    std::string path = GetFolder();
    path += title;
    path += '.';
    path += GetExtension();
    path_ = std::move(path);
}

// True for a name with a folder or drive part, so the relative "sub/x" counts as well.
bool FileBase::IsFullPath(std::string_view name)
{
    return name.find_first_of(":\\/") != std::string_view::npos;
}

std::string FileBase::GetTitleWithoutExtension() const
{
    std::string name = GetFileName();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

void FileBase::GetErrorText(const std::string& caption)
{
    if (lastError_ == 0)
        return;
    // A refusal by IsReadOnly is noted as EACCES too; this flag picks the text that names the
    // cause.
    if (refusedReadOnly_) {
        ShowMessage(ReadOnlyText(path_), caption.empty() ? LoadStr(288) : caption,
                    kMsgOk | kMsgIconError | kMsgSetForeground);
        return;
    }
    if (ErrorText(lastError_).empty())
        return;
    ShowMessage(AccessProblemText(path_, lastError_), caption.empty() ? LoadStr(288) : caption,
                kMsgOk | kMsgIconError | kMsgSetForeground);
}

std::string FileBase::ErrorText(int code)
{
    if (code == kErrorNotRegularFile)
        return LoadStr(kIdNotRegularFile);
    if (code == kErrorFileTooLarge)
        return LoadStr(kIdFileTooLarge);
    return std::system_category().message(code);
}

std::string FileBase::AccessProblemText(const std::string& path, int error)
{
    return FormatText(LoadStr(kIdAccessProblem), {path, ErrorText(error)});
}

bool FileBase::ReadWhole(const std::string& path, std::uint64_t maxBytes, std::string& bytes, int& error)
{
    bytes.clear();
    FileBase file(path);
    if (!file.OpenReadBinary()) {
        error = file.LastError();
        return false;
    }
    const std::uint64_t size = file.GetLength();
    // The limit is tested before memory is taken for the content.
    if (size > maxBytes) {
        error = kErrorFileTooLarge;
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return false;
    }
    // What a file that grows meanwhile gains is not read.
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    // Read comes back short both at the end and on an error. Open left lastError_ at 0, so another
    // value here means that the read failed; bytes then holds only the part that came.
    if (file.LastError() != 0) {
        error = file.LastError();
        return false;
    }
    error = 0;
    return true;
}

// Device and inode number together identify a file, so a link and its target, or two hard links,
// count as one. If either path cannot be reached, the result is false.
bool FileBase::SameFile(const std::string& a, const std::string& b)
{
    FileBase first(a);
    FileBase second(b);
    struct stat sa {};
    struct stat sb {};
    return ::stat(first.NativePath().c_str(), &sa) == 0 && ::stat(second.NativePath().c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace kx
