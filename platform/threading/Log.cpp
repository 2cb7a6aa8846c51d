#include "platform/threading/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace lk {

namespace {

void writeLine(const std::string& text) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char prefix[160];
    std::snprintf(prefix, sizeof prefix, "%s.%03d %s[%d:%ld] ", stamp, static_cast<int>(millis),
                  program_invocation_short_name, static_cast<int>(getpid()),
                  static_cast<long>(syscall(SYS_gettid)));
    // One write per line, so that lines from two threads never interleave.
    std::string line = prefix + text + "\n";
    std::fflush(stderr);
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

// Notices a message, or a cycle of up to four messages, that comes again and
// again, and writes only a count of the copies. A message repeated is held back
// from its first copy on; a cycle once it has been written twice, so that no
// line ever waits for a later one to be written.
class RepeatFilter {
public:
    void setCollapsing(bool collapse) {
        std::lock_guard<std::mutex> lock(mutex_);
        endRepetitionLocked(std::chrono::steady_clock::now());
        recent_.clear();
        collapsing_ = collapse;
    }

    void add(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!collapsing_) {
            writeLine(text);
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (period_ > 0) {
            if (text == recent_[recent_.size() - period_]) {
                remember(text);
                ++heldLines_;
                if (heldLines_ % period_ == 0 && now - lastReport_ >= std::chrono::seconds(1))
                    reportLocked(now);
                return;
            }
            endRepetitionLocked(now);
        }
        remember(text);
        period_ = repeatingPeriod();
        lastReport_ = now;
        // A single message repeated is not written a second time; a cycle's
        // second copy has been, as it formed.
        if (period_ == 1) {
            ++heldLines_;
            return;
        }
        writeLine(text);
    }

    void flush() {
        std::lock_guard<std::mutex> lock(mutex_);
        endRepetitionLocked(std::chrono::steady_clock::now());
        recent_.clear();
    }

private:
    static constexpr std::size_t maxPeriod = 4;

    // The length of the cycle the latest messages repeat: 1 when the last two
    // are equal, p when the last 2p messages are one cycle twice; else 0.
    std::size_t repeatingPeriod() const {
        std::size_t n = recent_.size();
        if (n >= 2 && recent_[n - 1] == recent_[n - 2]) return 1;
        for (std::size_t p = 2; p <= maxPeriod && 2 * p <= n; ++p) {
            bool twice = true;
            for (std::size_t k = 1; k <= p && twice; ++k) twice = recent_[n - k] == recent_[n - k - p];
            if (twice) return p;
        }
        return 0;
    }

    void remember(const std::string& text) {
        recent_.push_back(text);
        if (recent_.size() > 2 * maxPeriod) recent_.pop_front();
    }

    std::string cycleText() const {
        return period_ > 1 ? "the " + std::to_string(period_) + " lines above " : std::string();
    }

    // Writes the count of the complete cycles held back so far.
    void reportLocked(std::chrono::steady_clock::time_point now) {
        if (heldLines_ >= period_) {
            std::size_t times = heldLines_ / period_;
            writeLine("(" + cycleText() + "repeated " + std::to_string(times) +
                      (times == 1 ? " time)" : " times)"));
        }
        heldLines_ %= period_;
        lastReport_ = now;
    }

    void endRepetitionLocked(std::chrono::steady_clock::time_point now) {
        if (period_ == 0) return;
        reportLocked(now);
        // A cycle cut short: its first lines came once more.
        if (heldLines_ > 0)
            writeLine("(the first " + std::to_string(heldLines_) + " of " + cycleText() + "once more)");
        heldLines_ = 0;
        period_ = 0;
    }

    std::mutex mutex_;
    bool collapsing_ = std::getenv("LARKSPIN_LOG_EVERY_LINE") == nullptr;
    std::deque<std::string> recent_;   // the latest messages, written or held back
    std::size_t period_ = 0;           // length of the repeating cycle; 0 when none
    unsigned long long heldLines_ = 0; // copies held back and not yet reported
    std::chrono::steady_clock::time_point lastReport_;
};

// Never destroyed: threads may still log while the process exits.
RepeatFilter& repeatFilter() {
    static RepeatFilter* filter = [] {
        std::atexit(logFlushRepeats);
        return new RepeatFilter;
    }();
    return *filter;
}

} // namespace

void logLine(const std::string& text) { repeatFilter().add(text); }

void logFlushRepeats() { repeatFilter().flush(); }

void logCollapseRepeats(bool collapse) { repeatFilter().setCollapsing(collapse); }

void logFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass consumes its va_list, so it gets a copy and leaves args for the real
    // pass.
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The extra byte holds the terminator: "ab" measures 2 and needs 3. An empty result or a
    // failed measurement gets a single byte.
    std::vector<char> text(size > 0 ? static_cast<std::size_t>(size) + 1 : 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    logLine(text.data());
}

} // namespace lk
