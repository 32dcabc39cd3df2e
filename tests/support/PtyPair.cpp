/*
 * Opens the master end of a pseudo-terminal and collects what arrives there until it falls silent.
 * If opening, granting or unlocking fails, path_ stays empty, and the destructor still closes a
 * master that was opened.
 */
#include "support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace kxtest {

PtyPair::PtyPair()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
        path_ = ptsname(master_);
}

PtyPair::~PtyPair()
{
    if (master_ >= 0)
        close(master_);
}

std::string PtyPair::Drain(int quietMs)
{
    std::string bytes;
    char buffer[4096];
    while (true) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0)
            return bytes;
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace kxtest
