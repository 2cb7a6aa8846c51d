#pragma once
// The player's one SDL window with its OpenGL contexts: the main thread's context
// and further contexts shared with it for other threads that draw (textures are
// common to all). Sizes are content sizes in pixels.
#include <SDL2/SDL.h>

#include <memory>
#include <string>

namespace lk {

class GameWindow {
public:
    // A window of the given content size centred on the primary display, shown, with
    // its main context current on the calling thread; none with error set on failure.
    static std::unique_ptr<GameWindow> create(const std::string& title, int width, int height,
                                              std::string* error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    uint32_t id() const { return SDL_GetWindowID(window_); }
    SDL_GLContext mainContext() const { return mainContext_; }

    // A new context sharing the main one's objects; the main context stays current.
    SDL_GLContext createSharedContext();
    void deleteContext(SDL_GLContext context);
    // Makes context (or none) current on the calling thread.
    bool makeCurrent(SDL_GLContext context);

    // The drawable's size in pixels, as the window system has it now.
    void size(int* width, int* height) const;
    // Changes the content size keeping the window's centre where it is.
    void resizeAroundCentre(int width, int height);
    void position(int* x, int* y) const;

    // Full screen through the window manager where one honours it; without one the
    // window covers its display itself. Leaving restores the windowed frame.
    bool isFullScreen() const { return fullScreen_; }
    void setFullScreen(bool fullScreen);
    // Whether an event tells of a change of the window's real size.
    bool isResizeEvent(const SDL_Event& event) const;

    void swap();

private:
    GameWindow() = default;
    SDL_Window* window_ = nullptr;
    SDL_GLContext mainContext_ = nullptr;
    int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;
    bool fullScreen_ = false;
    bool managedFullScreen_ = false; // the window manager's, not our own cover
};

// Sets a swap interval of 1 on the current context; where the display cannot (Xvfb)
// this is logged once for the process.
void requestVerticalSync();

} // namespace lk
