#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/TempDir.h"

namespace kxtest {

// A private print scheduler (scripts/start-cups) with the raw queue "kxraw",
// whose backend copies every job to a file. Started once per test program
// and stopped when the program ends.
class CupsQueue {
public:
    // The running queue; null (with the reason in error) when it cannot be
    // started.
    static CupsQueue* Get(std::string& error);
    ~CupsQueue();

    static constexpr const char* kQueue = "kxraw";
    // The bytes of the job and its title once the backend has copied it;
    // false when that did not happen within timeoutSeconds.
    bool WaitForJob(int jobId, std::string& bytes, std::string& title, int timeoutSeconds = 20) const;
    // The number of jobs copied so far.
    int CopiedJobs() const;

private:
    CupsQueue() = default;
    TempDir dir_;
};

} // namespace kxtest
