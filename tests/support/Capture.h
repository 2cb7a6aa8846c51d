#pragma once
// Captures what the process writes to stdout or stderr (by file descriptor,
// so printf, fprintf and the platform log are all seen).
#include <string>

namespace lk::test {

class CapturedOutput {
public:
    explicit CapturedOutput(int fd);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Stops capturing (once) and returns everything written meanwhile.
    std::string text();

private:
    int fd_;
    int saved_ = -1;
    int file_ = -1;
    std::string text_;
};

inline CapturedOutput captureStdout() { return CapturedOutput(1); }
inline CapturedOutput captureStderr() { return CapturedOutput(2); }

// Number of non-overlapping occurrences of needle in text.
int countOf(const std::string& text, const std::string& needle);

} // namespace lk::test
