#include "player/app/LKTestGamepad.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/threading/Log.h"
#include "platform/threading/RunLoop.h"

namespace lk {

namespace {

int virtualDevice = -1;
SDL_Joystick* virtualJoystick = nullptr;

void act(const std::string& line) {
    std::istringstream in(line);
    std::string verb, name;
    int value = 0;
    in >> verb >> name >> value;
    if (verb == "attach" && !virtualJoystick) {
        // Every button and axis of a game controller, in SDL's order, so that
        // SDL's own mapping for it names them as the test does.
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = SDL_CONTROLLER_AXIS_MAX;
        description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        description.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        description.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        description.name = "Test gamepad";
        virtualDevice = SDL_JoystickAttachVirtualEx(&description);
        virtualJoystick = virtualDevice >= 0 ? SDL_JoystickOpen(virtualDevice) : nullptr;
        if (!virtualJoystick) logFormat("Test gamepad: cannot attach: %s", SDL_GetError());
    } else if (verb == "detach" && virtualJoystick) {
        SDL_JoystickClose(virtualJoystick);
        virtualJoystick = nullptr;
        SDL_JoystickDetachVirtual(virtualDevice);
    } else if ((verb == "press" || verb == "release") && virtualJoystick) {
        SDL_JoystickSetVirtualButton(virtualJoystick, SDL_GameControllerGetButtonFromString(name.c_str()),
                                     verb == "press" ? SDL_PRESSED : SDL_RELEASED);
    } else if (verb == "axis" && virtualJoystick) {
        SDL_JoystickSetVirtualAxis(virtualJoystick, SDL_GameControllerGetAxisFromString(name.c_str()),
                                   static_cast<Sint16>(value));
    } else {
        logFormat("Test gamepad: cannot do \"%s\" now", line.c_str());
    }
    // A virtual controller reports its state as it is at each update: a press and
    // release between two would not be seen.
    SDL_JoystickUpdate();
}

} // namespace

void startTestGamepadFromEnvironment() {
    const char* path = std::getenv("LARKSPIN_TEST_GAMEPAD");
    if (!path || !*path) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    std::string file = path;
    // Lives as long as the process: the reader blocks on the FIFO between lines.
    std::thread([file] {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) performOnMainThread([line] { act(line); });
    }).detach();
}

} // namespace lk
