// larkspin-lua: runs a Lua file as the engine script of a fresh engine state.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bridge/LKLuaState.h"
#include "engine/core/LKState.h"
#include "platform/runtime/String.h"
#include "platform/window/HiddenGLWindow.h"
#include "player/classes/PlayerClasses.h"

namespace {

const char* usage =
    "usage: larkspin-lua [--save PATH] [--gl [--size WxH] [--screenshot FILE]] SCRIPT [ARGS]\n"
    "\n"
    "Runs SCRIPT as the engine script of a new engine state, as the player does, then\n"
    "calls the script's global main(ARGS...) when it defines one. Exits 0, 1 when a\n"
    "Lua error was reported, 2 for a command line it does not understand.\n"
    "callbacks.gameDidEnd() ends the run at once.\n"
    "\n"
    "  --save PATH        saved-values file for the database library\n"
    "  --gl               draw into a hidden window with an OpenGL context\n"
    "  --size WxH         size of that window (default 480x320)\n"
    "  --screenshot FILE  write the window's pixels as PNG when the script is done\n"
    "  --help             show this text\n";

// parse() fills this before the engine starts. An empty savePath or screenshot means that the
// option was not given.
struct Options {
    std::string savePath;
    bool gl = false;
    int width = 480;
    int height = 320;
    std::string screenshot;
    std::string script;
    std::vector<std::string> arguments;
};

// Owned here so that an early exit from inside the script still finds them.
std::unique_ptr<lk::HiddenGLWindow> window;
Options options;

// Both ways out, gameDidEnd() and the end of main(), get their status here. The screenshot is
// written at this point, so the window must still exist, and a picture that cannot be written
// gives 1 even when the script had no errors.
int exitStatus() {
    int status = LK_ReportedErrorCount() > 0 ? 1 : 0;
    if (window && !options.screenshot.empty() && !window->savePNG(options.screenshot)) {
        std::fprintf(stderr, "larkspin-lua: cannot write %s\n", options.screenshot.c_str());
        status = 1;
    }
    return status;
}

// The game ending ends the process at once, as the player does.
void gameDidEnd(void*) {
    int status = exitStatus();
    std::fflush(stdout);
    std::fflush(stderr);
    // std::exit() does not return to the script or to main(), so luaState->close() is not reached
    // on this path. The window, a static object, is still destroyed.
    std::exit(status);
}

bool parseSize(const char* text, int* width, int* height) {
    char end = 0;
    return std::sscanf(text, "%dx%d%c", width, height, &end) == 2 && *width > 0 && *height > 0;
}

// The mistake in the command line, or an empty text when it is understood.
std::string parse(int argc, char** argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string flag = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return flag + " needs a value";
            *out = argv[++i];
            return std::string();
        };
        // An empty name would silently keep or write nothing.
        auto fileName = [&](std::string* out) {
            std::string mistake = value(out);
            return mistake.empty() && out->empty() ? flag + " needs a file name" : mistake;
        };
        std::string mistake;
        if (flag == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (flag == "--gl") {
            options.gl = true;
        } else if (flag == "--save") {
            mistake = fileName(&options.savePath);
        } else if (flag == "--screenshot") {
            mistake = fileName(&options.screenshot);
        } else if (flag == "--size") {
            std::string size;
            mistake = value(&size);
            if (mistake.empty() && !parseSize(size.c_str(), &options.width, &options.height))
                mistake = "--size needs WxH in whole pixels, not " + size;
        } else {
            mistake = "unknown option " + flag;
        }
        if (!mistake.empty()) return mistake;
    }
    if (i >= argc) return "no SCRIPT given";
    if (!options.screenshot.empty() && !options.gl) return "--screenshot needs --gl";
    options.script = argv[i++];
    for (; i < argc; ++i) options.arguments.emplace_back(argv[i]);
    return {};
}

// The script's command line, as the stand-alone interpreter gives it.
void setArguments(lua_State* L) {
    // Room for the arguments in the array part and for one extra entry, index 0.
    lua_createtable(L, static_cast<int>(options.arguments.size()), 1);
    lua_pushstring(L, options.script.c_str());
    // For "s.lua one two", arg[0] is "s.lua", arg[1] is "one" and arg[2] is "two". Each
    // lua_rawseti() pops its value, which leaves the table on top for the next round.
    lua_rawseti(L, -2, 0);
    for (std::size_t i = 0; i < options.arguments.size(); ++i) {
        lua_pushstring(L, options.arguments[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "arg");
}

// main(args...) runs after the top level, when luaObjc is open.
void callMain(LKLuaState* luaState) {
    lua_State* L = luaState->state();
    lua_getglobal(L, "main");
    // The value is looked up only to test it and is popped again, since callFunction() takes the
    // name. A script without a main function is not an error.
    bool defined = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!defined) return;
    std::vector<lk::Ref<lk::Object>> arguments;
    for (const std::string& argument : options.arguments) arguments.push_back(lk::String::make(argument));
    luaState->callFunction("main", lk::make<lk::Array>(std::move(arguments)));
}

} // namespace

int main(int argc, char** argv) {
    if (std::string mistake = parse(argc, argv); !mistake.empty()) {
        std::fprintf(stderr, "larkspin-lua: %s; try --help\n", mistake.c_str());
        return 2;
    }
    lk::registerPlayerClasses();
    if (options.gl) {
        window = std::make_unique<lk::HiddenGLWindow>(options.width, options.height);
        if (!window->ok()) {
            std::fprintf(stderr, "larkspin-lua: no OpenGL window: %s\n", window->error().c_str());
            return 1;
        }
    }
    std::optional<std::string> savePath;
    if (!options.savePath.empty()) savePath = options.savePath;
    lk::Ref<LKLuaState> luaState =
        LKLuaState::initWithEnginePath(options.script, savePath, [](LK_State* state) {
            state->callbackInfo.gameDidEnd = gameDidEnd;
            setArguments(state->lua);
        });
    callMain(luaState);
    int status = exitStatus();
    luaState->close();
    window.reset();
    return status;
}
