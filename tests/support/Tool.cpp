/*
 * Runs a built program through a shell pipe and collects its output and exit status.
 */
#include "tests/support/Tool.h"

#include <sys/wait.h>

#include <cstdio>

namespace lk::test {

ToolRun runTool(const std::string& program, const std::string& arguments) {
    std::string command = std::string(LK_BIN_DIR) + "/" + program + " " + arguments + " 2>&1";
    ToolRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    // -1 means there was no normal exit, the same value as when the pipe cannot be opened.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace lk::test
