#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/ScriptedUserInterface.h"

namespace kxtest {

// A scripted user interface that behaves like the on-screen one towards
// worker threads: a box asked for from another thread is queued for the
// thread that created this object (the test's "user-interface thread") and
// the worker waits until that thread runs it in ProcessPendingRequests.
// Records the thread every box was shown on.
class MarshallingUserInterface : public ScriptedUserInterface {
public:
    MarshallingUserInterface() : uiThread_(std::this_thread::get_id()) {}

    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override
    {
        return OnUiThread([&] { return ScriptedUserInterface::ShowMessage(text, caption, style); });
    }
    int MessageBoxWithDontShowAgain(const std::string& text, const std::string& caption, unsigned style,
                                    bool& checked, const std::string& checkText) override
    {
        return OnUiThread([&] {
            return ScriptedUserInterface::MessageBoxWithDontShowAgain(text, caption, style, checked, checkText);
        });
    }
    void EnableMainWindow(bool running) override
    {
        OnUiThread([&] {
            std::lock_guard lock(mutex_);
            windowStates_.push_back(running);
            return 0;
        });
    }
    // The EnableMainWindow calls carried out, oldest first.
    std::vector<bool> windowStates()
    {
        std::lock_guard lock(mutex_);
        return windowStates_;
    }
    void ProcessPendingRequests() override
    {
        if (std::this_thread::get_id() != uiThread_)
            return;
        std::unique_lock lock(mutex_);
        while (!queue_.empty()) {
            auto request = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            request();
            lock.lock();
        }
    }
    // Boxes shown on a thread other than the user-interface thread.
    int shownOffUiThread() const { return offUiThread_; }

private:
    int OnUiThread(const std::function<int()>& f)
    {
        if (std::this_thread::get_id() == uiThread_)
            return f();
        int answer = 0;
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back([&] {
                if (std::this_thread::get_id() != uiThread_)
                    ++offUiThread_;
                const int a = f();
                std::lock_guard inner(mutex_);
                answer = a;
                done = true;
                answered_.notify_all();
            });
        }
        std::unique_lock lock(mutex_);
        answered_.wait(lock, [&] { return done; });
        return answer;
    }

    std::thread::id uiThread_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::function<void()>> queue_;
    int offUiThread_ = 0;
    std::vector<bool> windowStates_;
};

} // namespace kxtest
