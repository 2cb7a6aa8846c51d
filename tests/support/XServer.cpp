/*
 * Starts an Xvfb process and ends it with the object. start() forks the server and reads the
 * display number it sends through a pipe. Success leaves pid_ and display_ set; failure leaves
 * pid_ at -1 and display_ empty, and the constructor tries again, up to 20 times in all.
 */
#include "tests/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace lk::test {

XServer::XServer(const std::string& screen) {
    // With -displayfd the server picks a free display and writes its number.
    // Servers starting at the same moment can pick the same one, and then all
    // but one give up: try again after a random pause.
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < 20 && !start(screen); ++attempt) {
        // The pause is 50 to 249 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 200));
    }
}

bool XServer::start(const std::string& screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        int displayFd = dup(fds[1]); // without close-on-exec
        std::string fd = std::to_string(displayFd);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               nullptr);
        // _exit() skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    // With this end left open, read() would see no end of file when the server dies.
    close(fds[1]);
    std::string number;
    // The 15 second limit applies to each byte, not to the whole number.
    pollfd reader{fds[0], POLLIN, 0};
    char c;
    while (poll(&reader, 1, 15000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // Zero means the child is still running; one that has already exited is reaped by this call.
    bool running = pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && running) {
        display_ = ":" + number;
        return true;
    }
    if (running) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return false;
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string XServer::run(const std::string& command) const {
    std::string result;
    FILE* pipe = popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
    pclose(pipe);
    return result;
}

} // namespace lk::test
