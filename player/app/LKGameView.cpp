#include "player/app/LKGameView.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>

#include "engine/bridge/LKLuaState.h"
#include "platform/runtime/ClassDef.h"
#include "platform/runtime/Number.h"
#include "platform/runtime/String.h"
#include "platform/threading/Log.h"
#include "platform/threading/RunLoop.h"
#include "platform/window/GameWindow.h"
#include "platform/window/HiddenGLWindow.h"
#include "platform/window/KeyTranslation.h"
#include "player/app/LKTickSession.h"
#include "player/app/LKTimer.h"
#include "player/app/LKVideoRecording.h"

std::string LKUpArrowKeycode = "up";
std::string LKDownArrowKeycode = "down";
std::string LKLeftArrowKeycode = "left";
std::string LKRightArrowKeycode = "right";
std::string LKSpaceKeycode = "space";
std::string LKTabKeycode = "tab";
std::string LKReturnKeycode = "return";
std::string LKEscapeKeycode = "esc";
std::string LKDeleteKeycode = "delete";
std::string LKCapsLockKeycode = "caps lock";
std::string LKLeftShiftKeycode = "left shift";
std::string LKRightShiftKeycode = "right shift";
std::string LKCommandKeycode = "cmd";
std::string LKControlKeycode = "ctrl";
std::string LKAlternateKeycode = "alt";
std::string LKKeyDownFunction = "keyDown";
std::string LKKeyUpFunction = "keyUp";

const uint64_t LKLeftShiftModifierKeyMask = lk::ModifierLeftShift;
const uint64_t LKRightShiftModifierKeyMask = lk::ModifierRightShift;

namespace {

// The viewport generation a non-main thread's context was last sized for.
thread_local unsigned seenViewportGeneration = 0;

std::string utf8Of(uint16_t unit) {
    std::string text;
    if (unit < 0x80) {
        text += static_cast<char>(unit);
    } else if (unit < 0x800) {
        text += static_cast<char>(0xC0 | (unit >> 6));
        text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (unit >> 12));
        text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (unit & 0x3F));
    }
    return text;
}

std::string keyNameOf(uint16_t character) {
    switch (character) {
    case 32:
        return LKSpaceKeycode;
    case 10:
    case 13:
        return LKReturnKeycode;
    case 9:
        return LKTabKeycode;
    case 27:
        return LKEscapeKeycode;
    case lk::UpArrowCharacter:
        return LKUpArrowKeycode;
    case lk::DownArrowCharacter:
        return LKDownArrowKeycode;
    case lk::LeftArrowCharacter:
        return LKLeftArrowKeycode;
    case lk::RightArrowCharacter:
        return LKRightArrowKeycode;
    case lk::ForwardDeleteCharacter:
        return LKDeleteKeycode;
    default:
        return utf8Of(character);
    }
}

} // namespace

lk::Ref<LKGameView> LKGameView::initWithFrame(lk::GameWindow* window, int width, int height) {
    lk::Ref<LKGameView> view = lk::Ref<LKGameView>::adopt(new LKGameView);
    view->window_ = window;
    view->width_ = width;
    view->height_ = height;
    view->viewport_ = {0, 0, width, height};
    view->initializeDefaults();
    if (window) {
        view->backgroundContext_ = window->createSharedContext();
        view->prepareOpenGL();
    }
    return view;
}

LKGameView::~LKGameView() {
    if (window_ && backgroundContext_) window_->deleteContext(backgroundContext_);
}

void LKGameView::initializeDefaults() {
    drawingEnabled_ = false;
    isDrawingOnSeperateThread_ = false;
}

void LKGameView::prepareOpenGL() {
    lk::PrepareGameViewGLState();
    lk::requestVerticalSync();
}

void LKGameView::makeContextCurrent() {
    if (!window_) return;
    if (lk::RunLoop::isMainThread()) {
        if (SDL_GL_GetCurrentContext() != window_->mainContext())
            window_->makeCurrent(window_->mainContext());
        return;
    }
    if (SDL_GL_GetCurrentContext() == nullptr) {
        std::lock_guard<std::mutex> hold(backgroundMutex_);
        if (!backgroundContext_ || !window_->makeCurrent(backgroundContext_)) {
            lk::logFormat("LKGameView: no OpenGL context for this thread: %s", SDL_GetError());
            return;
        }
        if (!backgroundPrepared_.exchange(true)) prepareOpenGL();
    }
    unsigned generation = viewportGeneration_.load();
    if (seenViewportGeneration != generation) {
        Viewport v = viewport();
        glViewport(v.x, v.y, v.width, v.height);
        seenViewportGeneration = generation;
    }
}

void LKGameView::releaseContextOnCurrentThread() {
    if (window_ && !lk::RunLoop::isMainThread() && SDL_GL_GetCurrentContext() != nullptr) {
        window_->makeCurrent(nullptr);
        seenViewportGeneration = 0;
    }
}

void LKGameView::reshape() {
    lockContext();
    int width = width_, height = height_;
    if (window_) {
        window_->size(&width, &height);
        width_ = width;
        height_ = height;
    }
    Viewport v{0, 0, width, height};
    {
        std::lock_guard<std::mutex> hold(viewportMutex_);
        if (gameWidth_ > 0 && gameHeight_ > 0) {
            double factor =
                std::min(static_cast<double>(width) / gameWidth_, static_cast<double>(height) / gameHeight_);
            v.width = std::max(1, static_cast<int>(std::lround(gameWidth_ * factor)));
            v.height = std::max(1, static_cast<int>(std::lround(gameHeight_ * factor)));
            v.x = (width - v.width) / 2;
            v.y = (height - v.height) / 2;
            width = gameWidth_;
            height = gameHeight_;
        }
        viewport_ = v;
    }
    glViewport(v.x, v.y, v.width, v.height);
    viewportGeneration_.fetch_add(1);
    if (lk::RunLoop::isMainThread()) seenViewportGeneration = viewportGeneration_.load();
    unlockContext();
    updateScreenSize(width, height);
    // What was drawn for the old size no longer fills the window.
    setNeedsDisplay();
}

void LKGameView::setGameSize(int width, int height) {
    std::lock_guard<std::mutex> hold(viewportMutex_);
    gameWidth_ = std::max(width, 0);
    gameHeight_ = std::max(height, 0);
}

LKGameView::Viewport LKGameView::viewport() const {
    std::lock_guard<std::mutex> hold(viewportMutex_);
    return viewport_;
}

void LKGameView::viewPoint(int windowX, int windowY, int windowHeight, double* x, double* y) const {
    std::lock_guard<std::mutex> hold(viewportMutex_);
    if (gameWidth_ <= 0 || gameHeight_ <= 0 || viewport_.width <= 0 || viewport_.height <= 0) {
        *x = windowX;
        *y = windowHeight - 1 - windowY;
        return;
    }
    // Whole game pixels, as an unscaled window gives them.
    int top = windowHeight - viewport_.y - viewport_.height;
    *x = std::floor(static_cast<double>(windowX - viewport_.x) * gameWidth_ / viewport_.width);
    *y = gameHeight_ - 1 - std::floor(static_cast<double>(windowY - top) * gameHeight_ / viewport_.height);
}

double LKGameView::boundsWidth() const {
    std::lock_guard<std::mutex> hold(viewportMutex_);
    return gameWidth_ > 0 ? gameWidth_ : width_.load();
}

double LKGameView::boundsHeight() const {
    std::lock_guard<std::mutex> hold(viewportMutex_);
    return gameHeight_ > 0 ? gameHeight_ : height_.load();
}

bool LKGameView::drawnRect(int* x, int* y, int* width, int* height) const {
    std::lock_guard<std::mutex> hold(viewportMutex_);
    if (gameWidth_ <= 0 || gameHeight_ <= 0) return false;
    *x = viewport_.x, *y = viewport_.y, *width = viewport_.width, *height = viewport_.height;
    return true;
}

void LKGameView::updateScreenSize(double width, double height) {
    LKLuaState* state = luaState();
    if (!state) return;
    state->callMethodOfObject("setScreenSize", "devices",
                              lk::Array::of(lk::Number::withFloat(static_cast<float>(width)),
                                            lk::Number::withFloat(static_cast<float>(height)))
                                  .get());
}

void LKGameView::drawRect() {
    makeContextCurrent();
    if (!drawingEnabled()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    if (isDrawingOnSeperateThread()) return;
    draw();
}

void LKGameView::draw() {
    LKLuaState* state = luaState();
    if (!state) return;
    makeContextCurrent();
    state->callMethodOfObject("updateCurrentView", "Renderer",
                              lk::Array::of(lk::Ref<lk::Object>(this)).get());
}

void LKGameView::setNeedsDisplay() {
    needsDisplay_ = true;
    // Wakes the main loop, which redraws.
    lk::performOnMainThread([] {});
}

void LKGameView::setDrawingEnabled(bool enabled) {
    drawingEnabled_ = enabled;
    if (enabled) setNeedsDisplay();
}

void LKGameView::lockContext() {
    contextLock_.lock();
    makeContextCurrent();
}

void LKGameView::unlockContext() { contextLock_.unlock(); }

void LKGameView::flushContext() {
    if (!window_) return;
    makeContextCurrent();
    Viewport v;
    bool scaled = drawnRect(&v.x, &v.y, &v.width, &v.height);
    if (scaled) paintBars(v);
    glFinish();
    writeScreenshotsDue(scaled, v);
    if (video_) {
        if (!scaled) v = Viewport{0, 0, width_, height_};
        video_->frameShown(v.x, v.y, v.width, v.height, static_cast<int>(boundsWidth()),
                           static_cast<int>(boundsHeight()), lk::TickSession::shared().ticksStarted(),
                           1.0 / LKTimer::latestInterval());
    }
    if (capture_) captureShown(capture_, scaled, v);
    window_->swap();
    if (stats_) {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        stats_->frameShown(std::chrono::duration<double>(now).count());
    }
}

void LKGameView::captureShown(lk::FrameCapture* capture, bool scaled, const Viewport& drawn) {
    // A capture holds the game's own size.
    if (scaled) {
        capture->capture(drawn.x, drawn.y, drawn.width, drawn.height, static_cast<int>(boundsWidth()),
                         static_cast<int>(boundsHeight()));
    } else {
        capture->capture(width_, height_);
    }
}

void LKGameView::writeScreenshotsDue(bool scaled, const Viewport& drawn) {
    std::vector<std::string> paths = lk::TickSession::shared().takeScreenshotsDue();
    if (paths.empty()) return;
    lk::FrameCapture frame;
    frame.enable();
    captureShown(&frame, scaled, drawn);
    for (const std::string& path : paths) {
        if (!frame.save(path)) lk::TickSession::shared().noteScreenshotFailed(path);
    }
}

void LKGameView::paintBars(const Viewport& v) {
    int width = width_, height = height_;
    if (v.x <= 0 && v.y <= 0 && v.width >= width && v.height >= height) return;
    // The script's clear covers the whole window; the bars are painted over it.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    GLfloat clear[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    const int bars[4][4] = {{0, 0, v.x, height},
                            {v.x + v.width, 0, width - v.x - v.width, height},
                            {0, 0, width, v.y},
                            {0, v.y + v.height, width, height - v.y - v.height}};
    for (const auto& bar : bars) {
        if (bar[2] <= 0 || bar[3] <= 0) continue;
        glScissor(bar[0], bar[1], bar[2], bar[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
}

void LKGameView::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    if (!window_) return;
    window_->setFullScreen(fullScreen);
    // Leaving changes the size as much as entering does.
    reshape();
}

void LKGameView::play() {
    makeContextCurrent();
    if (LKLuaState* state = luaState()) state->doStringOnBackgroundThread("play()", false);
}

void LKGameView::pause() {
    makeContextCurrent();
    if (LKLuaState* state = luaState()) state->doString("pause()");
}

void LKGameView::stop() {
    makeContextCurrent();
    if (LKLuaState* state = luaState()) state->doString("stop()");
}

void LKGameView::keyDown(const LKKeyEvent& event) {
    if (event.isEscapeKey && fullScreen_) setFullScreen(false);
    keyEvent(event, "keyDown");
}

void LKGameView::keyUp(const LKKeyEvent& event) { keyEvent(event, "keyUp"); }

void LKGameView::keyEvent(const LKKeyEvent& event, const std::string& function) {
    if (event.isRepeat || event.character == 0) return;
    postKeyCode(keyNameOf(event.character), function);
}

void LKGameView::postKeyCode(const std::string& name, const std::string& function) {
    lk::TickSession& session = lk::TickSession::shared();
    std::optional<LKInputEvent::Kind> kind = LKInputKindOfFunction(function);
    if (kind && session.routesInput()) {
        LKInputEvent event;
        event.kind = *kind;
        event.key = name;
        session.submit(std::move(event));
        return;
    }
    callKeyFunction(name, function);
}

void LKGameView::callKeyFunction(const std::string& name, const std::string& function) {
    LKLuaState* state = luaState();
    if (!state) return;
    state->callFunction(function, lk::Array::of(lk::String::make(name)).get());
}

void LKGameView::flagsChanged(uint64_t modifierFlags) {
    currentModifierFlags_ = modifierFlags;
    checkModifierCode(lk::ModifierCapsLock, LKCapsLockKeycode);
    checkModifierCode(LKRightShiftModifierKeyMask | lk::ModifierShift, LKRightShiftKeycode);
    checkModifierCode(LKLeftShiftModifierKeyMask | lk::ModifierShift, LKLeftShiftKeycode);
    checkModifierCode(lk::ModifierControl, LKControlKeycode);
    checkModifierCode(lk::ModifierOption, LKAlternateKeycode);
    checkModifierCode(lk::ModifierCommand, LKCommandKeycode);
    previousModifierFlags_ = currentModifierFlags_;
}

void LKGameView::checkModifierCode(uint64_t mask, const std::string& name) {
    bool allNow = (currentModifierFlags_ & mask) == mask;
    bool noneBefore = (previousModifierFlags_ & mask) == 0;
    bool noneNow = (currentModifierFlags_ & mask) == 0;
    bool allBefore = (previousModifierFlags_ & mask) == mask;
    if (allNow && noneBefore) {
        postKeyCode(name, LKKeyDownFunction);
    } else if (noneNow && allBefore) {
        postKeyCode(name, LKKeyUpFunction);
    }
}

void LKGameView::callMouse(const char* function, double x, double y) {
    lk::TickSession& session = lk::TickSession::shared();
    std::optional<LKInputEvent::Kind> kind = LKInputKindOfFunction(function);
    if (kind && session.routesInput()) {
        LKInputEvent event;
        event.kind = *kind;
        event.x = static_cast<float>(x);
        event.y = static_cast<float>(y);
        session.submit(std::move(event));
        return;
    }
    callMouseFunction(function, static_cast<float>(x), static_cast<float>(y));
}

void LKGameView::callMouseFunction(const char* function, float x, float y) {
    LKLuaState* state = luaState();
    if (!state) return;
    state->callFunction(function, lk::Array::of(lk::Number::withFloat(x), lk::Number::withFloat(y)).get());
}

void LKGameView::deliver(const LKInputEvent& event) {
    const char* function = LKInputFunctionName(event.kind);
    if (event.kind == LKInputEvent::Kind::KeyDown || event.kind == LKInputEvent::Kind::KeyUp) {
        callKeyFunction(event.key, function);
    } else {
        callMouseFunction(function, event.x, event.y);
    }
}

void LKGameView::mouseDown(double x, double y) { callMouse("mouseDown", x, y); }
void LKGameView::mouseUp(double x, double y) { callMouse("mouseUp", x, y); }
void LKGameView::mouseMoved(double x, double y) { callMouse("mouseMoved", x, y); }
void LKGameView::mouseDragged(double x, double y) { callMouse("mouseMoved", x, y); }

namespace lk {

namespace {

// The window belongs to the main thread; a script on another thread gets its
// window changes done there.
template <class F> void onMainThread(LKGameView* view, F change) {
    if (RunLoop::isMainThread()) {
        std::invoke(change, view);
        return;
    }
    Ref<LKGameView> held(view);
    performOnMainThread([held, change] { std::invoke(change, held.get()); });
}

} // namespace

void registerGameViewClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Made by the application only: a view needs its window.
        ClassDef<LKGameView>("LKGameView")
            .factory({})
            .method("lockContext", &LKGameView::lockContext)
            .method("unlockContext", &LKGameView::unlockContext)
            .method("flushContext", &LKGameView::flushContext)
            .method("draw", &LKGameView::draw)
            .method("setNeedsDisplay", &LKGameView::setNeedsDisplay)
            .method("reshape", [](LKGameView* view) { onMainThread(view, &LKGameView::reshape); })
            .method("drawingEnabled", &LKGameView::drawingEnabled)
            .method("setDrawingEnabled:", &LKGameView::setDrawingEnabled)
            .method("isDrawingOnSeperateThread", &LKGameView::isDrawingOnSeperateThread)
            .method("setIsDrawingOnSeperateThread:", &LKGameView::setIsDrawingOnSeperateThread)
            .method("fullScreen", &LKGameView::fullScreen)
            .method("setFullScreen:",
                    [](LKGameView* view, bool on) {
                        onMainThread(view, [on](LKGameView* v) { v->setFullScreen(on); });
                    })
            .method("toggleFullScreen:",
                    [](LKGameView* view, Object*) { onMainThread(view, &LKGameView::toggleFullScreen); })
            .method("play:", [](LKGameView* view, Object*) { view->play(); })
            .method("pause:", [](LKGameView* view, Object*) { view->pause(); })
            .method("stop:", [](LKGameView* view, Object*) { view->stop(); })
            .method("acceptsFirstResponder", &LKGameView::acceptsFirstResponder);
    });
}

} // namespace lk
