#pragma once
// An Xvfb server of the test's own, so that the input a test sends cannot
// reach, or steal keyboard focus from, another test's windows.
#include <sys/types.h>

#include <string>

namespace lk::test {

class XServer {
public:
    explicit XServer(const std::string& screen = "1280x1024x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }
    // Runs a command line (xdotool, xwd, ...) on this display; its standard output.
    std::string run(const std::string& command) const;

private:
    bool start(const std::string& screen);

    pid_t pid_ = -1;
    std::string display_;
};

} // namespace lk::test
