#pragma once

#include <string>
#include <vector>

namespace kx {

// A file the program reads while it runs outside any project, such as the
// script being run: as long as it is held, no program the run writes may
// replace the file.
class RunInput {
public:
    explicit RunInput(std::string path);
    ~RunInput();
    RunInput(const RunInput&) = delete;
    RunInput& operator=(const RunInput&) = delete;

private:
    std::string path_;
};

// The paths of every RunInput held now, oldest first.
std::vector<std::string> RunInputPaths();

} // namespace kx
