// The platform log holds back runs of repeated messages and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/threading/Log.h"
#include "tests/support/Capture.h"

namespace {

// The texts of the lines written while run ran, without their prefixes; the
// counts of "(... repeated N times)" lines become "(repeated)" and are summed
// into repeats, since a slow machine may report a long run in several parts.
std::vector<std::string> logged(const std::function<void()>& run, unsigned long long* repeats) {
    lk::logCollapseRepeats(true);
    lk::test::CapturedOutput err = lk::test::captureStderr();
    run();
    lk::logFlushRepeats();
    std::istringstream in(err.text());
    std::vector<std::string> lines;
    std::regex prefix(R"(^\S+ \S+ \S+\[\d+:\d+\] )");
    std::regex summary(R"(^\((the \d+ lines above )?repeated (\d+) times?\)$)");
    *repeats = 0;
    for (std::string line; std::getline(in, line);) {
        line = std::regex_replace(line, prefix, "");
        std::smatch match;
        if (std::regex_match(line, match, summary)) {
            *repeats += std::stoull(match[2]);
            if (!lines.empty() && lines.back() == "(repeated)") continue;
            line = "(repeated)";
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(Log, ARepeatedMessageIsWrittenOnceAndCounted) {
    struct Case {
        const char* what;
        std::vector<std::string> messages;
        std::vector<std::string> expected;
        unsigned long long repeats;
    };
    std::vector<std::string> errorEveryFrame(600, "Lua Error: engine.lua:3: boom");
    errorEveryFrame.push_back("game over");
    std::vector<std::string> reportEveryFrame;
    for (int i = 0; i < 300; ++i) {
        for (const char* line : {"Lua Error: e.lua:3: boom", "Error: e.lua:3: boom", "stack traceback:"})
            reportEveryFrame.push_back(line);
    }
    reportEveryFrame.push_back("done");
    std::vector<Case> cases = {
        {"one message", errorEveryFrame, {errorEveryFrame[0], "(repeated)", "game over"}, 599},
        {"a cycle of three",
         reportEveryFrame,
         {"Lua Error: e.lua:3: boom", "Error: e.lua:3: boom", "stack traceback:", "Lua Error: e.lua:3: boom",
          "Error: e.lua:3: boom", "stack traceback:", "(repeated)", "done"},
         298},
        // A message seen a few lines back that does not make a cycle is written, in order.
        {"no cycle after all", {"a", "b", "a", "c", "a", "b"}, {"a", "b", "a", "c", "a", "b"}, 0},
        {"a broken cycle",
         {"a", "b", "a", "b", "a", "b", "a", "x"},
         {"a", "b", "a", "b", "(repeated)", "(the first 1 of the 2 lines above once more)", "x"},
         1},
        {"different messages", {"one", "two", "three"}, {"one", "two", "three"}, 0},
    };
    // Without collapsing, every line is written.
    unsigned long long none = 0;
    std::vector<std::string> all = logged(
        [] {
            lk::logCollapseRepeats(false);
            for (int i = 0; i < 3; ++i) lk::logLine("every line");
        },
        &none);
    EXPECT_EQ(all, std::vector<std::string>(3, "every line"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned long long repeats = 0;
        std::vector<std::string> lines = logged(
            [&] {
                // A fresh start for each case: no earlier message may take part in a cycle.
                lk::logLine(std::string("start of ") + c.what);
                for (const std::string& message : c.messages) lk::logLine(message);
            },
            &repeats);
        ASSERT_FALSE(lines.empty());
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.expected);
        EXPECT_EQ(repeats, c.repeats);
    }
}

TEST(Log, ALongRunIsReportedWhileItLasts) {
    std::string said;
    lk::logCollapseRepeats(true);
    {
        lk::test::CapturedOutput err = lk::test::captureStderr();
        lk::logLine("begin");
        // Over a second of the same message: its count shows before the run ends.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
        while (std::chrono::steady_clock::now() < end) lk::logLine("again");
        lk::logLine("again");
        said = err.text();
    }
    lk::logFlushRepeats();
    EXPECT_EQ(lk::test::countOf(said, "] again\n"), 1) << said;
    EXPECT_GE(lk::test::countOf(said, "(repeated "), 1) << said;
}

} // namespace
