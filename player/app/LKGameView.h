#pragma once
// The OpenGL view the game draws in: turns redraw requests into calls of the
// script's renderer, and keyboard and mouse input into calls of the script's
// global input functions. Its operations are reachable by name from scripts.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/runtime/Object.h"
#include "platform/window/PixelReadback.h"
#include "player/app/LKFrameStats.h"
#include "player/app/LKInputRecording.h"
#include "player/classes/LKImage.h"

class LKLuaState;
class LKVideoRecording;
namespace lk {
class GameWindow;
}

// The key names passed to the script, and the functions modifier changes call.
extern std::string LKUpArrowKeycode;
extern std::string LKDownArrowKeycode;
extern std::string LKLeftArrowKeycode;
extern std::string LKRightArrowKeycode;
extern std::string LKSpaceKeycode;
extern std::string LKTabKeycode;
extern std::string LKReturnKeycode;
extern std::string LKEscapeKeycode;
extern std::string LKDeleteKeycode;
extern std::string LKCapsLockKeycode;
extern std::string LKLeftShiftKeycode;
extern std::string LKRightShiftKeycode;
extern std::string LKCommandKeycode;
extern std::string LKControlKeycode;
extern std::string LKAlternateKeycode;
extern std::string LKKeyDownFunction;
extern std::string LKKeyUpFunction;

extern const uint64_t LKLeftShiftModifierKeyMask;
extern const uint64_t LKRightShiftModifierKeyMask;

// A key event as the view sees it.
struct LKKeyEvent {
    uint16_t character = 0; // the first character typed; 0 for none
    bool isRepeat = false;
    bool isEscapeKey = false;
};

class LKGameView : public lk::Object, public lk::LKOpenGLViewSource {
public:
    // A view on window's contents, drawing disabled (initWithFrame:).
    static lk::Ref<LKGameView> initWithFrame(lk::GameWindow* window, int width, int height);
    ~LKGameView() override;

    void initializeDefaults();
    // The one-time GL state, for the context current on the calling thread.
    void prepareOpenGL();
    void reshape();
    void updateScreenSize(double width, double height);
    void drawRect();
    void draw();
    void setNeedsDisplay();
    // Whether a redraw was asked for since the last call; clears the request.
    bool takeNeedsDisplay() { return needsDisplay_.exchange(false); }

    bool drawingEnabled() const { return drawingEnabled_.load(); }
    void setDrawingEnabled(bool enabled);
    bool isDrawingOnSeperateThread() const { return isDrawingOnSeperateThread_.load(); }
    void setIsDrawingOnSeperateThread(bool separate) { isDrawingOnSeperateThread_.store(separate); }
    LKLuaState* luaState() const { return luaState_.load(); }
    void setLuaState(LKLuaState* state) { luaState_.store(state); }

    void lockContext();
    void unlockContext();
    void flushContext();

    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool fullScreen);
    void toggleFullScreen() { setFullScreen(!fullScreen_); }

    void play();
    void pause();
    void stop();

    bool acceptsFirstResponder() const { return true; }
    void keyDown(const LKKeyEvent& event);
    void keyUp(const LKKeyEvent& event);
    void flagsChanged(uint64_t modifierFlags);
    void keyEvent(const LKKeyEvent& event, const std::string& function);
    void postKeyCode(const std::string& name, const std::string& function);
    void checkModifierCode(uint64_t mask, const std::string& name);
    // Positions in view coordinates: origin at the lower-left, y up.
    void mouseDown(double x, double y);
    void mouseUp(double x, double y);
    void mouseMoved(double x, double y);
    void mouseDragged(double x, double y);
    // Calls the script's input function for event now, whatever the tick session does.
    void deliver(const LKInputEvent& event);

    uint64_t currentModifierFlags() const { return currentModifierFlags_; }
    uint64_t previousModifierFlags() const { return previousModifierFlags_; }

    // Contexts of threads other than the main one: made current on the first drawing
    // call there; released before such a thread ends.
    void releaseContextOnCurrentThread();
    // Where a copy of every frame shown goes, for a screenshot at the end (not owned).
    void setFrameCapture(lk::FrameCapture* capture) { capture_ = capture; }
    // Where every swap is counted (not owned; none: not counted).
    void setFrameStats(LKFrameStats* stats) { stats_ = stats; }
    // Where every frame shown is recorded (not owned; none: not recorded).
    void setVideoRecording(LKVideoRecording* video) { video_ = video; }
    int width() const { return width_.load(); }
    int height() const { return height_.load(); }

    // With a game size set, the script sees that size and its drawing is scaled into
    // the largest rectangle of its shape that fits the window, centred, with black
    // bars around; without one (0 x 0) it sees and fills the window's size.
    void setGameSize(int width, int height);
    struct Viewport {
        int x = 0, y = 0, width = 0, height = 0; // in window pixels, x, y the lower-left
    };
    Viewport viewport() const;
    // A window position (origin top-left, y down) as the script sees it: origin at the
    // lower-left, y up, in game units.
    void viewPoint(int windowX, int windowY, int windowHeight, double* x, double* y) const;
    // Screen capture sees the game's size.
    double boundsWidth() const override;
    double boundsHeight() const override;
    bool drawnRect(int* x, int* y, int* width, int* height) const override;

private:
    LKGameView() = default;
    void makeContextCurrent() override;
    void callMouse(const char* function, double x, double y);
    void callKeyFunction(const std::string& name, const std::string& function);
    void callMouseFunction(const char* function, float x, float y);
    void captureShown(lk::FrameCapture* capture, bool scaled, const Viewport& drawn);
    // Frames the tick session asks for, written from the back buffer about to be shown.
    void writeScreenshotsDue(bool scaled, const Viewport& drawn);
    void paintBars(const Viewport& viewport);

    lk::GameWindow* window_ = nullptr;
    std::atomic<bool> drawingEnabled_{false};
    std::atomic<bool> isDrawingOnSeperateThread_{false};
    std::atomic<LKLuaState*> luaState_{nullptr};
    bool fullScreen_ = false;
    uint64_t currentModifierFlags_ = 0;
    uint64_t previousModifierFlags_ = 0;

    std::atomic<bool> needsDisplay_{false};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<unsigned> viewportGeneration_{1};
    mutable std::mutex viewportMutex_; // guards the members below
    int gameWidth_ = 0, gameHeight_ = 0;
    Viewport viewport_;
    std::recursive_mutex contextLock_;
    std::mutex backgroundMutex_;
    SDL_GLContext backgroundContext_ = nullptr;
    std::atomic<bool> backgroundPrepared_{false};
    lk::FrameCapture* capture_ = nullptr;
    LKFrameStats* stats_ = nullptr;
    LKVideoRecording* video_ = nullptr;
};

namespace lk {
// Registers LKGameView under its name; safe to call more than once.
void registerGameViewClass();
} // namespace lk
