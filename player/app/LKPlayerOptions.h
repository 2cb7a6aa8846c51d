#pragma once
// The command line of larkspin-player.
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // Virtual time: every frame-timer tick one interval; paced keeps ticks to the wall clock.
    bool fixedStep = false;
    bool fixedStepPaced = false;
    bool failOnError = false;
    std::vector<std::pair<long, std::string>> screenshotsAt; // tick, file
    std::optional<long> quitAfterTicks;
    std::string recordInput;
    std::string replay;
    std::string recordVideo;
};

extern const char* const playerUsage;

// False with error set when the command line is not understood.
bool parsePlayerOptions(int argc, const char* const* argv, PlayerOptions* options, std::string* error);

} // namespace lk
