#pragma once

#include <string>

namespace kxtest {

// Both ends of a pseudo-terminal: a serial port opens the terminal end by
// path, the test reads what arrives at the other end.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    // Empty when no pseudo-terminal could be made.
    const std::string& path() const { return path_; }
    // Everything that arrives until nothing came for quietMs.
    std::string Drain(int quietMs = 300);

private:
    int master_ = -1;
    std::string path_;
};

} // namespace kxtest
