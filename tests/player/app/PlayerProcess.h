#pragma once
// Runs the real larkspin-player binary on its own Xvfb server, drives it with
// real X input through xdotool, and reads what its engine script recorded.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Plist.h"
#include "tests/support/TempDir.h"

#include "tests/support/XServer.h"

namespace lk::test {

// A private X server, so that tests running side by side do not share keyboard focus.
struct Result {
    int status = -1;    // exit status, or -1 when it did not exit on its own in time
    std::string output; // stdout and stderr
};

// Runs a program with extra environment variables, waits for it and returns its status and output.
Result runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A bundle made for a test: engine64.luo is the recording engine script.
struct BundleLayout {
    bool app = true;          // Name.app layout, else a plain resources folder
    std::string plist;        // Info.plist bytes; empty for none
    bool gameProject = true;  // a "game.gameproj" folder
    std::string engineScript; // empty: the recorder
    bool splash = false;      // a Default.png whose quarters differ
};
std::string makeBundle(const TempDir& dir, const std::string& name, const BundleLayout& layout);
// The recorder whose play() notes "play" and starts an LKTimer, kept in the global
// timer, calling the global update rate times a second; the test defines update.
std::string recorderWithTimer(int rate);

// A PNG file's pixels as 0xRRGGBB; empty when it cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> rgb; // top row first
    // The pixel at x, y counted from the bottom row.
    unsigned at(int x, int y) const { return rgb[static_cast<std::size_t>(height - 1 - y) * width + x]; }
};
Picture readPicture(const std::string& path);

class Player {
public:
    // Starts larkspin-player with args on display; env adds variables.
    Player(const XServer& server, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::string& recordPath() const { return record_; }
    std::vector<std::string> record() const;
    // Waits until the record holds line (after from lines); false on timeout.
    bool waitFor(const std::string& line, std::size_t from = 0,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // The exit status once it has exited by itself, or -1 after timeout (then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    std::string output() const;
    // Waits until the output holds count matches of the regular expression
    // pattern; the last one's text and groups, or none on timeout.
    std::optional<std::vector<std::string>>
    waitForOutput(const std::string& pattern, std::size_t count = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // xdotool with the given arguments on this display; its stdout.
    std::string xdo(const std::string& args) const;
    // The window's id (waits for it to be mapped).
    const std::string& window();
    // Gives the window the keyboard, then types key sequences ("keydown a", "key Return").
    void keys(const std::string& args);
    // Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
    bool closeWindow();
    // Window geometry: x, y, width, height.
    std::vector<int> geometry();

private:
    const XServer& server_;
    TempDir dir_;
    std::string record_;
    std::string outputPath_;
    pid_t pid_ = -1;
    std::string window_;
};

} // namespace lk::test
