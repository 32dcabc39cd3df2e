/*
 * Sends raw jobs to a test CUPS queue and checks what arrives there. A job is opened on a queue,
 * written in pieces, then either submitted or discarded; the queue helper waits for a submitted
 * job by its id and returns its bytes and title. The last test covers the spool files: opening a
 * job also clears away those that killed jobs left in the temporary folder, judged by name, age,
 * lock and owner.
 */
#include "platform/RawPrintJob.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/CupsQueue.h"
#include "support/TempDir.h"

namespace kx {
namespace {

class RawPrintJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        queue_ = kxtest::CupsQueue::Get(error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use queue_
        // without checking it.
        ASSERT_NE(queue_, nullptr) << error;
    }
    kxtest::CupsQueue* queue_ = nullptr;
};

TEST_F(RawPrintJobTest, TheQueueGetsTheExactBytes)
{
    std::string program = "G21\r\nG0 X1.000 Y2.000 Z3.000\r\n";
    // The length 6 is needed because the first byte is zero. The bytes include an escape, two that
    // are not valid UTF-8 and a reversed line end, any of which a text filter might change.
    program += std::string("\x00\x1b\xe9\xff\n\r", 6);
    program += "M30\r\n";
    RawPrintJob job;
    ASSERT_TRUE(job.Open(kxtest::CupsQueue::kQueue, "Korvantix Toolpath")) << job.LastError();
    // The cut falls after "G21\r\nG0", in the middle of a line, so the pieces must be joined with
    // nothing between them.
    ASSERT_TRUE(job.Write(program.substr(0, 7)));
    ASSERT_TRUE(job.Write(program.substr(7)));
    ASSERT_TRUE(job.Submit()) << job.LastError();
    ASSERT_GT(job.JobId(), 0);
    std::string bytes, title;
    ASSERT_TRUE(queue_->WaitForJob(job.JobId(), bytes, title));
    // Compared outside EXPECT_EQ, so a mismatch does not print the binary content.
    EXPECT_TRUE(bytes == program);
    EXPECT_EQ(title, "Korvantix Toolpath");
}

TEST_F(RawPrintJobTest, AnUnknownQueueDoesNotOpen)
{
    RawPrintJob job;
    EXPECT_FALSE(job.Open("kx-no-such-queue", "Korvantix Toolpath"));
    // A failed Open leaves the job closed, and the later calls must refuse instead of using a
    // queue that is not there.
    EXPECT_FALSE(job.IsOpen());
    EXPECT_FALSE(job.Write("G0"));
    EXPECT_FALSE(job.Submit());
}

TEST_F(RawPrintJobTest, ADiscardedJobNeverReachesTheQueue)
{
    // The count is relative, since other tests may already have sent jobs to this queue.
    const int before = queue_->CopiedJobs();
    {
        RawPrintJob job;
        ASSERT_TRUE(job.Open(kxtest::CupsQueue::kQueue, "Korvantix Toolpath"));
        ASSERT_TRUE(job.Write("G0 X1\r\n"));
        job.Discard();
        EXPECT_FALSE(job.Submit());
    }
    // A job submitted after it is copied after it; the discarded one never.
    RawPrintJob marker;
    ASSERT_TRUE(marker.Open(kxtest::CupsQueue::kQueue, "marker"));
    ASSERT_TRUE(marker.Write("M30\r\n"));
    ASSERT_TRUE(marker.Submit());
    std::string bytes, title;
    ASSERT_TRUE(queue_->WaitForJob(marker.JobId(), bytes, title));
    EXPECT_EQ(queue_->CopiedJobs(), before + 1);
}

// A job whose process was killed leaves its spool file; the next job's start
// removes it, but not the file of a job still running, nor another user's.
TEST_F(RawPrintJobTest, AJobsStartRemovesTheSpoolFilesOfKilledJobs)
{
    kxtest::TempDir spool;
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string savedTmp = saved ? saved : "";
    ::setenv("TMPDIR", spool.path().string().c_str(), 1);
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    // Only killed meets every condition for removal. The name of otherName has five characters
    // after the prefix instead of six, young is too new, and running will be locked.
    const auto killed = spool / "kx-print-Ab12Cd";
    const auto young = spool / "kx-print-Yo1234";
    const auto running = spool / "kx-print-Ru1234";
    const auto otherName = spool / "kx-print-Ab12C";
    const auto otherUser = spool / "kx-print-Us1234";
    for (const auto& file : {killed, young, running, otherName, otherUser})
        kxtest::WriteFileBytes(file, "G0 X1\r\n");
    for (const auto& file : {killed, running, otherName, otherUser})
        std::filesystem::last_write_time(file, old);
    // The lock plays the part of a live job. flock locks belong to the open file description, so a
    // second open in this same process still finds the file locked.
    const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Changing the owner needs root. Without it the file stays the test's own and must be removed
    // like killed, so the expected set depends on this flag.
    const bool canChown = ::geteuid() == 0 && ::chown(otherUser.c_str(), 65534, 65534) == 0;

    std::set<std::string> during;
    {
        RawPrintJob job;
        ASSERT_TRUE(job.Open(kxtest::CupsQueue::kQueue, "Korvantix Toolpath")) << job.LastError();
        // Listed while the job is open, to catch its own spool file, which is gone again after
        // Discard.
        for (const auto& entry : std::filesystem::directory_iterator(spool.path()))
            during.insert(entry.path().filename().string());
        job.Discard();
    }
    std::set<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(spool.path()))
        after.insert(entry.path().filename().string());
    ::close(held);
    // An unset variable is not the same as an empty one, so it is unset again and not set to an
    // empty text.
    if (saved)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    std::set<std::string> kept = {"kx-print-Yo1234", "kx-print-Ru1234", "kx-print-Ab12C"};
    if (canChown)
        kept.insert("kx-print-Us1234");
    EXPECT_EQ(after, kept);
    // One file more than the kept ones shows that the old files were already gone while the job
    // was open: the cleanup belongs to Open, not to Discard.
    EXPECT_EQ(during.size(), kept.size() + 1) << "the job's own spool file";
}

} // namespace
} // namespace kx
