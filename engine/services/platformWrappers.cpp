// The platformWrappers module: images from files and text, the clock, music
// control and web links. Arguments are read from the top of the stack, so
// extra leading ones are ignored.
#include "engine/services/platformWrappers.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <string_view>
#include <thread>

#include "engine/core/LKHostServices.h"
#include "engine/core/LKModules.h"
#include "engine/scenegraph/SGBinding.h"
#include "engine/scenegraph/SGObject.h"
#include "platform/threading/Log.h"
#include "platform/threading/ProcessClock.h"

extern char** environ;

int LKOpenExternalURLEnabled = 1;

float LKGetSystemTime() { return lk::processSeconds(); }

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

} // namespace

bool LKIsOpenableURL(const char* url) {
    if (!url) return false;
    std::string_view text(url);
    // Spaces and control characters never belong in a URL and could split it
    // for the handler.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!startsWithIgnoringCase(text, scheme)) continue;
        std::string_view rest = text.substr(scheme.size());
        std::size_t hostEnd = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, hostEnd);
        std::size_t at = authority.rfind('@');
        std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
        return !host.empty() && host[0] != ':';
    }
    return startsWithIgnoringCase(text, "mailto:") && text.size() > std::strlen("mailto:");
}

void LKOpenExternalURL(const char* url) {
    if (LKOpenExternalURLEnabled == 0 || !url) return;
    if (!LKIsOpenableURL(url)) {
        lk::logFormat("LKOpenExternalURL: not opening %s", url);
        return;
    }
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
        lk::logLine("LKOpenExternalURL: could not start xdg-open");
        return;
    }
    // Reaped in the background: xdg-open may wait for the browser.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

namespace {

const char* stringAt(lua_State* L, int index) {
    return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
}

int pushImage(lua_State* L, SGImage* image, float width, float height) {
    if (!image) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    pushObject(L, image);
    lua_pushnumber(L, width);
    lua_pushnumber(L, height);
    return 3;
}

int platformWrappers_imageFromString(lua_State* L) {
    const char* text = stringAt(L, -4);
    const char* font = stringAt(L, -3);
    auto size = static_cast<float>(lua_tonumber(L, -2));
    auto alignment = static_cast<int32_t>(lua_tointeger(L, -1));
    SGImage* image = text && font ? LKImageFromString(text, font, size, alignment) : nullptr;
    if (!image) return pushImage(L, nullptr, 0, 0);
    return pushImage(L, image, static_cast<float>(image->width) * image->floatWidth,
                     static_cast<float>(image->height) * image->floatHeight);
}

int platformWrappers_loadImageFromFile(lua_State* L) {
    SGImage* image = LKLoadImageFromFile(stringAt(L, -1));
    if (!image) return pushImage(L, nullptr, 0, 0);
    return pushImage(L, image, static_cast<float>(image->width), static_cast<float>(image->height));
}

int platformWrappers_getSystemTime(lua_State* L) {
    lua_pushnumber(L, LKGetSystemTime());
    return 1;
}

int platformWrappers_playMusic(lua_State* L) {
    LKPlayAACFile(stringAt(L, -2), static_cast<int32_t>(lua_tointeger(L, -1)));
    return 0;
}

int platformWrappers_pauseMusic(lua_State*) {
    LKPauseAACFile();
    return 0;
}

int platformWrappers_stopMusic(lua_State*) {
    LKStopAACFile();
    return 0;
}

int platformWrappers_setMusicVolume(lua_State* L) {
    SetAACFileVolume(static_cast<float>(lua_tonumber(L, -1)));
    return 0;
}

int platformWrappers_isMusicPlaying(lua_State* L) {
    lua_pushnumber(L, IsAACFilePlaying() ? 1 : 0);
    return 1;
}

int platformWrappers_openExternalURL(lua_State* L) {
    LKOpenExternalURL(stringAt(L, -1));
    return 0;
}

const luaL_Reg platformWrappersFunctions[] = {
    {"imageFromString", platformWrappers_imageFromString},
    {"loadImageFromFile", platformWrappers_loadImageFromFile},
    {"getSystemTime", platformWrappers_getSystemTime},
    {"playMusic", platformWrappers_playMusic},
    {"pauseMusic", platformWrappers_pauseMusic},
    {"stopMusic", platformWrappers_stopMusic},
    {"setMusicVolume", platformWrappers_setMusicVolume},
    {"isMusicPlaying", platformWrappers_isMusicPlaying},
    {"openExternalURL", platformWrappers_openExternalURL},
    {nullptr, nullptr},
};

} // namespace

int luaopen_platformWrappers(lua_State* L) {
    luaL_openlib(L, "platformWrappers", platformWrappersFunctions, 0);
    return 1;
}
