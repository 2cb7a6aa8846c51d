#include "tests/support/Capture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/threading/Log.h"

namespace lk::test {

namespace {
// Tests that capture output count the lines each call logs, so every line is
// written here; the collapsing of repeats has tests of its own (log_test.cpp
// turns it back on) and is seen through the player binary.
const bool everyLineLogged = (lk::logCollapseRepeats(false), true);
} // namespace

CapturedOutput::CapturedOutput(int fd) : fd_(fd) {
    // Text buffered before the capture must go to the old target, not into the file.
    std::fflush(nullptr);
    char name[] = "/tmp/lk-capture-XXXXXX";
    file_ = mkstemp(name);
    unlink(name);
    saved_ = dup(fd_);
    dup2(file_, fd_);
}

CapturedOutput::~CapturedOutput() { text(); }

std::string CapturedOutput::text() {
    if (saved_ < 0) return text_;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(file_, buffer, sizeof buffer)) > 0) text_.append(buffer, static_cast<size_t>(n));
    close(file_);
    return text_;
}

int countOf(const std::string& text, const std::string& needle) {
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

} // namespace lk::test
