/*
 * Starts a private CUPS scheduler through a script on the first request, points this process at
 * its socket and reads the copied jobs back from the queue's temporary folder. The one queue is
 * held in a function-local static, so its destructor stops the scheduler when the program ends.
 */
#include "support/CupsQueue.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <cups/cups.h>

#include "support/RunProcess.h"

namespace kxtest {

namespace {

std::unique_ptr<CupsQueue>& Instance()
{
    static std::unique_ptr<CupsQueue> queue;
    return queue;
}

} // namespace

CupsQueue* CupsQueue::Get(std::string& error)
{
    // The start is tried once per process; after a failure, later calls return null with the same
    // stored reason.
    static std::string startError;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // When the start fails, this local still owns the queue and its destructor runs the script
        // with --stop.
        std::unique_ptr<CupsQueue> queue(new CupsQueue);
        const ProcessResult started =
            RunProcess({SourceRoot() + "/scripts/start-cups", queue->dir_.path().string()}, 60);
        const std::string key = "CUPS_SERVER=";
        const std::size_t at = started.output.find(key);
        if (started.exitCode != 0 || at == std::string::npos) {
            startError = "scripts/start-cups failed: " + started.output;
        } else {
            // From "CUPS_SERVER=/tmp/q/sock" and a line break this keeps "/tmp/q/sock".
            std::string socket = started.output.substr(at + key.size());
            socket = socket.substr(0, socket.find('\n'));
            setenv("CUPS_SERVER", socket.c_str(), 1);
            cupsSetServer(socket.c_str());
            Instance() = std::move(queue);
        }
    }
    error = startError;
    return Instance().get();
}

CupsQueue::~CupsQueue()
{
    RunProcess({SourceRoot() + "/scripts/start-cups", "--stop", dir_.path().string()}, 30);
}

bool CupsQueue::WaitForJob(int jobId, std::string& bytes, std::string& title, int timeoutSeconds) const
{
    const std::filesystem::path job = dir_.path() / "jobs" / ("job-" + std::to_string(jobId));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!std::filesystem::exists(job)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bytes = ReadFileBytes(job);
    title = ReadFileBytes(job.string() + ".title");
    return true;
}

int CupsQueue::CopiedJobs() const
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "jobs")) {
        const std::string name = entry.path().filename().string();
        // Counts job-12 but not its companion job-12.title, which has an extension.
        if (name.rfind("job-", 0) == 0 && entry.path().extension().empty())
            ++count;
    }
    return count;
}

} // namespace kxtest
