#pragma once

// Runs a call that must refuse a named pipe at once. When the call has not
// returned after the time given, the test fails and the watchdog opens the
// pipe for writing and closes it again: a reader stuck in opening or reading
// the pipe then sees its end, and the test reports the fault instead of
// hanging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace kxtest {

template <class Call>
auto WithinSeconds(int seconds, const std::filesystem::path& pipe, Call call) -> decltype(call())
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!returned.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
            released = true;
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    });
    auto result = call();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_all();
    watchdog.join();
    EXPECT_FALSE(released) << pipe << " kept the call waiting for " << seconds << " s";
    return result;
}

} // namespace kxtest
