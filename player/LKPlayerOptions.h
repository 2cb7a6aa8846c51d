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
};

extern const char* const playerUsage;

// False with error set when the command line is not understood.
bool parsePlayerOptions(int argc, const char* const* argv, PlayerOptions* options, std::string* error);

} // namespace lk
