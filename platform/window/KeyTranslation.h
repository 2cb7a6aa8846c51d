#pragma once
// SDL key events in the terms the game view works in: the character a key types
// (function keys as the platform's private-use characters) and modifier flags.
#include <SDL2/SDL.h>

#include <cstdint>

namespace lk {

enum ModifierFlag : uint64_t {
    ModifierLeftShift = 0x2,
    ModifierRightShift = 0x4,
    ModifierCapsLock = 0x10000,
    ModifierShift = 0x20000,
    ModifierControl = 0x40000,
    ModifierOption = 0x80000,
    ModifierCommand = 0x100000,
};

enum FunctionKeyCharacter : uint16_t {
    UpArrowCharacter = 0xF700,
    DownArrowCharacter = 0xF701,
    LeftArrowCharacter = 0xF702,
    RightArrowCharacter = 0xF703,
    ForwardDeleteCharacter = 0xF728,
};

// The modifier flags of an SDL modifier state.
uint64_t modifierFlagsOf(uint16_t sdlModifiers);

// True for the keys that only change modifier flags (shift, control, alt, GUI, caps lock).
bool isModifierKey(SDL_Keycode key);

// The first character the key types with these modifiers (shift and caps lock as on
// a US keyboard), or 0 for a key that types none.
uint16_t characterOf(SDL_Keycode key, uint16_t sdlModifiers);

} // namespace lk
