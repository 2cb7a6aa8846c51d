#include "player/app/LKPlayerOptions.h"

#include <cmath>
#include <cstdlib>

namespace lk {

const char* const playerUsage =
    "usage: larkspin-player [OPTIONS] [BUNDLE]\n"
    "\n"
    "Plays the game bundle BUNDLE: a Name.app folder (Contents/Info.plist and\n"
    "Contents/Resources/) or a folder holding the game's resources. Without BUNDLE\n"
    "it plays the demo installed beside the program. BUNDLE may also be a zip\n"
    "archive holding either; it is extracted once into $XDG_CACHE_HOME/larkspin/.\n"
    "\n"
    "  --fullscreen          start in full screen\n"
    "  --screenshot FILE     write the last frame shown as PNG when the player quits\n"
    "  --quit-after SECONDS  quit that long after launch\n"
    "  --scale N|auto        make the window N times the game's size (auto: the\n"
    "                        largest that fits the screen)\n"
    "  --stats               print frame statistics on exit\n"
    "  --stats-file FILE     write frame statistics to FILE as JSON on exit\n"
    "  --check               load every file of BUNDLE without a window, list what\n"
    "                        fails and exit (status 1 when anything fails)\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Keys: F11 or Alt+Return toggles full screen, Ctrl+Q quits.\n";

bool parsePlayerOptions(int argc, const char* const* argv, PlayerOptions* options, std::string* error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            if (!options->bundle.empty()) {
                *error = "only one bundle can be played: " + arg;
                return false;
            }
            options->bundle = arg;
            continue;
        }
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--version") {
            options->version = true;
        } else if (arg == "--fullscreen") {
            options->fullScreen = true;
        } else if (arg == "--screenshot") {
            if (!value(&options->screenshot)) return false;
        } else if (arg == "--quit-after") {
            std::string text;
            if (!value(&text)) return false;
            char* end = nullptr;
            double seconds = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
                *error = "--quit-after needs a number of seconds, not " + text;
                return false;
            }
            options->quitAfter = seconds;
        } else if (arg == "--check") {
            options->check = true;
        } else if (arg == "--stats") {
            options->stats = true;
        } else if (arg == "--stats-file") {
            if (!value(&options->statsFile)) return false;
        } else if (arg == "--scale") {
            std::string text;
            if (!value(&text)) return false;
            options->scaleGiven = true;
            char* end = nullptr;
            long factor = std::strtol(text.c_str(), &end, 10);
            if (text == "auto") {
                options->scale = 0;
            } else if (end == text.c_str() || *end != '\0' || factor < 1 || factor > 16) {
                *error = "--scale needs a whole number from 1 to 16 or auto, not " + text;
                return false;
            } else {
                options->scale = static_cast<int>(factor);
            }
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

} // namespace lk
