// NC programs on a serial port and in a print queue get the same bytes as
// the file of the same job.
#include "files/File_NCProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NCTestJob.h"
#include "model/NCProgramList.h"
#include "support/CupsQueue.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace kx {
namespace {

using kxtest::HandToolpath;
using kxtest::NCTestBench;
using kxtest::RecordingObserver;

// Codes 13 and 10 end each line with CR LF, and the zeros after them add nothing. Line ends are
// what a terminal driver or a print filter is likeliest to translate, so any such change shows up
// in the byte comparisons.
void ShippedLikeDialect(PostProcessor& pp)
{
    pp.ClearStartCommands();
    pp.ClearEndCommands();
    pp.AddStartCommand("G21 G90");
    pp.AddEndCommand("M30");
    pp.SetGeneral(false, 1, "nc", 13, 10, 0, 0, '.');
    pp.SetMovementCommands("G1", "", false);
    pp.SetRapidMovement(0, "G0", false);
    const char* names[4] = {" X", " Y", " Z", " A"};
    for (int axis = 0; axis < 4; ++axis)
        pp.SetAxisFormat(axis, names[axis], "", 1, 3, 1.0);
    pp.SetFeedrateSettings(true, true, " F", "", 1, 0, 1.0, 2, 0, 1);
    pp.SetSpindlespeedSettings(true, "S", " M3", 1, 0, 1.0, 0);
    pp.SetToolChange(0, "T", true, " M6", false, "", true, "", false, "", false, "", "M0");
}

struct Job {
    explicit Job(int moves = 3000)
    {
        ShippedLikeDialect(bench.pp);
        HandToolpath& path = bench.NewToolpath().Move(0, 0, 5, kMoveRapid);
        for (int i = 0; i < moves; ++i)
            path.Move(i * 0.5, (i % 7) * 1.25, -1.0 - (i % 3));
        path.Move(0, 0, 5, kMoveRapid);
        NCJobOperation op = bench.Operation("Sent", bench.NewCutter(2), path);
        // Byte E9 followed by a plain letter is not valid UTF-8, so a conversion of the text on
        // its way to the device would change the bytes. Neither t nor the bracket is a hexadecimal
        // digit, so each escape ends after E9.
        op.preStep.userDefined = std::string("(\xe9t\xe9)");
        ops.push_back(op);
    }
    std::string FileBytes()
    {
        // The file is read into the result before dir goes out of scope. The last constructor
        // argument is false here and true wherever a test sends to a device.
        kxtest::TempDir dir;
        File_NCProgram writer((dir / "job.nc").string(), false, false);
        EXPECT_EQ(writer.Write(ops, bench.machine, false, nullptr), 0);
        return kxtest::ReadFileBytes(dir / "job.nc");
    }
    NCTestBench bench;
    std::vector<NCJobOperation> ops;
};

using kxtest::PtyPair;

TEST(NCDevice, SerialPortGetsTheExactBytes)
{
    Job job;
    const std::string expected = job.FileBytes();
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    std::string received;
    // The reader has to run beside Write, because a pty holds little unread data and Write would
    // stall. It ends after one second without data or on a failed read. Until the join nothing
    // else may touch received, and no ASSERT may return early, since destroying a joinable thread
    // terminates the program.
    std::thread reader([&] {
        char buffer[512];
        while (true) {
            pollfd p{pty.master(), POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                return;
            const ssize_t n = read(pty.master(), buffer, sizeof buffer);
            if (n <= 0)
                return;
            received.append(buffer, static_cast<std::size_t>(n));
            // With this pause the reader takes at most 512 bytes per 300 microseconds, so the
            // writer can meet a full port and has to go on without losing or repeating bytes.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    NCProgramList list(nullptr);
    // COM3 has to pick the third of the four paths set below. The others are /dev/null, so a wrong
    // pick would leave received empty.
    File_NCProgram writer("/tmp/sent.nc", true, true);
    writer.SetProgramList(&list);
    // The port name goes to the device path the preferences keep for it.
    writer.SetOutputDevice({"COM3", "", {115200, 1, 8, 0, 0}, {"/dev/null", "/dev/null", pty.path(), "/dev/null"}});
    RecordingObserver observer;
    EXPECT_EQ(writer.Write(job.ops, job.bench.machine, false, &observer), 0);
    reader.join();
    // The sizes are compared first because they give a short message; the contents go through
    // EXPECT_TRUE so that a failure does not print the whole program.
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(observer.begun, std::vector<int>{12});
    EXPECT_EQ(observer.messages, std::vector<std::string>{"12:COM3"});
    EXPECT_EQ(list.GetCount(), 0) << "a sent program is not listed";
}

TEST(NCDevice, ABlockedSerialPortCanBeCancelled)
{
    // 40000 moves make far more text than a pty holds unread, so Write cannot finish before it
    // blocks.
    Job job(40000);
    PtyPair pty; // nobody reads: the port stops taking bytes
    ASSERT_FALSE(pty.path().empty());
    File_NCProgram writer("/tmp/sent.nc", true, true);
    writer.SetOutputDevice({pty.path(), "", {}});
    RecordingObserver observer;
    // While the port waits, the progress keeps coming with the same
    // percentage; the fifth such report cancels.
    observer.cancelAfterRepeats = 5;
    const auto start = std::chrono::steady_clock::now();
    // Cancelling a port that is waiting gives kDeviceError, while the cancelled print job below
    // gives kCancelled.
    EXPECT_EQ(writer.Write(job.ops, job.bench.machine, false, &observer), File_NCProgram::kDeviceError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_LT(observer.percents.back(), 100);
}

TEST(NCDevice, PrintQueueGetsTheExactBytes)
{
    std::string error;
    kxtest::CupsQueue* queue = kxtest::CupsQueue::Get(error);
    ASSERT_NE(queue, nullptr) << error;
    Job job;
    const std::string expected = job.FileBytes();
    File_NCProgram writer("/tmp/printed.nc", true, true);
    writer.SetOutputDevice({File_NCProgram::kPrinterDevice, kxtest::CupsQueue::kQueue, {}});
    RecordingObserver observer;
    // The queue may have copied jobs before this test, so later counts are relative to this one.
    const int before = queue->CopiedJobs();
    ASSERT_EQ(writer.Write(job.ops, job.bench.machine, false, &observer), 0);
    EXPECT_EQ(observer.messages, std::vector<std::string>{std::string("12:") + kxtest::CupsQueue::kQueue});
    std::string bytes, title;
    ASSERT_TRUE(queue->WaitForJob(before + 1, bytes, title));
    EXPECT_EQ(title, "Korvantix Toolpath");
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected);

    // A cancelled job never reaches the queue; an unknown queue is 139.
    File_NCProgram cancelled("/tmp/printed.nc", true, true);
    cancelled.SetOutputDevice({File_NCProgram::kPrinterDevice, kxtest::CupsQueue::kQueue, {}});
    RecordingObserver cancelling;
    cancelling.cancelAfter = 2;
    EXPECT_EQ(cancelled.Write(job.ops, job.bench.machine, false, &cancelling), File_NCProgram::kCancelled);
    File_NCProgram unknown("/tmp/printed.nc", true, true);
    unknown.SetOutputDevice({File_NCProgram::kPrinterDevice, "kx-no-such-queue", {}});
    EXPECT_EQ(unknown.Write(job.ops, job.bench.machine, false, nullptr), File_NCProgram::kDeviceError);
    // This job shows that the two before it left nothing in the queue. It has to arrive as number
    // before + 2; had the cancelled job been queued as well, the final count would be higher.
    File_NCProgram marker("/tmp/printed.nc", true, true);
    marker.SetOutputDevice({File_NCProgram::kPrinterDevice, kxtest::CupsQueue::kQueue, {}});
    ASSERT_EQ(marker.Write(job.ops, job.bench.machine, false, nullptr), 0);
    ASSERT_TRUE(queue->WaitForJob(before + 2, bytes, title));
    EXPECT_EQ(queue->CopiedJobs(), before + 2);
}

} // namespace
} // namespace kx
