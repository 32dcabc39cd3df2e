/*
 * Checks calculations run on worker threads: the thread-mode switch, how long a start waits for
 * its body, and how a worker's question gets its answer on the thread that waits. Bodies meant to
 * outlast the start call spin on an atomic flag, and the test sets that flag before it waits for
 * the worker, since otherwise the wait could not end.
 */
#include "calc/CalculationDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/UserInterface.h"
#include "support/MarshallingUserInterface.h"

namespace kx {
namespace {

using namespace std::chrono_literals;

TEST(CalculationSwitches, ValueIdReadsAndWritesTheThreadMode)
{
    struct Case {
        int written;
        int code;
        int readBack;
    };
    // A refused write leaves the last accepted mode in place: 2 after 1 reads back 1, and 2 after
    // 0 reads back 0.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, kValueErrorOutOfRange, 1}, {-1, kValueErrorOutOfRange, 1},
                          {0, 0, 0}, {2, kValueErrorOutOfRange, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetCalculationThreadModeValue(c.written), c.code) << c.written;
        // No row expects -5, so a getter that leaves value untouched fails the check.
        int value = -5;
        EXPECT_EQ(GetCalculationThreadModeValue(value), 0);
        EXPECT_EQ(value, c.readBack) << "after writing " << c.written;
    }
    EXPECT_EQ(CalculationThreadMode.load(), 1);
}

TEST(CalculationWorker, ShortBodyEndsWithinTheWaitLongOneGoesOn)
{
    std::atomic<bool> ran{false};
    EXPECT_TRUE(StartCalculationWorker([&] { ran = true; }, 0));
    EXPECT_TRUE(ran);
    WaitForCalculationWorkers();

    std::atomic<bool> release{false};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(StartCalculationWorker(
        [&] {
            while (!release)
                std::this_thread::sleep_for(1ms);
        },
        -2));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 490ms);
    EXPECT_TRUE(CalculationWorkerRunning());
    release = true;
    // The body holds release by reference, so it must have ended before this scope does.
    WaitForCalculationWorkers();
    EXPECT_FALSE(CalculationWorkerRunning());
}

TEST(CalculationWorker, QuestionsOfAWorkerAreAnsweredOnTheWaitingThread)
{
    // The worker asks while this thread (the user-interface thread) is
    // blocked waiting for it: the question must reach this thread and the
    // wait must end.
    kxtest::MarshallingUserInterface ui;
    ui.answer(kButtonNo);
    std::atomic<int> answer{0};
    std::atomic<bool> release{false};
    EXPECT_FALSE(StartCalculationWorker(
        [&] {
            while (!release)
                std::this_thread::sleep_for(1ms);
            bool checked = false;
            answer = MessageBoxWithDontShowAgain("Proceed?", "Warning", kMsgYesNo, checked, "Apply to all");
        },
        0));
    // Must come before SynchronousCalculation, whose constructor waits for the worker: the
    // question is then asked while this thread is blocked.
    release = true;
    {
        SynchronousCalculation command; // waits for the worker
        EXPECT_EQ(CalculationThreadMode.load(), 0);
    }
    EXPECT_EQ(CalculationThreadMode.load(), 1);
    EXPECT_EQ(answer.load(), kButtonNo);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shownOffUiThread(), 0);
}

} // namespace
} // namespace kx
