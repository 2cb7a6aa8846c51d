#pragma once
// The command line of larkspin-player.
#include <optional>
#include <string>

namespace lk {

struct PlayerOptions {
    bool help = false;
    bool version = false;
    bool fullScreen = false;
    std::string screenshot;
    std::optional<double> quitAfter;
    std::string bundle; // empty: the installed demo
    // Check the bundle's files and exit instead of playing.
    bool check = false;
    bool stats = false;
    std::string statsFile;
    // Window size as a multiple of the game's; 0 picks the largest that fits the screen.
    int scale = 1;
    bool scaleGiven = false; // without --scale the window takes the game's size as it is
};

extern const char* const playerUsage;

// False with error set when the command line is not understood.
bool parsePlayerOptions(int argc, const char* const* argv, PlayerOptions* options, std::string* error);

} // namespace lk
