#pragma once

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/FileBase.h"
#include "files/CIniFile.h"

namespace kx {

class ToolBase;

// What Read gives.
enum ToolFileReadResult : int {
    ToolFile_Read = 0,       // read; not newer than the program
    ToolFile_ReadNewer = 1,  // read; written by a newer version
    ToolFile_Unreadable = 2, // cannot be read or not a file of this kind; the tool is unchanged
    ToolFile_TooOld = 3,     // of a version no longer supported; the tool is unchanged
};

// The library file of one cutter, machine or postprocessor: an INI store on
// the file's path, kept for the file object's whole life so that a rewritten
// file keeps the sections, comments and key order of the file that was read,
// and the tool the file describes, which the file object owns.
class File_ToolBase : public FileBase {
public:
    // Takes over the tool. Nothing is read.
    File_ToolBase(std::string path, ToolBase* tool);
    ~File_ToolBase() override;

    ToolBase* GetTool() const { return tool_.get(); }
    // Gives the tool up to the caller; the file then has none.
    ToolBase* ReleaseTool() { return tool_.release(); }

    // The file name without folder and without its last extension; empty
    // when the name has no extension.
    virtual std::string GetFileTitle() const;

    // Order by tool name without regard to case; a file without a tool sorts
    // before every other.
    bool IsNameLess(const File_ToolBase& other) const;
    bool IsNameGreater(const File_ToolBase& other) const;

    // Writes the tool (a given tool different from the owned one replaces and
    // frees it). True when the file was saved; the tool's modified mark is
    // cleared then and set otherwise, so a failed save is tried again.
    virtual bool Write(ToolBase* tool) = 0;
    // Reads the file into the tool (replaced as for Write): one of
    // ToolFileReadResult. A file that cannot be read, lacks its main section,
    // holds a line that is neither a section, a comment nor a key = value
    // line, or a number key whose value is not a number, gives
    // ToolFile_Unreadable and leaves the tool as it was; GetReadError then
    // tells why, naming the file and the line.
    virtual int Read(ToolBase* tool) = 0;

    const std::string& GetReadError() const { return readError_; }

    // Tells the user why the last Write failed, naming the file; nothing
    // after a successful write. An empty caption is "Error".
    void ShowWriteError(const std::string& caption = {}) const;

    // The numeric value of the program's short version text.
    static double ProgramVersion();

protected:
    void TakeTool(ToolBase* tool);

    // Read steps common to the three files: loads the store and checks the
    // main section and the version. minimumVersion is the lowest version
    // read (also every version newer than the program's); with
    // minimumExclusive a file of exactly that version is too old as well.
    // ToolFile_Read or ToolFile_ReadNewer to go on, else the final result.
    int BeginRead(const std::string& mainSection, double minimumVersion, bool minimumExclusive);
    // Number keys: the store's conversion, or the default when the key is
    // missing. A present value that does not start with a number, or that
    // is no finite number, marks the file malformed (see EndRead).
    int ReadInt(const std::string& section, const std::string& key, int def);
    double ReadDouble(const std::string& section, const std::string& key, double def);
    // ToolFile_Unreadable when a number key was malformed, else result.
    int EndRead(int result);

    // Write steps common to the three files: the store keeps its sections
    // and comments but loses its keys; false when the file has no title and
    // so must not be written. sections are the file's sections, whose key
    // order the user may have changed.
    bool BeginWrite(std::initializer_list<const char*> sections);
    // Puts the keys back into the order the file had where it had them,
    // saves the store and sets the tool's modified mark by the result.
    bool EndWrite();

    CIniFile store_;
    std::unique_ptr<ToolBase> tool_;

private:
    const std::string* RawValue(const std::string& section, const std::string& key);
    void MarkMalformed(const std::string& section, const std::string& key);
    // The whole file (a regular file of at most a megabyte) as lines; false
    // with error set when it cannot be read.
    bool ReadLines(std::istringstream& in, int& error) const;
    // Finds a line that the store would ignore; 0 when there is none, -1
    // with error set when the file cannot be read.
    int FindMalformedLine(int& error) const;
    int LineOfKey(const std::string& section, const std::string& key) const;

    std::string readError_;
    std::string malformedSection_;
    std::string malformedKey_;
    // Key order of each section before BeginWrite cleared it.
    std::vector<std::pair<std::string, std::vector<std::string>>> previousKeyOrder_;
    // Why the last Write failed: errno of the save, or one of these; 0 after
    // a successful write.
    static constexpr int kWriteErrorNoTitle = -1;
    static constexpr int kWriteErrorUnknown = -2;
    static constexpr int kWriteErrorRefused = -3; // the store refused a value
    int writeError_ = 0;
};

} // namespace kx
