// The text form of recorded input: every event the script can receive comes
// back unchanged from its line, and a line that is not an event says why.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/app/LKInputRecording.h"
#include "tests/support/TempDir.h"

namespace {

using Kind = LKInputEvent::Kind;

LKInputEvent key(long tick, Kind kind, std::string name) {
    LKInputEvent event;
    event.tick = tick;
    event.kind = kind;
    event.key = std::move(name);
    return event;
}

LKInputEvent mouse(long tick, Kind kind, float x, float y) {
    LKInputEvent event;
    event.tick = tick;
    event.kind = kind;
    event.x = x;
    event.y = y;
    return event;
}

} // namespace

TEST(InputRecording, EveryEventComesBackFromItsLine) {
    const LKInputEvent events[] = {
        key(0, Kind::KeyDown, "space"),
        key(7, Kind::KeyUp, "left shift"),
        key(8, Kind::KeyDown, "\\"),
        key(9, Kind::KeyDown, " "),
        key(9, Kind::KeyUp, "a "),
        key(10, Kind::KeyDown, "\x7f"),
        key(11, Kind::KeyDown, "\x08"),
        key(12, Kind::KeyDown, "\xC3\xA9"),
        key(13, Kind::KeyDown, "#"),
        mouse(14, Kind::MouseMoved, 0.1f, 319),
        mouse(15, Kind::MouseDown, -2.5f, 1e-7f),
        mouse(123456789, Kind::MouseUp, 16777217.0f, std::numeric_limits<float>::max()),
    };
    for (const LKInputEvent& event : events) {
        std::string line = LKFormatInputEvent(event);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_NE(line.back(), ' ');
        std::optional<LKInputEvent> parsed;
        std::string error;
        ASSERT_TRUE(LKParseInputLine(line, &parsed, &error)) << error;
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, event);
        // Written on Windows, read here.
        ASSERT_TRUE(LKParseInputLine(line + "\r", &parsed, &error)) << error;
        EXPECT_EQ(*parsed, event);
    }
}

TEST(InputRecording, ReadsAFileAndNamesTheFirstBadLine) {
    lk::test::TempDir dir;
    std::string good = dir.write("good.txt", "# a comment\n\n3 keyDown up\n3 mouseMoved 1 2\n4 keyUp up\n");
    std::vector<LKInputEvent> events;
    std::string error;
    ASSERT_TRUE(LKReadInputRecording(good, &events, &error)) << error;
    EXPECT_EQ(events,
              (std::vector<LKInputEvent>{key(3, Kind::KeyDown, "up"), mouse(3, Kind::MouseMoved, 1, 2),
                                         key(4, Kind::KeyUp, "up")}));

    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"1 keyDown a\n2 keyDown\n", "line 2: a key event needs a key name"},
        {"1 keyDown a\n\n 2 keyDown b\n", "line 3: the line does not start with a tick number"},
        {"1 press a\n", "line 1: unknown event press"},
        {"1 mouseUp 1 inf\n", "line 1: mouseUp needs two numbers"},
        {"1 mouseUp 1e99 0\n", "line 1: mouseUp needs two numbers"},
        {"5 keyDown a\n4 keyDown a\n", "line 2: tick 4 comes after tick 5"},
        {"99999999999999999999 keyDown a\n", "line 1: the line does not start with a tick number"},
        {"1 keyDown a\\\n", "line 1: a backslash in a key name must start \\xHH"},
        {"1 keyDown a\\xZZ\n", "line 1: a backslash in a key name must start \\xHH"},
        {"1 keyDown a\tb\n", "line 1: a key name holds a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir.write("bad.txt", c.text);
        EXPECT_FALSE(LKReadInputRecording(path, &events, &error));
        EXPECT_EQ(error.rfind(path + " " + c.error, 0), 0u) << error;
    }
}

TEST(InputRecording, TheRecorderWritesAReadableFileAsItGoes) {
    lk::test::TempDir dir;
    std::string path = dir.pathOf("input.txt");
    LKInputRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path, &error)) << error;
    recorder.write(key(2, Kind::KeyDown, "right shift"));
    recorder.write(mouse(5, Kind::MouseMoved, 3.25f, 4));
    // Each line is in the file before the recorder goes.
    std::vector<LKInputEvent> events;
    ASSERT_TRUE(LKReadInputRecording(path, &events, &error)) << error;
    EXPECT_EQ(events, (std::vector<LKInputEvent>{key(2, Kind::KeyDown, "right shift"),
                                                 mouse(5, Kind::MouseMoved, 3.25f, 4)}));
    LKInputRecorder unwritable;
    EXPECT_FALSE(unwritable.open(dir.pathOf("missing/input.txt"), &error));
    EXPECT_NE(error.find("cannot write the input recording"), std::string::npos) << error;
}
