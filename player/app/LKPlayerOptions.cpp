#include "player/app/LKPlayerOptions.h"

#include <cmath>
#include <cstdlib>

namespace lk {

namespace {

// A tick number: digits only, 1 and up (ticks are counted from 1).
std::optional<long> tickCount(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
        return std::nullopt;
    long ticks = std::stol(text);
    if (ticks < 1) return std::nullopt;
    return ticks;
}

} // namespace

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
    "                        largest that fits the screen; a larger N is lowered\n"
    "                        to it)\n"
    "  --stats               print frame statistics on exit\n"
    "  --stats-file FILE     write frame statistics to FILE as JSON on exit\n"
    "  --fixed-step[=realtime]\n"
    "                        virtual time: every frame-timer tick is exactly one\n"
    "                        interval and ticks run back to back (realtime: paced\n"
    "                        to the wall clock); the clocks scripts read follow it\n"
    "  --record-input FILE   write the input the game receives to FILE, one event\n"
    "                        a line with its tick\n"
    "  --replay FILE         feed the input in FILE to the game at its ticks instead\n"
    "                        of the real input; quit 120 ticks after the last event\n"
    "  --screenshot-at TICK:FILE\n"
    "                        write the frame shown at frame-timer tick TICK as PNG\n"
    "                        (repeatable)\n"
    "  --quit-after-ticks N  quit after N frame-timer ticks\n"
    "  --record-video FILE   write the frames shown, with the sound in --fixed-step,\n"
    "                        as a video: FILE.mp4 (H.264, AAC) or FILE.webm (VP9,\n"
    "                        Opus)\n"
    "  --fail-on-error       quit with status 1 at the first Lua error logged\n"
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
            if (arg.empty()) {
                *error = "no game bundle at ''";
                return false;
            }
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
        // An empty name would silently write nothing.
        auto fileName = [&](std::string* out) {
            if (!value(out)) return false;
            if (out->empty()) {
                *error = arg + " needs a file name";
                return false;
            }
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
            if (!fileName(&options->screenshot)) return false;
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
            if (!fileName(&options->statsFile)) return false;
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
        } else if (arg == "--fixed-step" || arg == "--fixed-step=realtime") {
            options->fixedStep = true;
            options->fixedStepPaced = arg != "--fixed-step";
        } else if (arg == "--fail-on-error") {
            options->failOnError = true;
        } else if (arg == "--record-input") {
            if (!fileName(&options->recordInput)) return false;
        } else if (arg == "--record-video") {
            if (!fileName(&options->recordVideo)) return false;
        } else if (arg == "--replay") {
            if (!fileName(&options->replay)) return false;
        } else if (arg == "--screenshot-at") {
            std::string text;
            if (!value(&text)) return false;
            std::size_t colon = text.find(':');
            std::optional<long> tick =
                colon == std::string::npos ? std::nullopt : tickCount(text.substr(0, colon));
            if (!tick || colon + 1 == text.size()) {
                *error = "--screenshot-at needs TICK:FILE with a tick number from 1, not " + text;
                return false;
            }
            options->screenshotsAt.emplace_back(*tick, text.substr(colon + 1));
        } else if (arg == "--quit-after-ticks") {
            std::string text;
            if (!value(&text)) return false;
            options->quitAfterTicks = tickCount(text);
            if (!options->quitAfterTicks) {
                *error = "--quit-after-ticks needs a number of ticks from 1, not " + text;
                return false;
            }
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    if (!options->recordInput.empty() && !options->replay.empty()) {
        *error = "--record-input and --replay cannot be used together";
        return false;
    }
    // Checking never falls back to the demo beside the program.
    if (options->check && options->bundle.empty() && !options->help && !options->version) {
        *error = "--check needs a bundle";
        return false;
    }
    return true;
}

} // namespace lk
