/*
 * Exercises FileBase against real files in a temporary folder: tokens, numbers and lines read in
 * text or binary mode, path handling, and writes that replace a file only once they are complete.
 * The read tests put their content on disk through the fixture and then pull it back with
 * successive calls on one object, so each expectation depends on the position the previous call
 * left. The write tests compare the bytes on disk after a close, an exception, a deletion or a
 * killed process. Permissions, links, pipes and devices are created for real, so these tests need
 * a POSIX system, and one of them needs the de_DE.UTF-8 locale.
 */
#include "common/FileBase.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/CommaDecimalLocale.h"
#include "support/PipeWatchdog.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

using kxtest::ReadFileBytes;
using kxtest::WriteFileBytes;

// Gives each test its own folder and at most one reader made by Open. Further FileBase objects are
// built by the tests themselves on paths under dir.
class FileBaseTest : public ::testing::Test {
protected:
    // A file with the content, opened for reading in the given mode.
    FileBase& Open(const std::string& content, bool text = true)
    {
        WriteFileBytes(dir / "input.txt", content);
        // Assigning here destroys the FileBase of the previous call, so a reference returned by an
        // earlier Open must not be used after the next one.
        file = std::make_unique<FileBase>((dir / "input.txt").string());
        EXPECT_TRUE(text ? file->OpenReadText() : file->OpenReadBinary());
        return *file;
    }

    // Declared before file, so it is destroyed after it: the reader is gone before its folder
    // object is.
    kxtest::TempDir dir;
    std::unique_ptr<FileBase> file;
};

TEST_F(FileBaseTest, ReadTokenSplitsOverlongWords)
{
    // The word has 300 characters. A limit of 256 yields at most 255 of them, so the first call
    // returns all the a's and the second continues with the 45 b's instead of dropping them. The
    // blanks and the line end around the words are passed over.
    FileBase& f = Open("  " + std::string(255, 'a') + std::string(45, 'b') + "\n next");
    std::string word;
    ASSERT_TRUE(f.ReadToken(word, 256));
    EXPECT_EQ(word, std::string(255, 'a'));
    ASSERT_TRUE(f.ReadToken(word, 256));
    EXPECT_EQ(word, std::string(45, 'b'));
    ASSERT_TRUE(f.ReadToken(word));
    EXPECT_EQ(word, "next");
    EXPECT_FALSE(f.ReadToken(word));
}

TEST_F(FileBaseTest, NumbersFollowTheReaderRules)
{
    struct Case {
        const char* word;
        double expected;
    };
    // A comma counts as the decimal sign, and the number ends at the first character that no
    // longer fits: "1,234,5" stops at its second comma and gives 1.234. A word without any number
    // still counts as read and gives 0.
    const Case doubles[] = {
        {"1,5", 1.5}, {"1,234,5", 1.234}, {"abc", 0.0}, {"-2.5e3", -2500.0}, {"7", 7.0}, {"0,000001", 1e-6},
    };
    for (const auto& c : doubles) {
        FileBase& f = Open(std::string(c.word) + "\n");
        double value = -1;
        ASSERT_TRUE(f.ReadDouble(value)) << c.word;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.word;
        // The buffer keeps the word as it stood in the file, with its comma not turned into a
        // point.
        EXPECT_EQ(f.LineBuffer(), c.word);
    }
    struct IntCase {
        const char* word;
        int expected;
    };
    // Digits are taken up to the first other character, so "12abc" gives 12 and "x1" gives 0, both
    // with success. Values beyond the int range are held at its ends rather than wrapping round.
    const IntCase ints[] = {
        {"12abc", 12}, {"-7", -7}, {"+3", 3}, {"x1", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const auto& c : ints) {
        FileBase& f = Open(c.word);
        int value = -1;
        ASSERT_TRUE(f.ReadInt(value)) << c.word;
        EXPECT_EQ(value, c.expected) << c.word;
    }
    // False means that no word was left at all, which is how a caller tells the end of the file
    // from a word that merely reads as 0.
    FileBase& f = Open("  \n\t ");
    int value = 5;
    double real = 5;
    EXPECT_FALSE(f.ReadInt(value));
    EXPECT_FALSE(f.ReadDouble(real));
}

TEST_F(FileBaseTest, NumbersIgnoreTheProcessLocale)
{
    // Must stay alive while the numbers are read. A conversion that followed this locale would
    // stop at the point and turn 2.75 into 2.
    const kxtest::CommaDecimalLocale comma;
    ASSERT_TRUE(comma.Active()) << "the locale de_DE.UTF-8 is missing, so this test proves nothing";
    FileBase& f = Open("2.75 1,25");
    double a = 0, b = 0;
    f.ReadDouble(a);
    f.ReadDouble(b);
    EXPECT_EQ(a, 2.75);
    EXPECT_EQ(b, 1.25);
}

TEST_F(FileBaseTest, ReadLinePassesOverEmptyLinesAndLeadingBlanks)
{
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    };
    // Empty lines and leading blanks are dropped only after a line has already been returned. With
    // "\n\nabc" the first call therefore gives an empty line, the second line end is passed over,
    // and "abc" follows. For the same reason the very first line keeps its leading blanks, and a
    // file of nothing but line ends gives exactly one empty line.
    const Case cases[] = {
        {"LF", "abc\n\n  def\n", {"abc", "def"}},
        {"CR LF", "abc\r\n\r\n  def\r\n", {"abc", "def"}},
        {"starts with a line end", "\n\nabc", {"", "abc"}},
        {"leading blanks of the first line stay", "  abc \nx", {"  abc ", "x"}},
        {"no final line end", "one\ntwo", {"one", "two"}},
        {"only line ends", "\r\n\r\n", {""}},
        {"empty", "", {}},
        {"UTF-8 mark skipped", "\xEF\xBB\xBFsolid x\nend", {"solid x", "end"}},
        {"overlong line continues", std::string(300, 'z') + "\nnext", {std::string(255, 'z'), std::string(45, 'z'), "next"}},
    };
    for (const auto& c : cases) {
        FileBase& f = Open(c.content);
        std::vector<std::string> lines;
        std::string line;
        // The limit works as it does for tokens: 300 z's come back as 255 and then 45, and the
        // rest is not thrown away.
        while (f.ReadLine(line, 256))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST_F(FileBaseTest, BinaryModeKeepsCarriageReturns)
{
    FileBase& f = Open("ab\r\ncd", false);
    char bytes[6];
    EXPECT_EQ(f.Read(bytes, 6), 6u);
    EXPECT_EQ(std::string(bytes, 6), "ab\r\ncd");
    // Seven bytes on disk become six, because text mode reduces CR LF to a single LF. The array
    // has no terminating zero, hence the explicit length in the comparison.
    FileBase& t = Open("ab\r\ncd\r", true);
    EXPECT_EQ(t.Read(bytes, 6), 6u);
    EXPECT_EQ(std::string(bytes, 6), "ab\ncd\r"); // a lone CR stays
}

TEST_F(FileBaseTest, ReadRestOfLineTakesTheNextLineAfterANumber)
{
    // Nothing but the line end follows the number, so ReadRestOfLine gives the line after it
    // instead of an empty rest. This must hold for both kinds of line end.
    for (const char* content : {"42\nthe whole next line\nrest", "42\r\nthe whole next line\r\nrest"}) {
        FileBase& f = Open(content);
        int value = 0;
        ASSERT_TRUE(f.ReadInt(value));
        ASSERT_TRUE(f.ReadRestOfLine());
        EXPECT_EQ(f.LineBuffer(), "the whole next line");
        ASSERT_TRUE(f.ReadRestOfLine());
        EXPECT_EQ(f.LineBuffer(), "rest");
        EXPECT_FALSE(f.ReadRestOfLine());
    }
    // Here text still follows the token on the same line, so that text is returned, with the
    // blanks at both ends kept.
    FileBase& f = Open("VALUE rest of it  \nnext");
    ASSERT_TRUE(f.SkipToken());
    ASSERT_TRUE(f.ReadRestOfLine());
    EXPECT_EQ(f.LineBuffer(), " rest of it  ");
}

TEST_F(FileBaseTest, FindTokenAndSkipToLineEnd)
{
    // The search ignores case, so "Facet" stops behind "facet". Skipping to the line end then
    // passes over "normal 0 0 1", and the next token comes from the third line.
    FileBase& f = Open("solid part\n facet normal 0 0 1\nENDSOLID part\n");
    EXPECT_TRUE(f.FindToken("Facet"));
    EXPECT_TRUE(f.SkipToLineEnd());
    std::string word;
    f.ReadToken(word);
    EXPECT_EQ(word, "ENDSOLID");
    // A search that finds nothing has read to the end of the file, which is why the skip after it
    // fails as well.
    EXPECT_FALSE(f.FindToken("vertex"));
    EXPECT_FALSE(f.SkipToLineEnd());
}

TEST_F(FileBaseTest, ContainsIgnoresCaseAndStopsAtAZeroInBinaryMode)
{
    WriteFileBytes(dir / "a.stl", std::string("header\nSoLiD part\n") + '\0' + "hidden text");
    FileBase f((dir / "a.stl").string());
    // The second argument selects the search line by line; false selects the binary search, which
    // ends at the first zero byte. Contains opens the file by itself and leaves it closed.
    EXPECT_TRUE(f.Contains("solid", true));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.Contains("SOLID", false));
    EXPECT_FALSE(f.Contains("hidden", false));
    EXPECT_TRUE(f.Contains("hidden", true)); // line by line the zero ends nothing
    FileBase missing((dir / "none.stl").string());
    EXPECT_FALSE(missing.Contains("solid", true));
}

TEST_F(FileBaseTest, RecognisesTheUtf16MarkAndSkipsTheLineEndsAfterIt)
{
    // The length is given because the text holds zero bytes, at which a plain conversion from a
    // literal would stop.
    const std::string utf16 = std::string("\xFF\xFE\r\0\n\0\r\0\n\0A\0", 12);
    FileBase& f = Open(utf16, false);
    EXPECT_TRUE(f.HasUnicodeBom());
    ASSERT_TRUE(f.SkipUnicodeBomAndLineEnds());
    // Two bytes of mark and four line end characters of two bytes each: 2 + 4 * 2 = 10, so the
    // next unit read is the A.
    EXPECT_EQ(f.GetPosition(), 10u);
    char unit[2];
    EXPECT_EQ(f.Read(unit, 2), 2u);
    EXPECT_EQ(unit[0], 'A');

    FileBase& only = Open(std::string("\xFF\xFE\n\0\r\0", 6), false);
    ASSERT_TRUE(only.SkipUnicodeBomAndLineEnds());
    EXPECT_EQ(only.Read(unit, 2), 0u); // at the end
    // One byte is too short to hold the mark, which must give false rather than an error.
    EXPECT_FALSE(Open("A", false).HasUnicodeBom());
    EXPECT_FALSE(Open("abc", false).HasUnicodeBom());
}

TEST_F(FileBaseTest, PathHelpersTakeBothSeparators)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
        const char* title;
    };
    // The folder keeps its last separator, so folder and name joined give the path again. A drive
    // colon ends the folder too, and only the last dot starts the extension: "part.v1.wrl" has the
    // title "part.v1".
    const Case cases[] = {
        {"C:\\models\\part\\part.stl", "C:\\models\\part\\", "part.stl", "stl", "part"},
        {"/home/u/models/part.v1.wrl", "/home/u/models/", "part.v1.wrl", "wrl", "part.v1"},
        {"data\\sub/mixed.dxf", "data\\sub/", "mixed.dxf", "dxf", "mixed"},
        {"C:part.eps", "C:", "part.eps", "eps", "part"},
        {"bare", "", "bare", "", "bare"},
    };
    for (const auto& c : cases) {
        FileBase f(c.path);
        EXPECT_EQ(f.GetFolder(), c.folder) << c.path;
        EXPECT_EQ(f.GetFileName(), c.name) << c.path;
        EXPECT_EQ(f.GetExtension(), c.extension) << c.path;
        EXPECT_EQ(f.GetTitleWithoutExtension(), c.title) << c.path;
    }
    EXPECT_THROW(FileBase("").GetFolder(), std::invalid_argument);

    struct ExtensionCase {
        const char* path;
        const char* result;
    };
    // A dot in a folder name does not start an extension. "/data.old/part" gets ".stl" added at
    // its end and is not cut at "data".
    const ExtensionCase extensions[] = {
        {"C:\\data.old\\part", "C:\\data.old\\part.stl"},
        {"C:\\data\\part.dxf", "C:\\data\\part.stl"},
        {"/data.old/part", "/data.old/part.stl"},
        {"part.dxf", "part.stl"},
    };
    for (const auto& c : extensions) {
        FileBase f(c.path);
        f.SetExtension("stl");
        EXPECT_EQ(f.GetFilePath(), c.result);
    }
    FileBase titled("/models/old.stl");
    titled.SetTitle("new");
    EXPECT_EQ(titled.GetFilePath(), "/models/new.stl");
    FileBase noExtension("/models/old");
    noExtension.SetTitle("new");
    EXPECT_EQ(noExtension.GetFilePath(), "/models/new.");

    // A drive colon or a separator anywhere is enough, so even "sub\part" counts as full; only the
    // bare name does not.
    EXPECT_TRUE(FileBase::IsFullPath("C:part"));
    EXPECT_TRUE(FileBase::IsFullPath("sub\\part"));
    EXPECT_TRUE(FileBase::IsFullPath("/abs/part"));
    EXPECT_FALSE(FileBase::IsFullPath("part.stl"));
}

TEST_F(FileBaseTest, BackslashPathsReachTheFile)
{
    std::filesystem::create_directory(dir / "sub");
    WriteFileBytes(dir / "sub" / "f.txt", "12345");
    // On a POSIX system a backslash is an ordinary character of a file name, so the file is found
    // only if FileBase turns the separators before it asks the system.
    FileBase f(dir.path().string() + "\\sub\\f.txt");
    EXPECT_TRUE(f.Exists());
    EXPECT_EQ(f.GetFileSize(), 5u);
    ASSERT_TRUE(f.OpenReadText());
    int value = 0;
    EXPECT_TRUE(f.ReadInt(value));
    EXPECT_EQ(value, 12345);
}

TEST_F(FileBaseTest, TextWritesUseCarriageReturnAndLineFeed)
{
    const auto path = dir / "out.txt";
    {
        FileBase f(path.string());
        ASSERT_TRUE(f.OpenWriteText());
        f.WriteLine("first");
        // A line feed inside the string is expanded just like the one WriteLine adds. In binary
        // mode below, neither is changed.
        f.WriteString("a\nb");
        f.Close();
    }
    EXPECT_EQ(ReadFileBytes(path), "first\r\na\r\nb");
    {
        FileBase f(path.string());
        ASSERT_TRUE(f.OpenWriteBinary());
        f.WriteLine("raw");
    } // the destructor closes and commits
    EXPECT_EQ(ReadFileBytes(path), "raw\n");
}

TEST_F(FileBaseTest, AWriterThatFailsLeavesTheOldFile)
{
    const auto path = dir / "model.stl";
    WriteFileBytes(path, "the user's file");
    try {
        // The destructor runs while the exception unwinds and must discard the new content,
        // although at an ordinary end of scope it commits. Without that difference a half-written
        // model would replace the user's file.
        FileBase f(path.string());
        ASSERT_TRUE(f.OpenWriteText());
        f.WriteLine(std::string(100000, 'x')); // past the buffer: some bytes reach the disk
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadFileBytes(path), "the user's file");
    {
        FileBase f(path.string());
        ASSERT_TRUE(f.OpenWriteText());
        f.WriteLine("partial");
        EXPECT_TRUE(f.Delete()); // dropping the new file deletes the old one as well
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // Nothing but the file itself is left in the folder.
    WriteFileBytes(path, "again");
    {
        FileBase f(path.string());
        ASSERT_TRUE(f.OpenWriteText());
        f.WriteLine("new");
        f.Close();
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(ReadFileBytes(path), "new\r\n");
}

TEST_F(FileBaseTest, AWriteThatFailsThrowsAFileError)
{
    // On Linux every write to this device fails for lack of space. The device is written in place,
    // and the few bytes wait in the buffer, so the failure appears only at Close and must not be
    // lost there.
    FileBase f("/dev/full");
    ASSERT_TRUE(f.OpenWriteBinary(FileBase::kModeNoTruncate));
    f.WriteLine("data");
    EXPECT_THROW(f.Close(), FileError);
    EXPECT_NE(f.LastError(), 0);
    FileBase closed((dir / "x").string());
    EXPECT_THROW(closed.WriteLine("not open"), FileError);
}

TEST_F(FileBaseTest, OpeningAndDeletingMissingFiles)
{
    FileBase missing((dir / "none" / "x.txt").string());
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.GetFileSize(), 0u);
    EXPECT_FALSE(missing.OpenReadText());
    EXPECT_FALSE(missing.OpenWriteText()); // the folder does not exist
    // Deleting a file that does not exist counts as success, since the wanted state is already
    // reached.
    EXPECT_TRUE(missing.Delete());
    missing.Close(); // closing a file that is not open does nothing

    FileBase folder(dir.path().string());
    EXPECT_FALSE(folder.OpenReadText());
    EXPECT_EQ(folder.GetFileSize(), 0u);

    WriteFileBytes(dir / "gone.txt", "x");
    FileBase gone((dir / "gone.txt").string());
    ASSERT_TRUE(gone.OpenReadText());
    // Delete closes the file first if this object still has it open.
    EXPECT_TRUE(gone.Delete());
    EXPECT_FALSE(gone.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.txt"));
}

TEST_F(FileBaseTest, ErrorTextNamesTheFileAndTheSystemError)
{
    kxtest::ScriptedUserInterface ui;
    FileBase missing((dir / "none.txt").string());
    // A message is shown only after a failed call has left an error behind; the caption is "Error"
    // unless the caller gives one.
    missing.GetErrorText(); // no error yet: nothing shown
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_FALSE(missing.OpenReadText());
    missing.GetErrorText();
    missing.GetErrorText("Saving");
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[1].caption, "Saving");
    EXPECT_EQ(shown[0].text, "Problem accessing the file\n\n" + (dir / "none.txt").string() + "\n\nNo such file or directory");
    EXPECT_TRUE(shown[0].style & kMsgIconError);
}

TEST_F(FileBaseTest, RewindAndSeekReturnToEarlierData)
{
    // The literal is split because the "a" of "alpha" is a hexadecimal digit and would otherwise
    // be taken into the escape before it.
    FileBase& f = Open("\xEF\xBB\xBF" "alpha beta");
    std::string word;
    f.ReadToken(word);
    f.ReadToken(word);
    EXPECT_EQ(word, "beta");
    ASSERT_TRUE(f.Rewind());
    f.ReadToken(word);
    EXPECT_EQ(word, "alpha"); // the mark is passed over again
    // The length counts the mark: 3 bytes and the 10 of "alpha beta".
    EXPECT_EQ(f.GetLength(), 13u);
}

// A file whose permission bits allow no write stays as it is, also for the
// superuser the tests may run as; the message names the file.
TEST_F(FileBaseTest, AReadOnlyFileIsNeverReplaced)
{
    kxtest::ScriptedUserInterface ui;
    const auto path = dir / "job.nc";
    const auto link = dir / "link.nc";
    // The link dangles until the loop writes the file for the first time.
    std::filesystem::create_symlink(path, link);
    struct Case {
        const char* what;
        std::filesystem::path file;
        unsigned mode;
    };
    const Case cases[] = {
        {"text write", path, FileBase::kWriteText},
        {"binary write", path, FileBase::kWriteBinary},
        {"write in place", path, FileBase::kWriteBinary | FileBase::kModeNoTruncate},
        {"read and write", path, FileBase::kModeReadWrite | FileBase::kTypeBinary},
        {"through a link", link, FileBase::kWriteBinary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(path, "kept");
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        FileBase f(c.file.string());
        EXPECT_FALSE(f.Open(c.mode));
        EXPECT_TRUE(f.RefusedReadOnly());
        f.Close();
        EXPECT_EQ(ReadFileBytes(path), "kept");
        // Gives the write permission back so that the next round can write "kept" again when the
        // tests do not run as the superuser.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    FileBase f(path.string());
    ASSERT_FALSE(f.OpenWriteText());
    f.GetErrorText();
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "The file\n\n" + path.string() + "\n\nis read-only. It was not replaced.");
    // Any write bit makes the file writable; reading stays allowed.
    EXPECT_TRUE(f.OpenReadText());
    // Adds the write bit and leaves the read bit in place. The same object then opens for writing,
    // and that success clears the earlier refusal.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_FALSE(FileBase::IsReadOnly(path.string()));
    EXPECT_TRUE(f.OpenWriteText());
    EXPECT_FALSE(f.RefusedReadOnly());
}

TEST_F(FileBaseTest, ALinkIsReplacedAtItsTargetUnlessTheLinkItselfIsToBeReplaced)
{
    const auto target = dir / "elsewhere.txt";
    const auto link = dir / "name.txt";
    for (const bool replaceLink : {false, true}) {
        SCOPED_TRACE(replaceLink);
        std::filesystem::remove(link);
        WriteFileBytes(target, "target");
        std::filesystem::create_symlink(target, link);
        // A read-only target does not stop the link itself being replaced.
        std::filesystem::permissions(target, std::filesystem::perms::owner_read);
        FileBase f(link.string());
        // Without kModeReplaceLink the permissions of the target decide, so the first round is
        // refused. With it the link's own name is replaced and the target plays no part.
        const bool opened = f.OpenWriteBinary(replaceLink ? FileBase::kModeReplaceLink : 0);
        EXPECT_EQ(opened, replaceLink);
        std::filesystem::permissions(target, std::filesystem::perms::owner_all);
        // Only the first round gets here. It opens again now that the target is writable, and its
        // write passes through the link.
        if (!opened) {
            ASSERT_TRUE(f.OpenWriteBinary());
        }
        f.WriteString("new");
        f.Close();
        EXPECT_EQ(std::filesystem::is_symlink(link), !replaceLink);
        EXPECT_EQ(ReadFileBytes(link), "new");
        EXPECT_EQ(ReadFileBytes(target), replaceLink ? "target" : "new");
    }
}

// A write that was killed leaves its temporary file; the next write of the
// same file removes it, but never the file of a write still running.
TEST_F(FileBaseTest, AWriteRemovesWhatKilledWritesOfTheSameFileLeft)
{
    const auto path = dir / "job.nc";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    // A writer in a child process that is killed before it closes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner, so it kills itself even if the open
    // failed. SIGKILL runs no destructor, so nothing commits or removes the temporary file.
    if (child == 0) {
        FileBase killed(path.string());
        if (killed.OpenWriteBinary()) {
            killed.WriteString(std::string(100000, 'k'));
            killed.Flush();
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    // Waiting makes sure that the child is gone before the folder is listed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::filesystem::path> killedFiles;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        killedFiles.push_back(entry.path());
    // The single entry is the temporary file; job.nc itself does not exist, because nothing was
    // committed.
    ASSERT_EQ(killedFiles.size(), 1u);
    const auto killedFile = killedFiles[0];
    EXPECT_EQ(killedFile.filename().string().rfind(".job.nc.kxsave-", 0), 0u);

    // A write of the same file running in this process.
    FileBase running(path.string());
    ASSERT_TRUE(running.OpenWriteBinary());
    running.WriteString("running");
    running.Flush();
    std::filesystem::path runningFile;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path() != killedFile)
            runningFile = entry.path();
    ASSERT_FALSE(runningFile.empty());
    // This name fits the pattern but keeps its fresh time. Of the other two, one belongs to a
    // different target and one has five characters at the end instead of six.
    const auto young = dir / ".job.nc.kxsave-Yo1234";
    const auto otherFile = dir / ".other.nc.kxsave-Ab12Cd";
    const auto notOurs = dir / ".job.nc.kxsave-Ab12C";
    for (const auto& file : {young, otherFile, notOurs})
        WriteFileBytes(file, "x");
    // All but the young file are made five minutes old, so the survivors here cannot owe it to
    // their age. The running write's file in particular has to be recognised in another way.
    for (const auto& file : {killedFile, runningFile, otherFile, notOurs})
        std::filesystem::last_write_time(file, old);

    {
        FileBase next(path.string());
        ASSERT_TRUE(next.OpenWriteBinary());
        next.WriteString("next");
        next.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(killedFile));
    EXPECT_TRUE(std::filesystem::exists(runningFile)) << "the running write's file";
    EXPECT_TRUE(std::filesystem::exists(young)) << "may belong to a write that only began";
    EXPECT_TRUE(std::filesystem::exists(otherFile));
    EXPECT_TRUE(std::filesystem::exists(notOurs));
    EXPECT_EQ(ReadFileBytes(path), "next");
    // The later write has not disturbed this one: its file is still there to be committed, and the
    // last close decides the content.
    running.Close();
    EXPECT_EQ(ReadFileBytes(path), "running");
}

// A pipe nobody writes, a device and a folder are refused at once, by every
// way of opening and by a whole read; the message says what the file is.
TEST_F(FileBaseTest, OnlyRegularFilesAreOpenedAndNothingWaitsOnAPipe)
{
    const auto pipe = dir / "pipe.stl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A read of this device never reaches an end, so a whole read must refuse it before it starts.
    const auto zero = dir / "zero.js";
    std::filesystem::create_symlink("/dev/zero", zero);
    std::filesystem::create_directory(dir / "folder.kxj");
    const struct {
        const char* what;
        std::filesystem::path file;
        int error;
    } cases[] = {
        {"a pipe", pipe, FileBase::kErrorNotRegularFile},
        {"a link to a device", zero, FileBase::kErrorNotRegularFile},
        {"a device", "/dev/null", FileBase::kErrorNotRegularFile},
        {"a folder", dir / "folder.kxj", EISDIR},
    };
    const unsigned modes[] = {FileBase::kReadText, FileBase::kReadBinary,
                              FileBase::kModeReadWrite | FileBase::kTypeBinary};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const unsigned mode : modes) {
            FileBase f(c.file.string());
            // Opening a pipe for reading normally blocks until a writer appears, so a time limit
            // guards the call and a mistake cannot hang the whole run.
            EXPECT_FALSE(kxtest::WithinSeconds(20, pipe, [&] { return f.Open(mode); })) << mode;
            EXPECT_EQ(f.LastError(), c.error) << mode;
        }
        // Starts filled to show that a failed read empties the result and leaves no stale content.
        std::string bytes = "old";
        int error = 0;
        EXPECT_FALSE(kxtest::WithinSeconds(
            20, pipe, [&] { return FileBase::ReadWhole(c.file.string(), 1 << 20, bytes, error); }));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(bytes.empty());
    }
    kxtest::ScriptedUserInterface ui;
    FileBase f(pipe.string());
    EXPECT_FALSE(kxtest::WithinSeconds(20, pipe, [&] { return f.OpenReadBinary(); }));
    f.GetErrorText();
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Problem accessing the file\n\n" + pipe.string() +
                                      "\n\nIt is not a regular file but a pipe, a device or a socket, which "
                                      "the program does not read");
}

TEST_F(FileBaseTest, AWholeReadTakesAFileUpToItsLimit)
{
    const auto path = dir / "whole.bin";
    WriteFileBytes(path, std::string("ab\0cd\r\n", 7));
    std::string bytes;
    int error = -1;
    // The limit is inclusive: 7 bytes pass with a limit of 7 and fail with 6. Zero bytes and CR LF
    // come back unchanged, and success sets the error to 0.
    ASSERT_TRUE(FileBase::ReadWhole(path.string(), 7, bytes, error));
    EXPECT_EQ(bytes, std::string("ab\0cd\r\n", 7));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(FileBase::ReadWhole(path.string(), 6, bytes, error));
    EXPECT_EQ(error, FileBase::kErrorFileTooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(FileBase::AccessProblemText(path.string(), error),
              "Problem accessing the file\n\n" + path.string() +
                  "\n\nIt is larger than the program reads for a file of its kind");
    EXPECT_FALSE(FileBase::ReadWhole((dir / "none").string(), 7, bytes, error));
    EXPECT_EQ(error, ENOENT);
}

// One file, whatever name or link reaches it.
TEST_F(FileBaseTest, SameFileComparesTheFilesNotTheNames)
{
    const auto path = dir / "job.kxj";
    WriteFileBytes(path, "project");
    // Has the same content as job.kxj, so a comparison of contents would wrongly report one file.
    WriteFileBytes(dir / "other.kxj", "project");
    std::filesystem::create_hard_link(path, dir / "hard.nc");
    std::filesystem::create_symlink(path, dir / "soft.nc");
    std::filesystem::create_directory(dir / "sub");
    const struct {
        std::string other;
        bool same;
    } cases[] = {
        {path.string(), true},
        {(dir / "sub" / ".." / "job.kxj").string(), true},
        {(dir / "hard.nc").string(), true},
        {(dir / "soft.nc").string(), true},
        {(dir / "other.kxj").string(), false},
        {(dir / "none.kxj").string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileBase::SameFile(path.string(), c.other), c.same) << c.other;
    // A file that does not exist is not the same as anything, not even under its own name.
    EXPECT_FALSE(FileBase::SameFile((dir / "none.kxj").string(), (dir / "none.kxj").string()));
}

} // namespace
} // namespace kx
