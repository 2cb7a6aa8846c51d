#include "player/app/LKGamepad.h"

#include <fstream>

#include "platform/threading/Log.h"
#include "platform/window/KeyTranslation.h"

namespace lk {

namespace {

// A stick direction is pressed past the first and released below the second,
// so that a stick resting near the threshold does not chatter.
constexpr int pressAt = 16000;
constexpr int releaseBelow = 8000;

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isControlName(const std::string& name) {
    if (name == "leftx-" || name == "leftx+" || name == "lefty-" || name == "lefty+") return true;
    return SDL_GameControllerGetButtonFromString(name.c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
}

} // namespace

uint16_t characterOfKeyName(const std::string& name) {
    static const std::map<std::string, uint16_t> named = {{"up", UpArrowCharacter},
                                                          {"down", DownArrowCharacter},
                                                          {"left", LeftArrowCharacter},
                                                          {"right", RightArrowCharacter},
                                                          {"space", ' '},
                                                          {"return", '\r'},
                                                          {"esc", 27},
                                                          {"tab", '\t'},
                                                          {"delete", ForwardDeleteCharacter}};
    if (auto it = named.find(name); it != named.end()) return it->second;
    // One printable ASCII character stands for itself.
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return static_cast<uint16_t>(name[0]);
    return 0;
}

Gamepad::Gamepad(KeySink sink) : sink_(std::move(sink)) {
    mapping_ = {{"dpup", UpArrowCharacter},
                {"dpdown", DownArrowCharacter},
                {"dpleft", LeftArrowCharacter},
                {"dpright", RightArrowCharacter},
                {"lefty-", UpArrowCharacter},
                {"lefty+", DownArrowCharacter},
                {"leftx-", LeftArrowCharacter},
                {"leftx+", RightArrowCharacter},
                {"a", ' '},
                {"b", 27},
                {"start", '\r'}};
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        logFormat("Game controllers are not available: %s", SDL_GetError());
        return;
    }
    // Controllers already connected arrive as added events too.
}

Gamepad::~Gamepad() { close(); }

void Gamepad::loadMapping(const std::string& path) {
    std::ifstream in(path);
    if (!in) return;
    std::string line;
    for (int number = 1; number <= 1000 && std::getline(in, line); ++number) {
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        auto eq = line.find('=');
        std::string control = eq == std::string::npos ? line : trimmed(line.substr(0, eq));
        std::string key = eq == std::string::npos ? "" : trimmed(line.substr(eq + 1));
        uint16_t character = characterOfKeyName(key);
        if (!isControlName(control) || (character == 0 && key != "none")) {
            logFormat("%s:%d: not a control = key line: %s", path.c_str(), number, line.c_str());
            continue;
        }
        if (character == 0) {
            mapping_.erase(control);
        } else {
            mapping_[control] = character;
        }
    }
}

bool Gamepad::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (!controller_) open(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (controller_ && event.cdevice.which == instance_) {
            const char* name = SDL_GameControllerName(controller_);
            logFormat("Game controller %s was unplugged", name ? name : "(unnamed)");
            close();
            // Another one still connected takes over.
            for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) {
                if (SDL_IsGameController(i)) open(i);
            }
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (controller_ && event.cbutton.which == instance_) {
            const char* name = SDL_GameControllerGetStringForButton(
                static_cast<SDL_GameControllerButton>(event.cbutton.button));
            if (name) control(name, event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (controller_ && event.caxis.which == instance_)
            stick(static_cast<SDL_GameControllerAxis>(event.caxis.axis), event.caxis.value);
        return true;
    default:
        return false;
    }
}

void Gamepad::open(int deviceIndex) {
    controller_ = SDL_GameControllerOpen(deviceIndex);
    if (!controller_) {
        logFormat("Cannot open the game controller: %s", SDL_GetError());
        return;
    }
    instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
    const char* name = SDL_GameControllerName(controller_);
    logFormat("Game controller %s plays as keys", name ? name : "(unnamed)");
}

void Gamepad::close() {
    // Keys held on a controller that goes away are released.
    for (auto& [name, down] : held_) {
        if (down) control(name, false);
    }
    held_.clear();
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    instance_ = -1;
}

void Gamepad::control(const std::string& name, bool down) {
    bool& held = held_[name];
    if (held == down) return;
    held = down;
    auto it = mapping_.find(name);
    if (it != mapping_.end() && sink_) sink_(it->second, down);
}

void Gamepad::stick(SDL_GameControllerAxis axis, int value) {
    const char* base = axis == SDL_CONTROLLER_AXIS_LEFTX   ? "leftx"
                       : axis == SDL_CONTROLLER_AXIS_LEFTY ? "lefty"
                                                           : nullptr;
    if (!base) return;
    std::string minus = std::string(base) + "-", plus = std::string(base) + "+";
    auto direction = [&](const std::string& name, int amount) {
        if (amount >= pressAt)
            control(name, true);
        else if (amount < releaseBelow)
            control(name, false);
    };
    direction(minus, -value);
    direction(plus, value);
}

} // namespace lk
