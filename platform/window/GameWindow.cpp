#include "platform/window/GameWindow.h"

#include <algorithm>
#include <atomic>

#include "platform/threading/Log.h"
#include "platform/window/HiddenGLWindow.h"
#include "platform/window/X11Desktop.h"

namespace lk {

std::unique_ptr<GameWindow> GameWindow::create(const std::string& title, int width, int height,
                                               std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = SDL_GetError();
        return nullptr;
    }
    SetGameViewGLAttributes();
    std::unique_ptr<GameWindow> result(new GameWindow);
    result->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                       height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!result->window_) {
        *error = SDL_GetError();
        return nullptr;
    }
    result->mainContext_ = SDL_GL_CreateContext(result->window_);
    if (!result->mainContext_) {
        *error = SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(result->window_, result->mainContext_);
    x11::watchConfigureEvents();
    return result;
}

GameWindow::~GameWindow() {
    if (mainContext_) {
        // The context is released before it is deleted, and deleted before the window it was made
        // for.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(mainContext_);
    }
    if (window_) SDL_DestroyWindow(window_);
}

SDL_GLContext GameWindow::createSharedContext() {
    // SDL shares with whichever context is current on the calling thread, so the main one must be
    // current first.
    SDL_GL_MakeCurrent(window_, mainContext_);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window_);
    // The attribute persists in SDL and would otherwise apply to contexts created later.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context) logFormat("Cannot create a shared OpenGL context: %s", SDL_GetError());
    // Creating a context also makes it current, so the main one is put back.
    SDL_GL_MakeCurrent(window_, mainContext_);
    return context;
}

void GameWindow::deleteContext(SDL_GLContext context) {
    if (context) SDL_GL_DeleteContext(context);
}

bool GameWindow::makeCurrent(SDL_GLContext context) { return SDL_GL_MakeCurrent(window_, context) == 0; }

void GameWindow::size(int* width, int* height) const {
    // SDL reports the size it asked for, whether or not anyone granted it.
    if (!x11::serverSize(window_, width, height)) SDL_GL_GetDrawableSize(window_, width, height);
}

bool GameWindow::isResizeEvent(const SDL_Event& event) const {
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == id())
        return event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    return x11::isConfigureOf(event, window_);
}

void GameWindow::position(int* x, int* y) const { SDL_GetWindowPosition(window_, x, y); }

void GameWindow::resizeAroundCentre(int width, int height) {
    int x = 0, y = 0, oldWidth = 0, oldHeight = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &oldWidth, &oldHeight);
    SDL_SetWindowSize(window_, width, height);
    // Half the growth comes off the origin: widening from 800 to 1000 at x 100 moves x to 0, and
    // the centre stays at 500.
    SDL_SetWindowPosition(window_, x - (width - oldWidth) / 2, y - (height - oldHeight) / 2);
}

void GameWindow::setFullScreen(bool fullScreen) {
    if (fullScreen == fullScreen_) return;
    if (fullScreen) {
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        managedFullScreen_ = x11::fullScreenManaged(window_);
        if (managedFullScreen_) {
            if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
                logFormat("Cannot enter full screen: %s", SDL_GetError());
                return;
            }
        } else {
            // Nobody else moves or sizes the window: it covers its display itself.
            SDL_Rect bounds{0, 0, 0, 0};
            int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
            if (SDL_GetDisplayBounds(display, &bounds) != 0) {
                logFormat("Cannot enter full screen: %s", SDL_GetError());
                return;
            }
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_RaiseWindow(window_);
        }
        fullScreen_ = true;
        return;
    }
    if (managedFullScreen_ && SDL_SetWindowFullscreen(window_, 0) != 0) {
        logFormat("Cannot leave full screen: %s", SDL_GetError());
        return;
    }
    fullScreen_ = false;
    if (!managedFullScreen_) SDL_SetWindowBordered(window_, SDL_TRUE);
    if (windowedWidth_ > 0) {
        // Without a window manager nobody restores the windowed frame.
        SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
    }
}

void GameWindow::swap() { SDL_GL_SwapWindow(window_); }

void requestVerticalSync() {
    static std::atomic<bool> reported{false};
    // The exchange runs only when setting the interval fails, and lets just the first such call
    // log.
    if (SDL_GL_SetSwapInterval(1) != 0 && !reported.exchange(true)) {
        logFormat("No vertical sync on this display (%s); the frame timer paces the game", SDL_GetError());
    }
}

} // namespace lk
