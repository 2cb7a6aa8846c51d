#pragma once
// Runs a program of the build (build/bin) through the shell and keeps what it prints.
#include <string>

namespace lk::test {

struct ToolRun {
    int status;
    std::string output; // stdout and stderr together
};

// arguments are appended to the program's path as shell text.
ToolRun runTool(const std::string& program, const std::string& arguments);

} // namespace lk::test
