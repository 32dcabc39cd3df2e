/*
 * Sends bytes to a CUPS queue as one raw document by way of a spool file. Open checks the queue
 * and makes the file, Write appends to it, and Submit closes, prints and deletes it; Discard,
 * which the destructor also runs, deletes it unprinted. An open descriptor marks a running job, so
 * Write and Submit fail before Open and after Submit.
 */
#include "platform/RawPrintJob.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include <cups/cups.h>

#include "platform/TemporaryFiles.h"

namespace kx {

namespace {

constexpr std::string_view kSpoolPrefix = "kx-print-";

} // namespace

bool PrintQueueExists(const std::string& printer)
{
    // An empty name would be the default queue, which is not the one named.
    if (printer.empty())
        return false;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (dest == nullptr)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

std::vector<std::string> PrintQueueNames()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    // An entry with an instance is a saved set of options for a queue, not a queue of its own, so
    // it is passed over.
    for (int i = 0; i < count; ++i)
        if (dests[i].instance == nullptr)
            names.emplace_back(dests[i].name);
    cupsFreeDests(count, dests);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

RawPrintJob::~RawPrintJob()
{
    Discard();
}

bool RawPrintJob::Open(const std::string& printer, const std::string& title)
{
    // A job still open is dropped first, or its descriptor and spool file would be left behind.
    Discard();
    lastError_.clear();
    jobId_ = 0;
    // A job whose process was killed left its spool file; a running job
    // holds its own.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    RemoveStaleFiles(folder, kSpoolPrefix, std::chrono::minutes(1));
    if (!PrintQueueExists(printer)) {
        lastError_ = cupsLastErrorString() ? cupsLastErrorString() : "unknown printer";
        return false;
    }

    // The job is spooled first and handed over whole, so that a cancelled
    // or failed program never reaches the machine in part.
    std::string pattern = folder + "/" + std::string(kSpoolPrefix) + "XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        lastError_ = std::strerror(errno);
        return false;
    }
    HoldTemporaryFile(fd_);
    spoolPath_ = pattern;
    printer_ = printer;
    title_ = title;
    return true;
}

bool RawPrintJob::Write(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    // write may take fewer bytes than it is given: when 4 of 10 are taken, the loop goes on with
    // the other 6.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            lastError_ = std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawPrintJob::Submit()
{
    if (fd_ < 0)
        return false;
    // Closed before printing, because a delayed write error may show only here; the file is then
    // not handed over.
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok)
        lastError_ = std::strerror(errno);
    if (ok) {
        cups_option_t* options = nullptr;
        const int count = cupsAddOption("raw", "true", 0, &options);
        jobId_ = cupsPrintFile(printer_.c_str(), spoolPath_.c_str(), title_.c_str(), count, options);
        cupsFreeOptions(count, options);
        // CUPS numbers its jobs from 1 and returns 0 for a failure.
        ok = jobId_ > 0;
        if (!ok)
            lastError_ = cupsLastErrorString() ? cupsLastErrorString() : "print job refused";
    }
    ::unlink(spoolPath_.c_str());
    spoolPath_.clear();
    return ok;
}

void RawPrintJob::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!spoolPath_.empty()) {
        ::unlink(spoolPath_.c_str());
        spoolPath_.clear();
    }
}

} // namespace kx
