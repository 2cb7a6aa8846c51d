#pragma once
// What the demo game's end-to-end tests share: starting programs with their
// output followed line by line, X input through xdotool, screen and file
// read-back (X window dumps, PNG screenshots, WAV files, the save file).
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/XServer.h"

namespace lk::demo {

std::string sourceDir();
std::string binDir();
std::string demoBundle();

// A program started with extra environment variables; its standard output
// (and error, merged) is read through a pipe.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits until a line containing text has appeared; false on timeout or
    // when the program ended first.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout);
    // Waits for the program to end; its exit status, or nullopt on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    const std::string& output() const { return output_; }

private:
    bool readSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::size_t searched_ = 0;
    std::optional<int> status_;
};

using XServer = lk::test::XServer;

// Runs a command line through the shell; its standard output.
std::string shell(const std::string& command, int* status = nullptr);

// Retries fn every 50 ms until it returns true or the timeout passes.
template <typename F> bool eventually(F fn, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (fn()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        struct timespec pause {
            0, 50'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

// RGB pixels, row 0 at the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> rgb; // 0xRRGGBB

    unsigned at(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
    bool empty() const { return rgb.empty(); }
};

Picture loadPNG(const std::string& path);
// The id of the demo's visible window (waits for it); empty when none comes.
std::string findWindow(const XServer& server);
// The window's contents through xwd; empty on failure.
Picture grabWindow(const XServer& server, const std::string& windowId);

// A game-space region of a picture of the game: x right, y up, 480 x 320
// units scaled to the picture.
struct GameView {
    const Picture& picture;
    unsigned at(double x, double y) const;
};

// Mono samples of a WAV file, channels averaged, in [-1, 1]; the header's
// sizes are not trusted (a writer killed early leaves them unset).
struct Wave {
    int rate = 0;
    std::vector<float> samples;
};
Wave loadWave(const std::string& path);
// The largest Goertzel magnitude of frequency over windows of the wave.
double peakTone(const Wave& wave, double frequency, double windowSeconds = 0.1);
// The share of windows in which one of the tones' magnitudes passes threshold.
double toneShare(const Wave& wave, const std::vector<double>& frequencies, double threshold,
                 double windowSeconds = 0.1);

// The value under key in a saved-values file, or nullopt.
std::optional<std::string> savedValue(const std::string& savePath, const std::string& key);
// Where the player keeps the demo's saved values under an XDG_DATA_HOME.
std::string demoSaveFile(const std::string& dataHome);

} // namespace lk::demo
