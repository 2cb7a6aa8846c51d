#pragma once
// The application delegate: opens the window and the splash, loads the bundle's
// game project into a new engine-bound Lua state, fades the splash out and starts
// play; owns the order in which a Lua state is torn down.
#include <SDL2/SDL.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/runtime/Object.h"
#include "platform/window/GameWindow.h"
#include "player/app/LKGameView.h"
#include "player/app/LKSplash.h"
#include "player/bundle/LKBundle.h"

class LKLuaState;
namespace lk {
class Gamepad;
}

// The engine script's resource name (type "luo").
extern std::string LKEngineFileName;

// Said of a resources folder with no game project, at start-up and by --check.
extern const char* const LKNoGameProjectProblem;

// The engine's game-ended callback: ends the application.
void gameDidEnd(void* context);

class Larkspin_PlayerAppDelegate {
public:
    explicit Larkspin_PlayerAppDelegate(lk::Bundle bundle);
    ~Larkspin_PlayerAppDelegate();

    // Start-up. False, with error set to one line, when the window cannot be made.
    bool applicationDidFinishLaunching(std::string* error);
    std::string bundleName() const;
    std::optional<std::string> savePath() const;
    void makeNewLuaState();
    void freeOldLuaState();
    void loadGameBundle();
    void createGameView();
    void loadAndCreateGameView();
    void playGame();
    void animationDidStop(bool finished);
    void toggleFullScreen();
    lk::GameWindow* window() const { return window_.get(); }
    void setWindow(std::unique_ptr<lk::GameWindow> window) { window_ = std::move(window); }

    // The main loop's side: one SDL event; then one idle round, which returns how
    // long the loop may sleep (negative: until woken).
    void handleEvent(const SDL_Event& event);
    double idle();
    // Saves the last frame shown as PNG; false when it cannot be written.
    bool saveScreenshot(const std::string& path);
    void enableScreenshot() { capture_.enable(); }
    // Where the game view counts its frames (not owned).
    void setFrameStats(LKFrameStats* stats) { stats_ = stats; }
    // Where the game view records its frames (not owned).
    void setVideoRecording(LKVideoRecording* video) { video_ = video; }
    // Makes the window scale times the game's size (0: the largest that fits the
    // screen) while the game sees its own size.
    void setScale(int scale) { scaled_ = true, scale_ = scale; }
    // The game's folder name for its save folder when Info.plist names none (a
    // zipped game's own name rather than its extraction folder's); by default
    // the bundle folder's name.
    void setGameFolderName(std::string name) { gameFolderName_ = std::move(name); }
    // Whether play starts in full screen.
    void setStartsFullScreen(bool fullScreen) { startsFullScreen_ = fullScreen; }

    LKGameView* gameView() const { return gameView_.get(); }
    LKLuaState* luaState() const { return luaState_.get(); }
    bool fadingOut() const { return fadingOut_; }
    bool fullScreen() const { return fullScreen_; }

private:
    // The game's own folder name under larkspin/ for its saves and its controls.
    std::string gameFolder() const;
    void presentSplash();
    // The bundle's icon on the window, else the player's own.
    void showIcon();
    // The first game controller as keys, with the bundle's and the player's mappings.
    void startGamepad();
    // The scale for content of the given size: the one set, or the largest that fits.
    int scaleFor(int width, int height) const;
    void handleKey(const SDL_KeyboardEvent& key, bool down);
    void handleMouse(const SDL_Event& event);
    void viewPoint(int windowX, int windowY, double* x, double* y) const;
    bool gameViewOnScreen() const { return gameView_ && !imageView_; }

    lk::Bundle bundle_;
    std::string gameFolderName_;
    std::unique_ptr<lk::GameWindow> window_;
    std::unique_ptr<lk::Splash> imageView_;
    std::unique_ptr<lk::Gamepad> gamepad_;
    lk::Ref<LKGameView> gameView_;
    bool fadingOut_ = false;
    lk::Ref<LKLuaState> luaState_;
    std::string gamePath_;
    bool fullScreen_ = false;

    lk::FrameCapture capture_;
    LKFrameStats* stats_ = nullptr;
    LKVideoRecording* video_ = nullptr;
    bool splashDirty_ = false;
    bool startsFullScreen_ = false;
    bool scaled_ = false;
    int scale_ = 1;                     // 0: auto
    int splashScale_ = 1;               // the splash's scale, also its window's
    mutable bool scaleLowered_ = false; // said once that --scale did not fit
    // Shortcut keys whose release is not passed on either.
    std::set<SDL_Scancode> swallowed_;
};
