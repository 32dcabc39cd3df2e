#include "platform/RawPrintJob.h"

#include <string>

#include <gtest/gtest.h>

#include "support/CupsQueue.h"

namespace kx {
namespace {

class RawPrintJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        queue_ = kxtest::CupsQueue::Get(error);
        ASSERT_NE(queue_, nullptr) << error;
    }
    kxtest::CupsQueue* queue_ = nullptr;
};

TEST_F(RawPrintJobTest, TheQueueGetsTheExactBytes)
{
    std::string program = "G21\r\nG0 X1.000 Y2.000 Z3.000\r\n";
    program += std::string("\x00\x1b\xe9\xff\n\r", 6);
    program += "M30\r\n";
    RawPrintJob job;
    ASSERT_TRUE(job.Open(kxtest::CupsQueue::kQueue, "Korvantix Toolpath")) << job.LastError();
    ASSERT_TRUE(job.Write(program.substr(0, 7)));
    ASSERT_TRUE(job.Write(program.substr(7)));
    ASSERT_TRUE(job.Submit()) << job.LastError();
    ASSERT_GT(job.JobId(), 0);
    std::string bytes, title;
    ASSERT_TRUE(queue_->WaitForJob(job.JobId(), bytes, title));
    EXPECT_TRUE(bytes == program);
    EXPECT_EQ(title, "Korvantix Toolpath");
}

TEST_F(RawPrintJobTest, AnUnknownQueueDoesNotOpen)
{
    RawPrintJob job;
    EXPECT_FALSE(job.Open("kx-no-such-queue", "Korvantix Toolpath"));
    EXPECT_FALSE(job.IsOpen());
    EXPECT_FALSE(job.Write("G0"));
    EXPECT_FALSE(job.Submit());
}

TEST_F(RawPrintJobTest, ADiscardedJobNeverReachesTheQueue)
{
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

} // namespace
} // namespace kx
