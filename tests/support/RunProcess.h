#pragma once

#include <string>
#include <vector>

namespace kxtest {

// What a finished program left: its exit status (-1 when it could not be
// started, was killed, or outlived its time) and everything it wrote to
// standard output and standard error, interleaved.
struct ProcessResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;
};

// Runs a program without a shell (the first argument, looked up on PATH when
// it has no '/'), with extra "NAME=value" entries added to the environment
// (a bare "NAME" removes that variable), in workingFolder when one is given.
// A program still running after timeoutSeconds is killed.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds,
                         const std::vector<std::string>& extraEnvironment = {},
                         const std::string& workingFolder = {});

// The source tree's root.
std::string SourceRoot();

} // namespace kxtest
