/*
 * Points a descriptor at an unlinked temporary file, then puts the original back and reads the
 * file. saved_ holds the original and turns negative once capture has ended, so a later text() or
 * the destructor just reuses text_.
 */
#include "tests/support/Capture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace lk::test {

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
