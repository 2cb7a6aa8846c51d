#include "player/app/LKInputRecording.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

struct KindName {
    LKInputEvent::Kind kind;
    const char* name;
    bool isKey;
};

constexpr KindName kindNames[] = {
    {LKInputEvent::Kind::KeyDown, "keyDown", true},        {LKInputEvent::Kind::KeyUp, "keyUp", true},
    {LKInputEvent::Kind::MouseDown, "mouseDown", false},   {LKInputEvent::Kind::MouseUp, "mouseUp", false},
    {LKInputEvent::Kind::MouseMoved, "mouseMoved", false},
};

const KindName& entryOf(LKInputEvent::Kind kind) {
    for (const KindName& entry : kindNames) {
        if (entry.kind == kind) return entry;
    }
    return kindNames[0];
}

bool mustEscape(unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; }

std::string escapeKey(const std::string& key) {
    std::string text;
    for (unsigned char c : key) {
        if (!mustEscape(c) || (c == ' ' && !text.empty())) {
            text += static_cast<char>(c);
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", c);
        text += code;
    }
    // A name ending in a space would lose it to an editor; escape that one too.
    if (!text.empty() && text.back() == ' ') text.replace(text.size() - 1, 1, "\\x20");
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescapeKey(const std::string& text, std::string* key, std::string* error) {
    key->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            *error = "a key name holds a control character; write it as \\xHH";
            return false;
        }
        if (c != '\\') {
            *key += static_cast<char>(c);
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x') {
            int high = hexDigit(text[i + 2]);
            int low = hexDigit(text[i + 3]);
            if (high >= 0 && low >= 0) {
                *key += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        *error = "a backslash in a key name must start \\xHH";
        return false;
    }
    if (key->empty()) {
        *error = "a key event needs a key name";
        return false;
    }
    return true;
}

std::string formatCoordinate(float value) {
    char text[32];
    // Nine significant digits bring a float back exactly.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

bool parseCoordinate(const std::string& text, float* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    float parsed = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// Splits off the next word (up to one space); the rest stays in text.
std::string nextWord(std::string* text) {
    std::size_t space = text->find(' ');
    std::string word = text->substr(0, space);
    *text = space == std::string::npos ? std::string() : text->substr(space + 1);
    return word;
}

} // namespace

const char* LKInputFunctionName(LKInputEvent::Kind kind) { return entryOf(kind).name; }

std::optional<LKInputEvent::Kind> LKInputKindOfFunction(const std::string& name) {
    for (const KindName& entry : kindNames) {
        if (name == entry.name) return entry.kind;
    }
    return std::nullopt;
}

std::string LKFormatInputEvent(const LKInputEvent& event) {
    const KindName& entry = entryOf(event.kind);
    std::string line = std::to_string(event.tick) + " " + entry.name + " ";
    if (entry.isKey) return line + escapeKey(event.key);
    return line + formatCoordinate(event.x) + " " + formatCoordinate(event.y);
}

bool LKParseInputLine(const std::string& line, std::optional<LKInputEvent>* event, std::string* error) {
    event->reset();
    std::string rest = line;
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    if (rest.empty() || rest[0] == '#') return true;
    std::string tickText = nextWord(&rest);
    char* end = nullptr;
    errno = 0;
    long tick = std::strtol(tickText.c_str(), &end, 10);
    if (tickText.empty() || tickText[0] == '-' || tickText[0] == '+' || *end != '\0' || errno == ERANGE) {
        *error = "the line does not start with a tick number: " + tickText;
        return false;
    }
    std::string name = nextWord(&rest);
    std::optional<LKInputEvent::Kind> kind = LKInputKindOfFunction(name);
    if (!kind) {
        *error = "unknown event " + name + " (keyDown, keyUp, mouseDown, mouseUp or mouseMoved)";
        return false;
    }
    LKInputEvent parsed;
    parsed.tick = tick;
    parsed.kind = *kind;
    if (entryOf(*kind).isKey) {
        if (!unescapeKey(rest, &parsed.key, error)) return false;
    } else {
        std::string x = nextWord(&rest);
        std::string y = nextWord(&rest);
        if (!rest.empty() || !parseCoordinate(x, &parsed.x) || !parseCoordinate(y, &parsed.y)) {
            *error = name + " needs two numbers, X and Y";
            return false;
        }
    }
    *event = parsed;
    return true;
}

bool LKReadInputRecording(const std::string& path, std::vector<LKInputEvent>* events, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the input recording " + path + ": " + std::strerror(errno);
        return false;
    }
    events->clear();
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::optional<LKInputEvent> event;
        std::string problem;
        if (line.find('\0') != std::string::npos) {
            problem = "the line holds a NUL byte";
        } else if (LKParseInputLine(line, &event, &problem) && event && !events->empty() &&
                   event->tick < events->back().tick) {
            problem = "tick " + std::to_string(event->tick) + " comes after tick " +
                      std::to_string(events->back().tick);
        }
        if (!problem.empty()) {
            *error = path + " line " + std::to_string(number) + ": " + problem;
            return false;
        }
        if (event) events->push_back(*event);
    }
    if (in.bad()) {
        *error = "cannot read the input recording " + path;
        return false;
    }
    return true;
}

bool LKInputRecorder::open(const std::string& path, std::string* error) {
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) {
        *error = "cannot write the input recording " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fputs("# larkspin-player input: TICK keyDown|keyUp NAME or TICK mouseDown|mouseUp|mouseMoved X Y\n",
               file_.get());
    std::fflush(file_.get());
    return true;
}

void LKInputRecorder::write(const LKInputEvent& event) {
    if (!file_) return;
    std::string line = LKFormatInputEvent(event) + "\n";
    std::fputs(line.c_str(), file_.get());
    std::fflush(file_.get());
}
