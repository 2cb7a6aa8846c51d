#pragma once
// The first connected game controller as keys: each button or stick direction
// gives the key it is mapped to, pressed and released as a keyboard key would be.
// Controllers may come and go while a game plays.
#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace lk {

class Gamepad {
public:
    // Called with the key's character (as the keyboard path gives it) and whether
    // it went down.
    using KeySink = std::function<void(uint16_t character, bool down)>;

    explicit Gamepad(KeySink sink);
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    // Reads a mapping file: lines "control = key" ("a = space", "dpleft = left",
    // "leftx- = a"), "#" starting a comment. Later lines and files override. A file
    // that does not exist is no error; a line not understood is logged and skipped.
    void loadMapping(const std::string& path);

    // Takes controller events; false for any other event.
    bool handleEvent(const SDL_Event& event);

private:
    void open(int deviceIndex);
    void close();
    void control(const std::string& name, bool down);
    void stick(SDL_GameControllerAxis axis, int value);

    KeySink sink_;
    std::map<std::string, uint16_t> mapping_; // control name -> key character
    std::map<std::string, bool> held_;        // controls down now
    SDL_GameController* controller_ = nullptr;
    SDL_JoystickID instance_ = -1;
};

// The character of a key name the script knows ("up", "space", "esc", "a"); 0 for
// a name no key has.
uint16_t characterOfKeyName(const std::string& name);

} // namespace lk
