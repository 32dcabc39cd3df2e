#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// A write, flush or close that failed; names the file and the system error.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& path, int code, const std::string& action);
    const std::string& path() const { return path_; }
    int code() const { return code_; }

private:
    std::string path_;
    int code_;
};

// The base of every file class: a buffered file with open modes by purpose,
// the word, line and number readers the format readers rely on (with their
// exact limits), path helpers, and the error message for a failed access.
//
// Paths may use '\' or '/' as separators; both reach the same file.
//
// Text mode reads a carriage return followed by a line feed as one line feed
// and skips a UTF-8 byte-order mark at the start of the file; it writes every
// "\n" as carriage return and line feed. Binary mode passes bytes unchanged.
//
// Writing replaces a file safely: the data goes to a temporary file in the
// same folder that replaces the file only when it is closed without an
// exception in flight. Only regular files are read: a pipe or a device at
// the path is refused at once, never waited on. A symbolic link is replaced at its target, unless the
// write is opened with kModeReplaceLink. A write opened with kModeNoTruncate
// works on the file itself. A failing write, flush or close throws
// FileError. No write replaces a read-only file (IsReadOnly): the open
// fails. Opening a replacing write removes the temporary files that killed
// writes of the same file left behind.
class FileBase {
public:
    // Open-mode bits.
    static constexpr unsigned kModeRead = 0x0;
    static constexpr unsigned kModeWrite = 0x1;
    static constexpr unsigned kModeReadWrite = 0x2;
    static constexpr unsigned kModeCreate = 0x1000;
    static constexpr unsigned kModeNoTruncate = 0x2000;
    // A symbolic link at the path is itself replaced, never written through.
    static constexpr unsigned kModeReplaceLink = 0x10000;
    static constexpr unsigned kTypeText = 0x4000;
    static constexpr unsigned kTypeBinary = 0x8000;
    static constexpr unsigned kReadText = kModeRead | kTypeText;
    static constexpr unsigned kReadBinary = kModeRead | kTypeBinary;
    static constexpr unsigned kWriteText = kModeCreate | kModeWrite | kTypeText;
    static constexpr unsigned kWriteBinary = kModeCreate | kModeWrite | kTypeBinary;

    // Size of the line buffer and of the callers' usual buffers: a line or
    // word holds at most kLineSize - 1 characters.
    static constexpr std::size_t kLineSize = 256;

    explicit FileBase(std::string path);
    virtual ~FileBase();
    FileBase(const FileBase&) = delete;
    FileBase& operator=(const FileBase&) = delete;

    // --- opening and closing
    bool Open(unsigned mode);
    bool OpenReadText() { return Open(kReadText); }
    bool OpenReadBinary() { return Open(kReadBinary); }
    bool OpenWriteText(unsigned extra = 0) { return Open(kWriteText | extra); }
    bool OpenWriteBinary(unsigned extra = 0) { return Open(kWriteBinary | extra); }
    // Closes the file when one is open (a written file then replaces the
    // old one); nothing otherwise.
    virtual void Close();
    // Closes without committing what was written: a file being written
    // through a temporary file is dropped, an older file of that name stays.
    void Discard();
    bool IsOpen() const { return fd_ >= 0; }
    // Back to the start (after a UTF-8 mark in text mode); false on failure.
    bool Rewind();

    // --- raw access
    std::size_t Read(void* buffer, std::size_t count);
    void Write(const void* data, std::size_t count);
    void WriteString(std::string_view text);
    // The text and a line end; true.
    bool WriteLine(std::string_view text);
    void Flush();
    std::uint64_t GetPosition();
    bool Seek(std::uint64_t position);
    bool SeekToEnd();
    std::uint64_t GetLength();

    // --- readers. False means the end of the file came before anything was
    // read.
    // Up to the next carriage return or line feed, at most size - 1
    // characters; then skips every blank, tab and line end that follows.
    bool ReadLine(std::string& line, std::size_t size = kLineSize);
    // Skips white space, then one word of at most size - 1 characters; the
    // rest of a longer word is the next word.
    bool ReadToken(std::string& word, std::size_t size = kLineSize);
    // ReadToken into the line buffer.
    bool SkipToken();
    // A word as a decimal integer: sign and digits up to the first other
    // character, 0 without digits, clamped to the int range.
    bool ReadInt(int& value);
    // A word as a decimal number in the "C" locale, its first comma read as
    // a point; 0 when it holds no number.
    bool ReadDouble(double& value);
    // Reads words (at most 254 characters) until one equals word without
    // regard to case.
    bool FindToken(std::string_view word);
    // The rest of the line, or when the stream stands at a line end the next
    // line, into the line buffer (at most 255 characters).
    bool ReadRestOfLine();
    // Reads bytes up to and including a carriage return or line feed.
    bool SkipToLineEnd();
    // True when the file starts with FF FE (UTF-16 little-endian mark).
    bool HasUnicodeBom();
    // Positions a UTF-16 file after its mark and after the line-end units that
    // follow it.
    bool SkipUnicodeBomAndLineEnds();
    // Case-insensitive search (letters a to z) in the file; text mode looks
    // line by line, binary mode in the content up to its first zero byte.
    // The file is closed afterwards.
    bool Contains(std::string_view text, bool textMode);
    // Where SkipToken, ReadInt, ReadDouble and ReadRestOfLine leave their text.
    const std::string& LineBuffer() const { return lineBuffer_; }

    // --- the file and its path
    bool Exists() const;
    std::uint64_t GetFileSize() const;
    // True when the file at path exists and its permission bits forbid this
    // process to write it. The bits are read as an editor reads them, also
    // for the superuser, who could write the file anyway.
    static bool IsReadOnly(const std::string& path);
    // The message that a read-only file at path was not replaced.
    static std::string ReadOnlyText(const std::string& path);
    // True when the last open of a write failed because the file is
    // read-only.
    bool RefusedReadOnly() const { return refusedReadOnly_; }

    // What LastError() holds when the path names no regular file (a pipe, a
    // socket, a device or a folder: reading one could wait for ever or never
    // end), and when a whole read found a file above its limit.
    static constexpr int kErrorNotRegularFile = -1001;
    static constexpr int kErrorFileTooLarge = -1002;
    // The reason of an error code for the user: the system's text, or ours.
    static std::string ErrorText(int code);
    // The whole content of the regular file at path, when it holds at most
    // maxBytes; false with error set (a system error or one of ours).
    static bool ReadWhole(const std::string& path, std::uint64_t maxBytes, std::string& bytes, int& error);
    // "Problem accessing the file" with the path and the reason of error.
    static std::string AccessProblemText(const std::string& path, int error);
    // True when both paths reach one file (after links); false when either
    // does not exist.
    static bool SameFile(const std::string& a, const std::string& b);
    // True when the file is gone afterwards (also when it never existed).
    bool Delete();
    const std::string& GetFilePath() const { return path_; }
    void SetFilePath(std::string path) { path_ = std::move(path); }
    // The path as the operating system takes it ('\' turned into '/').
    std::string NativePath() const;
    // The path up to and including its last '\', '/' or drive colon; empty
    // for a bare file name. An empty path throws std::invalid_argument.
    std::string GetFolder() const;
    // The file name: the path after its folder.
    std::string GetFileName() const;
    // The characters after the last point of the file name; empty without.
    std::string GetExtension() const;
    // Replaces the file name's extension (or adds one).
    void SetExtension(std::string_view extension);
    void ApplyDefaultExtension() { SetExtension(defaultExtension_); }
    // The path becomes folder + title + "." + extension.
    void SetTitle(std::string_view title);
    // True when the name carries a folder or drive of its own (a colon, '\'
    // or '/').
    static bool IsFullPath(std::string_view name);
    // The file name cut before its last point.
    virtual std::string GetTitleWithoutExtension() const;
    // Tells the user that accessing the file failed, with the system's text
    // for the file's last error, or that a read-only file was not replaced;
    // nothing when there was no error. An empty caption is "Error".
    virtual void GetErrorText(const std::string& caption = {});
    // The system error of the last failed operation on this file; 0 when none.
    int LastError() const { return lastError_; }

protected:
    std::string defaultExtension_;
    std::string lineBuffer_;

private:
    std::string ReplacedPath() const;
    int GetByte();
    int PeekByte(); // the next byte as GetByte will give it, not consumed
    int PeekRaw();
    bool FillBuffer();
    void DropReadBuffer();
    void FlushWriteBuffer();
    void WriteRaw(const char* data, std::size_t count);
    std::size_t ScanLineChars(std::string& out, std::size_t max, bool& hitEnd);
    void SkipWhiteSpace();

    std::string path_;
    int fd_ = -1;
    unsigned mode_ = 0;
    bool text_ = false;
    std::string tempPath_;     // the file being written until Close renames it
    std::string renameTarget_; // what the temporary file replaces
    int uncaughtAtOpen_ = 0;   // exceptions in flight when the file was opened
    std::uint64_t dataStart_ = 0; // after a UTF-8 mark in text mode
    std::vector<char> readBuffer_;
    std::size_t readPos_ = 0;
    std::size_t readEnd_ = 0;
    std::string writeBuffer_;
    int lastError_ = 0;
    bool refusedReadOnly_ = false;
};

} // namespace kx
