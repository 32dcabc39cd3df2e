#pragma once

#include <string>
#include <string_view>
#include <vector>

// A print job whose bytes reach the printer queue unchanged (CUPS "raw"):
// how NC programs go to machines that are set up as printers.
namespace kx {

// True when the print system knows a queue of that name.
bool PrintQueueExists(const std::string& printer);
// The names of the queues the print system knows, sorted.
std::vector<std::string> PrintQueueNames();

class RawPrintJob {
public:
    RawPrintJob() = default;
    ~RawPrintJob();
    RawPrintJob(const RawPrintJob&) = delete;
    RawPrintJob& operator=(const RawPrintJob&) = delete;

    // Starts a job for the queue; false when the queue is unknown to the
    // print system or the job's spool file cannot be made.
    bool Open(const std::string& printer, const std::string& title);
    bool IsOpen() const { return fd_ >= 0; }
    // Adds bytes to the job; false on a write error.
    bool Write(std::string_view bytes);
    // Hands the job to the queue as one raw document; false when the print
    // system refuses it. The job is closed afterwards either way.
    bool Submit();
    // Drops the job: nothing reaches the queue.
    void Discard();
    // The print system's text for the last failure.
    const std::string& LastError() const { return lastError_; }
    // The id the print system gave the submitted job, 0 before.
    int JobId() const { return jobId_; }

private:
    std::string printer_;
    std::string title_;
    std::string spoolPath_;
    int fd_ = -1;
    int jobId_ = 0;
    std::string lastError_;
};

} // namespace kx
