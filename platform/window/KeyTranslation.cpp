/*
 * Turns SDL key codes and modifier masks into character values and flag bits. Special keys are
 * settled by a switch, keypad digits by a range, and printable ASCII keys by applying shift and
 * caps lock. The functions keep no state, so a result depends on the arguments alone.
 */
#include "platform/window/KeyTranslation.h"

#include <cstring>

namespace lk {

uint64_t modifierFlagsOf(uint16_t mod) {
    uint64_t flags = 0;
    if (mod & KMOD_CAPS) flags |= ModifierCapsLock;
    // Shift sets both the general bit and the bit for its side, so the left one gives 0x20002.
    // Control, alt and GUI do not tell the sides apart.
    if (mod & KMOD_LSHIFT) flags |= ModifierShift | ModifierLeftShift;
    if (mod & KMOD_RSHIFT) flags |= ModifierShift | ModifierRightShift;
    if (mod & KMOD_CTRL) flags |= ModifierControl;
    if (mod & KMOD_ALT) flags |= ModifierOption;
    if (mod & KMOD_GUI) flags |= ModifierCommand;
    return flags;
}

bool isModifierKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
        return true;
    default:
        return false;
    }
}

namespace {

// The shifted characters of the US layout's punctuation and digit keys.
char shifted(char c) {
    static const char plain[] = "`1234567890-=[]\\;',./";
    static const char upper[] = "~!@#$%^&*()_+{}|:\"<>?";
    // strchr also matches the terminating zero, hence the test of *at. '1' sits at index 1 and
    // becomes '!'; a character not in the table comes back unchanged.
    const char* at = std::strchr(plain, c);
    return at && *at ? upper[at - plain] : c;
}

} // namespace

uint16_t characterOf(SDL_Keycode key, uint16_t mod) {
    switch (key) {
    case SDLK_UP:
        return UpArrowCharacter;
    case SDLK_DOWN:
        return DownArrowCharacter;
    case SDLK_LEFT:
        return LeftArrowCharacter;
    case SDLK_RIGHT:
        return RightArrowCharacter;
    case SDLK_DELETE:
        return ForwardDeleteCharacter;
    case SDLK_BACKSPACE:
        return 127;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_TAB:
        return 9;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_SPACE:
        return 32;
    case SDLK_KP_0:
        return '0';
    case SDLK_KP_PERIOD:
        return '.';
    case SDLK_KP_DIVIDE:
        return '/';
    case SDLK_KP_MULTIPLY:
        return '*';
    case SDLK_KP_MINUS:
        return '-';
    case SDLK_KP_PLUS:
        return '+';
    case SDLK_KP_EQUALS:
        return '=';
    default:
        break;
    }
    // SDL numbers keypad 1 to 9 in a row and puts 0 after 9, so 0 has its own case above.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<uint16_t>('1' + (key - SDLK_KP_1));
    if (key < 32 || key > 126) return 0;
    char c = static_cast<char>(key);
    bool shift = (mod & KMOD_SHIFT) != 0;
    if (c >= 'a' && c <= 'z') {
        bool caps = (mod & KMOD_CAPS) != 0;
        // Shift and caps lock cancel out: either alone turns 'a' (97) into 'A' (65), both together
        // leave it lower case.
        return static_cast<uint16_t>(shift != caps ? c - 'a' + 'A' : c);
    }
    return static_cast<uint16_t>(shift ? shifted(c) : c);
}

} // namespace lk
