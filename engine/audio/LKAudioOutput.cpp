#include "engine/audio/LKAudioOutput.h"

#include <alsa/asoundlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/threading/Log.h"

namespace {

// ALSA prints to stderr from inside the library; OpenAL Soft loads the same
// libasound, so this handler silences its probing too.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool canConnect(const std::string& socketPath) {
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// PULSE_SERVER lists servers by blank; a local one ("unix:/path" or "/path",
// either maybe led by "{machine id}") counts when its socket answers. A
// network address is taken on trust: probing it could wait on the network.
bool namedServerAnswers(const std::string& servers) {
    std::size_t start = 0;
    while (start < servers.size()) {
        std::size_t end = servers.find_first_of(" \t", start);
        if (end == std::string::npos) end = servers.size();
        std::string server = servers.substr(start, end - start);
        start = end + 1;
        if (server.empty()) continue;
        if (server[0] == '{') {
            std::size_t close = server.find('}');
            server = close == std::string::npos ? std::string() : server.substr(close + 1);
        }
        if (server.rfind("unix:", 0) == 0) server.erase(0, 5);
        if (server.empty()) continue;
        if (server[0] != '/' || canConnect(server)) return true;
    }
    return false;
}

// A PulseAudio (or PipeWire) server the user's session runs.
bool hasSoundServer() {
    if (const char* servers = std::getenv("PULSE_SERVER")) return namedServerAnswers(servers);
    std::string runtime;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR")) {
        runtime = dir;
    } else {
        runtime = "/run/user/" + std::to_string(getuid());
    }
    return canConnect(runtime + "/pulse/native") || canConnect("/run/pulse/native");
}

bool hasAlsaPlayback() {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
}

bool hasOutputDevice() { return hasSoundServer() || hasAlsaPlayback() || access("/dev/dsp", W_OK) == 0; }

bool prepare() {
    snd_lib_error_set_handler(quietAlsa);
    // A level the user chose is kept, so OpenAL Soft can still be asked to talk.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (std::getenv("ALSOFT_DRIVERS")) return true;
    if (hasOutputDevice()) return true;
    setenv("ALSOFT_DRIVERS", "null", 1);
    lk::logLine("No audio output device found: sound is off");
    return false;
}

} // namespace

bool LKAudioPrepareOutput() {
    static std::once_flag once;
    static bool soundOn = true;
    std::call_once(once, [] { soundOn = prepare(); });
    return soundOn;
}
