#pragma once
// Input as the script receives it, stamped with the frame-timer tick it arrived
// after, and its text form: one event a line,
//
//   TICK keyDown NAME | TICK keyUp NAME | TICK mouseDown X Y | TICK mouseUp X Y | TICK mouseMoved X Y
//
// TICK counts the ticks that had run before the event (0: before the first one),
// never decreasing from line to line; NAME is the key name the script got, control
// bytes, 0x7f, the backslash and a space at either end written as \xHH; X and Y are
// game coordinates.
// Empty lines and lines starting with # are ignored.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct LKInputEvent {
    enum class Kind { KeyDown, KeyUp, MouseDown, MouseUp, MouseMoved };
    long tick = 0;
    Kind kind = Kind::KeyDown;
    std::string key;    // key events
    float x = 0, y = 0; // mouse events

    bool operator==(const LKInputEvent&) const = default;
};

// The script function an event calls ("keyDown", ..., "mouseMoved").
const char* LKInputFunctionName(LKInputEvent::Kind kind);
// The kind whose script function is name; none for other names.
std::optional<LKInputEvent::Kind> LKInputKindOfFunction(const std::string& name);

// One line, without its end.
std::string LKFormatInputEvent(const LKInputEvent& event);
// Reads one line; false with error set (without the line number) when it is not an
// event. A comment or empty line gives true with no event.
bool LKParseInputLine(const std::string& line, std::optional<LKInputEvent>* event, std::string* error);
// Reads a whole recording; false with error "FILE line N: ..." at the first bad line.
bool LKReadInputRecording(const std::string& path, std::vector<LKInputEvent>* events, std::string* error);

// Writes events to a file as they come, each line flushed, so that a player that
// ends abruptly keeps what was played.
class LKInputRecorder {
public:
    // False with error set when the file cannot be made.
    bool open(const std::string& path, std::string* error);
    void write(const LKInputEvent& event);

private:
    struct Close {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, Close> file_;
};
