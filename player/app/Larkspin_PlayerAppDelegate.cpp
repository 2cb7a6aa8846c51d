#include "player/app/Larkspin_PlayerAppDelegate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>

#include "engine/bridge/LKLuaState.h"
#include "engine/bridge/LuaObject.h"
#include "engine/services/platformWrappers.h"
#include "platform/runtime/Dictionary.h"
#include "platform/runtime/String.h"
#include "platform/runtime/UserFolders.h"
#include "platform/threading/Log.h"
#include "platform/threading/RunLoop.h"
#include "platform/threading/Thread.h"
#include "platform/window/GameWindow.h"
#include "platform/window/KeyTranslation.h"
#include "platform/window/WindowIcon.h"
#include "player/app/LKApplication.h"
#include "player/app/LKBundleInfo.h"
#include "player/app/LKGamepad.h"
#include "player/app/LKSaveLocation.h"
#include "player/app/LKTestGamepad.h"
#include "player/app/LKTickSession.h"

std::string LKEngineFileName = "engine64";
const char* const LKNoGameProjectProblem = "holds no game project (a folder named Name.gameproj)";

void gameDidEnd(void*) { lk::Application::shared().terminate(0); }

namespace {

constexpr int splashWidth = 480;
constexpr int splashHeight = 320;
constexpr double fadeSeconds = 1.0;
constexpr double splashFrameSeconds = 1.0 / 60;

// With LARKSPIN_TRACE_STARTUP set, the wall-clock time of the first splash frame
// goes to stderr, for the launch benchmark.
void traceFirstSplashFrame() {
    static bool traced = false;
    if (traced || !std::getenv("LARKSPIN_TRACE_STARTUP")) return;
    traced = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "larkspin-player: first splash frame at %lld.%09ld\n",
                 static_cast<long long>(now.tv_sec), now.tv_nsec);
}

} // namespace

Larkspin_PlayerAppDelegate::Larkspin_PlayerAppDelegate(lk::Bundle bundle) : bundle_(std::move(bundle)) {}

Larkspin_PlayerAppDelegate::~Larkspin_PlayerAppDelegate() = default;

std::string Larkspin_PlayerAppDelegate::bundleName() const { return bundle_.name(); }

std::string Larkspin_PlayerAppDelegate::gameFolder() const {
    std::string folderName = gameFolderName_.empty() ? LKBundleFolderName(bundle_.path()) : gameFolderName_;
    return LKSaveFolderName(bundle_.identifier(), bundle_.infoName(), folderName);
}

std::optional<std::string> Larkspin_PlayerAppDelegate::savePath() const {
    std::optional<std::string> dataHome = LKDataHome();
    if (!dataHome) return std::nullopt;
    return LKPrepareSaveFile(*dataHome, gameFolder(), bundleName());
}

bool Larkspin_PlayerAppDelegate::applicationDidFinishLaunching(std::string* error) {
    // The desktop player opens no links a game asks for.
    LKOpenExternalURLEnabled = 0;
    splashScale_ = scaled_ ? scaleFor(splashWidth, splashHeight) : 1;
    window_ =
        lk::GameWindow::create(bundleName(), splashWidth * splashScale_, splashHeight * splashScale_, error);
    if (!window_) {
        *error = "cannot open a window: " + *error;
        return false;
    }
    SDL_StopTextInput();
    showIcon();
    startGamepad();
    auto picture = bundle_.pathForResource("Default", "png");
    imageView_ = std::make_unique<lk::Splash>(picture ? *picture : std::string());
    presentSplash();

    std::vector<std::string> projects = bundle_.pathsForResourcesOfType("gameproj");
    if (projects.empty()) {
        std::fprintf(stderr, "larkspin-player: %s: %s\n", bundle_.resourcesPath().c_str(),
                     LKNoGameProjectProblem);
        lk::Application::shared().terminateAfter(0.1);
        return true;
    }
    // The project's load gets the folder's full path, however the bundle was named.
    std::error_code ignored;
    gamePath_ = std::filesystem::absolute(projects.front(), ignored).lexically_normal().string();
    loadAndCreateGameView();

    imageView_->startFade(fadeSeconds, [this](bool finished) { animationDidStop(finished); });
    fadingOut_ = true;
    return true;
}

void Larkspin_PlayerAppDelegate::loadAndCreateGameView() {
    makeNewLuaState();
    createGameView();
}

void Larkspin_PlayerAppDelegate::makeNewLuaState() {
    freeOldLuaState();
    auto enginePath = bundle_.pathForResource(LKEngineFileName, "luo");
    luaState_ = LKLuaState::initWithEnginePath(enginePath ? *enginePath : std::string(), savePath(),
                                               [](LK_State* S) { S->callbackInfo.gameDidEnd = gameDidEnd; });
    luaState_->S()->callbackInfo.gameDidEnd = gameDidEnd;
    luaState_->becomeMultiThreaded();
    luaState_->callFunction("setLuaState", lk::Array::of(lk::Ref<lk::Object>(luaState_.get())).get());
}

void Larkspin_PlayerAppDelegate::freeOldLuaState() {
    if (!luaState_) return;
    {
        lk::AutoreleasePool pool;
        if (gameView_) window_->makeCurrent(window_->mainContext());
        if (lk::Ref<LuaObject> game = luaState_->game())
            game->invokeMethod("switchToScene", {lk::Null::null()});
        luaState_->callMethodOfObject("removeCurrentView", "Renderer", nullptr);
        luaState_->callMethodOfObject("freeGLAssets", "AssetManager", nullptr);
        luaState_->callFunction("setLuaState", nullptr);
        luaState_->collectGarbage();
        // The background thread lets go of its GL context before it ends, so that the
        // next state's thread can take it.
        if (gameView_ && luaState_->thread()) {
            lk::Ref<LKGameView> view = gameView_;
            auto released = std::make_shared<std::promise<void>>();
            std::future<void> done = released->get_future();
            luaState_->thread()->runLoop().perform([view, released] {
                view->releaseContextOnCurrentThread();
                released->set_value();
            });
            done.wait_for(std::chrono::seconds(2));
        }
        lk::Ref<lk::Thread> thread(luaState_->thread());
        luaState_->becomeSingleThreaded();
        // The thread lets go of the state as it ends; waiting for that keeps the last
        // reference, and so the engine state's destruction, here on the main thread.
        if (thread) thread->waitUntilFinished();
    }
    if (gameView_) gameView_->setLuaState(nullptr);
    luaState_ = nullptr;
}

void Larkspin_PlayerAppDelegate::createGameView() {
    int width = 0, height = 0;
    window_->size(&width, &height);
    gameView_ = LKGameView::initWithFrame(window_.get(), width, height);
    gameView_->setFrameCapture(&capture_);
    gameView_->setFrameStats(stats_);
    gameView_->setVideoRecording(video_);
    lk::Ref<LKGameView> view = gameView_;
    lk::TickSession::shared().setDelivery([view](const LKInputEvent& event) { view->deliver(event); });
    loadGameBundle();
}

void Larkspin_PlayerAppDelegate::loadGameBundle() {
    gameView_->setDrawingEnabled(false);
    LuaObject* global = luaState_->globalObject();
    lk::Ref<LuaObject> projectClass =
        global ? lk::Ref<LuaObject>(dynamic_cast<LuaObject*>(global->valueForKey("Project").get())) : nullptr;
    lk::Ref<LuaObject> project;
    if (projectClass)
        project = lk::Ref<LuaObject>(dynamic_cast<LuaObject*>(projectClass->invokeMethod("new").get()));
    if (project) {
        project->invokeMethod("load", {lk::String::make(gamePath_).get()});
        global->setValueForKey(project.get(), "project");
    } else {
        lk::logLine("The engine script's Project:new() gave no project");
    }
    luaState_->doString("reset()");
    luaState_->callMethodOfObject("setView", "Renderer",
                                  lk::Array::of(lk::Ref<lk::Object>(gameView_.get())).get());
    gameView_->setLuaState(luaState_.get());
    gameView_->setDrawingEnabled(true);
}

void Larkspin_PlayerAppDelegate::animationDidStop(bool) {
    if (!fadingOut_) return;
    fadingOut_ = false;
    imageView_.reset();
    LKSize size = luaState_ ? luaState_->intendedDisplaySize() : LKSize{0, 0};
    int width = 0, height = 0;
    window_->size(&width, &height);
    if (scaled_) {
        // A game that names no size has the splash's.
        bool named = size.width >= 1 && size.height >= 1 && size.width <= 1e5 && size.height <= 1e5;
        int gameWidth = named ? static_cast<int>(size.width) : width / splashScale_;
        int gameHeight = named ? static_cast<int>(size.height) : height / splashScale_;
        int scale = scaleFor(gameWidth, gameHeight);
        if (gameWidth * scale != width || gameHeight * scale != height)
            window_->resizeAroundCentre(gameWidth * scale, gameHeight * scale);
        gameView_->setGameSize(gameWidth, gameHeight);
    } else if (size.width >= 1 && size.height >= 1 && (size.width != width || size.height != height)) {
        // A game that names no size keeps the window as it is.
        window_->resizeAroundCentre(static_cast<int>(size.width), static_cast<int>(size.height));
    }
    gameView_->reshape();
    if (startsFullScreen_) gameView_->setFullScreen(true);
    gameView_->setDrawingEnabled(true);
    SDL_RaiseWindow(window_->sdlWindow());
    playGame();
}

void Larkspin_PlayerAppDelegate::playGame() {
    if (!gameView_) return;
    // The background thread draws with its own context, current before play() runs there.
    if (luaState_ && luaState_->thread()) {
        lk::Ref<LKGameView> view = gameView_;
        luaState_->thread()->runLoop().perform([view] { view->lockContext(), view->unlockContext(); });
    }
    gameView_->play();
}

void Larkspin_PlayerAppDelegate::toggleFullScreen() {
    if (gameView_) gameView_->toggleFullScreen();
}

void Larkspin_PlayerAppDelegate::startGamepad() {
    // Through the view's key calls, exactly as keyboard keys go.
    gamepad_ = std::make_unique<lk::Gamepad>([this](uint16_t character, bool down) {
        if (!gameViewOnScreen()) return;
        LKKeyEvent event;
        event.character = character;
        if (down) {
            gameView_->keyDown(event);
        } else {
            gameView_->keyUp(event);
        }
    });
    gamepad_->loadMapping((std::filesystem::path(bundle_.resourcesPath()) / "controls").string());
    if (auto configHome = lk::userFolder("XDG_CONFIG_HOME", ".config"))
        gamepad_->loadMapping(*configHome + "/larkspin/" + gameFolder() + "/controls");
    lk::startTestGamepadFromEnvironment();
}

void Larkspin_PlayerAppDelegate::showIcon() {
    if (auto path = lk::bundleIconPath(bundle_)) {
        if (auto icon = lk::loadIconFile(*path)) {
            lk::setWindowIcon(window_->sdlWindow(), *icon);
            return;
        }
        lk::logFormat("The bundle's icon %s holds no PNG picture; the player's own icon is shown",
                      path->c_str());
    }
    lk::setWindowIcon(window_->sdlWindow(), lk::playerIcon(64));
}

void Larkspin_PlayerAppDelegate::presentSplash() {
    if (!imageView_) return;
    int width = 0, height = 0;
    window_->size(&width, &height);
    imageView_->draw(width, height, splashScale_);
    traceFirstSplashFrame();
    capture_.capture(0, 0, width, height, width / splashScale_, height / splashScale_);
    window_->swap();
    splashDirty_ = false;
}

int Larkspin_PlayerAppDelegate::scaleFor(int width, int height) const {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return std::max(scale_, 1);
    int largest = 1;
    while (largest < 16 && width * (largest + 1) <= usable.w && height * (largest + 1) <= usable.h) ++largest;
    if (scale_ < 1) return largest;
    if (scale_ <= largest) return scale_;
    if (!scaleLowered_) {
        std::fprintf(stderr, "larkspin-player: --scale %d does not fit the %d x %d screen; using %d\n",
                     scale_, usable.w, usable.h, largest);
        scaleLowered_ = true;
    }
    return largest;
}

double Larkspin_PlayerAppDelegate::idle() {
    if (imageView_) {
        if (imageView_->isFading()) {
            imageView_->step();
            if (imageView_) presentSplash();
        } else if (splashDirty_) {
            presentSplash();
        }
        // Play starts as soon as the fade is over, not at the next frame after it.
        if (imageView_ && imageView_->isFading())
            return std::min(splashFrameSeconds, imageView_->remaining());
    }
    if (gameViewOnScreen() && gameView_->takeNeedsDisplay()) gameView_->drawRect();
    return -1;
}

void Larkspin_PlayerAppDelegate::handleEvent(const SDL_Event& event) {
    if (gamepad_ && gamepad_->handleEvent(event)) return;
    if (window_ && window_->isResizeEvent(event)) {
        // The view follows the size the window really has, whoever changed it.
        int width = 0, height = 0;
        window_->size(&width, &height);
        if (gameViewOnScreen() && (width != gameView_->width() || height != gameView_->height()))
            gameView_->reshape();
        splashDirty_ = true;
    }
    switch (event.type) {
    case SDL_QUIT:
        lk::Application::shared().terminate(0);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            lk::Application::shared().terminate(0);
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            if (gameViewOnScreen()) gameView_->setNeedsDisplay();
            splashDirty_ = true;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        handleMouse(event);
        break;
    default:
        break;
    }
}

void Larkspin_PlayerAppDelegate::handleKey(const SDL_KeyboardEvent& key, bool down) {
    const SDL_Keycode sym = key.keysym.sym;
    const uint16_t mod = key.keysym.mod;
    if (down) {
        bool quit = sym == SDLK_q && (mod & KMOD_CTRL);
        bool fullScreen =
            sym == SDLK_F11 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT));
        if (quit || fullScreen) {
            swallowed_.insert(key.keysym.scancode);
            if (quit) lk::Application::shared().terminate(0);
            if (fullScreen && !key.repeat) toggleFullScreen();
            return;
        }
    } else if (swallowed_.erase(key.keysym.scancode)) {
        return;
    }
    if (!gameViewOnScreen()) return;
    if (lk::isModifierKey(sym)) {
        if (!key.repeat) gameView_->flagsChanged(lk::modifierFlagsOf(mod));
        return;
    }
    LKKeyEvent event;
    event.character = lk::characterOf(sym, mod);
    event.isRepeat = key.repeat != 0;
    event.isEscapeKey = key.keysym.scancode == SDL_SCANCODE_ESCAPE;
    if (down) {
        gameView_->keyDown(event);
    } else {
        gameView_->keyUp(event);
    }
}

void Larkspin_PlayerAppDelegate::viewPoint(int windowX, int windowY, double* x, double* y) const {
    gameView_->viewPoint(windowX, windowY, gameView_->height(), x, y);
}

void Larkspin_PlayerAppDelegate::handleMouse(const SDL_Event& event) {
    if (!gameViewOnScreen()) return;
    double x = 0, y = 0;
    if (event.type == SDL_MOUSEMOTION) {
        viewPoint(event.motion.x, event.motion.y, &x, &y);
        if (event.motion.state & SDL_BUTTON_LMASK) {
            gameView_->mouseDragged(x, y);
        } else {
            gameView_->mouseMoved(x, y);
        }
        return;
    }
    if (event.button.button != SDL_BUTTON_LEFT) return;
    viewPoint(event.button.x, event.button.y, &x, &y);
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        gameView_->mouseDown(x, y);
    } else {
        gameView_->mouseUp(x, y);
    }
}

bool Larkspin_PlayerAppDelegate::saveScreenshot(const std::string& path) {
    if (!capture_.hasFrame() && window_) {
        int width = 0, height = 0;
        window_->size(&width, &height);
        capture_.capture(width, height);
    }
    return capture_.save(path);
}
