#include "tests/player/app/PlayerProcess.h"

#include <regex>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/BoundedRun.h"

namespace lk::test {

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
            const std::string& outputPath) {
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<char*> args = pointers(argv), envp = pointers(envStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process is still running at the deadline (then killed).
int waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string playerPath() { return std::string(LK_BIN_DIR) + "/larkspin-player"; }

void writeSplash(const std::string& path) {
    // 20 x 40: red top-left, green top-right, blue bottom-left, white bottom-right.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 20, 40, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 20; ++x) {
            Uint32 colour = y < 20 ? (x < 10 ? SDL_MapRGBA(surface->format, 255, 0, 0, 255)
                                             : SDL_MapRGBA(surface->format, 0, 255, 0, 255))
                                   : (x < 10 ? SDL_MapRGBA(surface->format, 0, 0, 255, 255)
                                             : SDL_MapRGBA(surface->format, 255, 255, 255, 255));
            std::memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 4, &colour, 4);
        }
    }
    IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
}

} // namespace

Result runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                  std::chrono::milliseconds timeout) {
    TempDir dir;
    std::string output = dir.pathOf("output");
    Result result;
    pid_t pid = spawn(argv, env, output);
    if (pid < 0) return result;
    result.status = waitForExit(pid, timeout);
    result.output = readFile(output);
    return result;
}

Picture readPicture(const std::string& path) {
    Picture picture;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return picture;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!surface) return picture;
    picture.width = surface->w;
    picture.height = surface->h;
    for (int y = 0; y < surface->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            const Uint8* p = row + x * 4;
            picture.rgb.push_back((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]);
        }
    }
    SDL_FreeSurface(surface);
    return picture;
}

std::string makeBundle(const TempDir& dir, const std::string& name, const BundleLayout& layout) {
    namespace fs = std::filesystem;
    fs::path root = dir.path() / name;
    fs::path resources = layout.app ? root / "Contents" / "Resources" : root;
    fs::create_directories(resources);
    std::string script = layout.engineScript.empty()
                             ? readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua")
                             : layout.engineScript;
    dir.write((resources / "engine64.luo").lexically_relative(dir.path()).string(), script);
    if (layout.gameProject) fs::create_directories(resources / "game.gameproj");
    if (!layout.plist.empty()) {
        fs::path plist = layout.app ? root / "Contents" / "Info.plist" : root / "Info.plist";
        dir.write(plist.lexically_relative(dir.path()).string(), layout.plist);
    }
    if (layout.splash) writeSplash((resources / "Default.png").string());
    return root.string();
}

std::string recorderWithTimer(int rate) {
    return readFile(std::string(LK_TEST_FIXTURES) + "/player/recorder.lua") + R"(
        local noteState = setLuaState
        function setLuaState(state) hostState = state noteState(state) end
        function play()
            note("play")
            timer = luaObjc.class("LKTimer"):alloc():init()
            timer:setLuaState_(hostState)
            timer:startWithFramerate_luaFunction_()" +
           std::to_string(rate) + R"(, "update")
        end
    )";
}

Player::Player(const XServer& server, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env)
    : server_(server) {
    record_ = dir_.pathOf("record.txt");
    outputPath_ = dir_.pathOf("output.txt");
    std::map<std::string, std::string> all = {{"DISPLAY", server.display()},
                                              {"LK_RECORD", record_},
                                              {"XDG_DATA_HOME", dir_.pathOf("data")},
                                              {"ALSOFT_DRIVERS", "null"},
                                              {"ASAN_OPTIONS", "detect_leaks=0"}};
    for (const auto& [name, value] : env) all[name] = value;
    std::vector<std::string> argv = {playerPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, all, outputPath_);
}

Player::~Player() {
    if (pid_ > 0) waitForExit(pid_, std::chrono::milliseconds(0));
}

std::vector<std::string> Player::record() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(record_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Player::waitFor(const std::string& line, std::size_t from, std::chrono::milliseconds timeout) const {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        std::vector<std::string> lines = record();
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i] == line) return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Player::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    int status = waitForExit(pid_, timeout);
    pid_ = -1;
    return status;
}

std::string Player::output() const { return readFile(outputPath_); }

std::optional<std::vector<std::string>> Player::waitForOutput(const std::string& pattern, std::size_t count,
                                                              std::chrono::milliseconds timeout) const {
    auto deadline = Clock::now() + timeout;
    std::regex expression(pattern);
    for (;;) {
        std::string text = output();
        std::vector<std::smatch> matches(std::sregex_iterator(text.begin(), text.end(), expression),
                                         std::sregex_iterator());
        if (matches.size() >= count) {
            const std::smatch& match = matches[count - 1];
            return std::vector<std::string>(match.begin(), match.end());
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Player::xdo(const std::string& args) const {
    std::string command = "DISPLAY=" + server_.display() + " xdotool " + args + " 2>/dev/null";
    std::string result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) result += buffer;
        pclose(pipe);
    }
    return result;
}

const std::string& Player::window() {
    if (window_.empty()) {
        std::string found = xdo("search --sync --onlyvisible --pid " + std::to_string(pid_));
        window_ = found.substr(0, found.find('\n'));
    }
    return window_;
}

void Player::keys(const std::string& args) { xdo("windowfocus --sync " + window() + " " + args); }

std::vector<int> Player::geometry() {
    std::istringstream in(xdo("getwindowgeometry --shell " + window()));
    std::map<std::string, int> values;
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

} // namespace lk::test

namespace lk::test {

bool Player::closeWindow() {
    // Xlib is loaded here rather than linked: only this message needs it.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
    auto send =
        reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    Display* display = open && intern && send && flush && close ? open(server_.display().c_str()) : nullptr;
    bool sent = false;
    if (display) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = std::stoul(window());
        event.xclient.message_type = intern(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(intern(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sent = send(display, event.xclient.window, False, NoEventMask, &event) != 0;
        flush(display);
        close(display);
    }
    dlclose(xlib);
    return sent;
}

} // namespace lk::test
