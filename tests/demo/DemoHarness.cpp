#include "tests/demo/DemoHarness.h"

#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace lk::demo {

std::string sourceDir() {
    // The fixtures folder need not exist; the source tree is two levels above it.
    return std::filesystem::path(LK_TEST_FIXTURES).parent_path().parent_path().string();
}

std::string binDir() { return LK_BIN_DIR; }

// The demo lies beside the bin folder: build/bin leads to build/demo/Demo.app. LK_BIN_DIR must not
// end in a slash, or parent_path would strip only that.
std::string demoBundle() {
    return (std::filesystem::path(LK_BIN_DIR).parent_path() / "demo" / "Demo.app").string();
}

// argv needs at least one entry, and the first must be a path, because posix_spawn does not search
// PATH.
Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Applied after the inherited variables so that the caller's values win. The map holds one
    // value for each name, so the child sees no duplicates.
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> texts;
    for (const auto& [name, value] : merged) texts.push_back(name + "=" + value);
    // The pointers are taken only once texts is complete, since a later push_back could move the
    // strings and leave them dangling. Both pointer lists must end in a null.
    std::vector<char*> envp;
    for (auto& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    // posix_spawn wants pointers to writable characters, hence the copy of the const arguments.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and error text share the pipe, so output_ holds both in the order they were written.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // posix_spawn returns an error number rather than setting errno. A pid_ of -1 marks a program
    // that did not start: running() is then false and status_ stays empty.
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, or the pipe would never report its end after the
    // child has gone.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    // With this flag a read on an empty pipe returns at once instead of blocking the test.
    fcntl(out_, F_SETFL, O_NONBLOCK);
}

// A child still running is killed, and the wait then collects its status so that no zombie
// remains.
Process::~Process() {
    if (running()) {
        kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
    if (out_ >= 0) close(out_);
}

// Moves at most 4096 bytes into output_, so callers repeat it to empty the pipe. False covers a
// timeout, the end of the pipe and an error alike; callers ask running() to tell whether more can
// come.
bool Process::readSome(std::chrono::milliseconds timeout) {
    if (out_ < 0) return false;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, int(timeout.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, std::size_t(n));
    return true;
}

bool Process::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Text already collected is searched before anything is read, so an earlier line is found
        // even with a timeout of zero. A hit moves searched_ past it: with "play" twice in the
        // output, the first call finds one and the next call finds the other.
        auto found = output_.find(text, searched_);
        if (found != std::string::npos) {
            searched_ = found + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Reading in slices of at most 100 ms lets the loop notice the end of the child without
        // sitting out the whole timeout.
        if (!readSome(std::min(left, std::chrono::milliseconds(100))) && !running()) {
            // Drain what the program wrote before it ended.
            while (readSome(std::chrono::milliseconds(0))) {
            }
            return output_.find(text, searched_) != std::string::npos;
        }
    }
}

// waitpid hands out an exit status only once, so it is kept in status_ and later calls return
// before asking again. Death by a signal is stored as 128 plus its number: SIGKILL, 9, gives 137.
bool Process::running() {
    if (pid_ < 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

// The pipe is emptied while waiting, because a child blocked on a full pipe would never exit. The
// result is empty if the program still runs when the time is up or was never started.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    eventually(
        [&] {
            while (readSome(std::chrono::milliseconds(0))) {
            }
            return !running();
        },
        timeout);
    // Picks up what was written between the last read and the exit.
    while (readSome(std::chrono::milliseconds(0))) {
    }
    return status_;
}

// Only standard output is collected. The status is -1 when the command did not exit by itself; if
// popen fails, *status is left untouched, so callers should set it beforehand.
std::string shell(const std::string& command, int* status) {
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
    int code = pclose(pipe);
    if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return result;
}

Picture loadPNG(const std::string& path) {
    Picture picture;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return picture;
    // One fixed format of 32 bits per pixel means the loop below need not care how the PNG was
    // stored.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (surface == nullptr) return picture;
    picture.width = surface->w;
    picture.height = surface->h;
    picture.rgb.resize(std::size_t(surface->w) * surface->h);
    for (int y = 0; y < surface->h; ++y) {
        // Rows are found by pitch, which may be larger than four times the width. The mask drops
        // the unused top byte.
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) picture.rgb[std::size_t(y) * surface->w + x] = row[x] & 0xffffff;
    }
    SDL_FreeSurface(surface);
    return picture;
}

namespace {

// The first byte is widened before the shift, because 0x80 or more moved up by 24 would not fit a
// signed int. The bytes 00 00 01 e0 give 480.
uint32_t bigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

} // namespace

// An XWD dump: a big-endian header, colour map entries, then ZPixmap rows.
std::string findWindow(const XServer& server) {
    std::string id;
    eventually(
        [&] {
            std::string found = server.run("xdotool search --onlyvisible --name '^Demo$'");
            id = found.substr(0, found.find('\n'));
            return !id.empty();
        },
        std::chrono::seconds(20));
    return id;
}

// An XWD dump: a big-endian header, colour map entries, then ZPixmap rows.
Picture grabWindow(const XServer& server, const std::string& windowId) {
    Picture picture;
    std::string data = server.run("xwd -silent -id " + windowId);
    // The fixed fields read below end at byte 80, so this check covers them all.
    if (data.size() < 100) return picture;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    uint32_t headerSize = bigEndian(p), width = bigEndian(p + 16), height = bigEndian(p + 20);
    uint32_t byteOrder = bigEndian(p + 28), bitsPerPixel = bigEndian(p + 44),
             bytesPerLine = bigEndian(p + 48);
    uint32_t redMask = bigEndian(p + 56), greenMask = bigEndian(p + 60), blueMask = bigEndian(p + 64);
    uint32_t colors = bigEndian(p + 76);
    // The header's length is read from the dump because it includes the window's name and so
    // varies. Each colour map entry takes 12 bytes, and the pixels follow.
    std::size_t offset = headerSize + std::size_t(colors) * 12;
    // This also makes sure that every row lies inside the data before the loop reads it.
    if (bitsPerPixel != 32 || offset + std::size_t(bytesPerLine) * height > data.size()) return picture;
    // Counts the zero bits below a mask, 16 for 0xff0000, to bring a channel down to 0 to 255. The
    // test for a zero mask keeps the loop from running forever.
    auto shiftOf = [](uint32_t mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    picture.width = int(width);
    picture.height = int(height);
    picture.rgb.resize(std::size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* q = p + offset + std::size_t(y) * bytesPerLine + x * 4;
            uint32_t v =
                byteOrder ? bigEndian(q) : (uint32_t(q[3]) << 24) | (q[2] << 16) | (q[1] << 8) | q[0];
            unsigned r = (v & redMask) >> shiftOf(redMask), g = (v & greenMask) >> shiftOf(greenMask),
                     b = (v & blueMask) >> shiftOf(blueMask);
            picture.rgb[std::size_t(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return picture;
}

// Takes game coordinates on a 480 x 320 field with y upward, while picture rows count from the
// top, hence the flip. In a 960 x 640 picture, (240, 80) becomes column 480 and row 639 - 160 =
// 479. The picture must not be empty.
unsigned GameView::at(double x, double y) const {
    int px = int(x * picture.width / 480.0);
    int py = picture.height - 1 - int(y * picture.height / 320.0);
    // The far edges fall one pixel outside: y = 320 in that picture gives row -1, which becomes 0.
    px = std::clamp(px, 0, picture.width - 1);
    py = std::clamp(py, 0, picture.height - 1);
    return picture.at(px, py);
}

// Walks the RIFF chunks and returns at the data chunk, with each frame averaged to one sample. The
// fmt chunk has to come first: without it the frame size is 0 and no samples are returned.
Wave loadWave(const std::string& path) {
    Wave wave;
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0) return wave;
    auto u16 = [&](std::size_t at) {
        return unsigned(uint8_t(data[at])) | unsigned(uint8_t(data[at + 1])) << 8;
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    unsigned format = 0, channels = 0, bits = 0;
    std::size_t at = 12;
    while (at + 8 <= data.size()) {
        std::string id = data.substr(at, 4);
        std::size_t size = u32(at + 4);
        if (id == "fmt ") {
            format = u16(at + 8);
            channels = u16(at + 10);
            wave.rate = int(u32(at + 12));
            bits = u16(at + 22);
            if (format == 0xFFFE && size >= 40) format = u16(at + 32); // extensible: the sub-format
        } else if (id == "data") {
            std::size_t begin = at + 8;
            std::size_t frameBytes = std::size_t(channels) * bits / 8;
            if (frameBytes == 0) return wave;
            // The bound is the length of the file and not the size field of the chunk, so a
            // recording whose size was left at 0 still yields its samples. An incomplete last
            // frame is dropped.
            for (std::size_t frame = begin; frame + frameBytes <= data.size(); frame += frameBytes) {
                float sum = 0;
                for (unsigned c = 0; c < channels; ++c) {
                    std::size_t s = frame + c * bits / 8;
                    if (format == 3 && bits == 32) {
                        float v;
                        // Copied byte by byte since the sample may not be aligned for a float.
                        std::memcpy(&v, data.data() + s, 4);
                        sum += v;
                    } else if (bits == 16) {
                        sum += float(int16_t(u16(s))) / 32768.0f;
                    } else if (bits == 8) {
                        // Samples of 8 bits are unsigned with silence at 128, unlike the signed
                        // 16-bit ones, so both end up between -1 and 1.
                        sum += (float(uint8_t(data[s])) - 128.0f) / 128.0f;
                    }
                }
                wave.samples.push_back(sum / float(channels));
            }
            return wave;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return wave;
}

namespace {

// The Goertzel algorithm: one pass gives the strength of a single frequency without a full Fourier
// transform. The factor 2 / count turns it into an amplitude, so a steady sine of height 0.5 at
// that frequency gives about 0.5.
double goertzel(const float* samples, std::size_t count, double frequency, int rate) {
    double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Rounding can push a power near zero slightly below it, and sqrt would then give NaN.
    return std::sqrt(std::max(power, 0.0)) * 2 / double(count);
}

template <typename F> void eachWindow(const Wave& wave, double frequency, double windowSeconds, F fn) {
    if (wave.rate <= 0) return;
    std::size_t window = std::size_t(wave.rate * windowSeconds);
    for (std::size_t at = 0; at + window <= wave.samples.size(); at += window / 2) {
        fn(goertzel(wave.samples.data() + at, window, frequency, wave.rate));
    }
}

// Windows of windowSeconds, each overlapping the previous one by half.
template <typename F> void eachWindow(const Wave& wave, double windowSeconds, F fn) {
    if (wave.rate <= 0) return;
    std::size_t window = std::size_t(wave.rate * windowSeconds);
    // A rest shorter than a window is left out. At 8000 samples a second, windows of 0.5 s hold
    // 4000 samples and start 2000 apart, so 9000 samples give three of them.
    for (std::size_t at = 0; at + window <= wave.samples.size(); at += window / 2)
        fn(wave.samples.data() + at, window);
}

} // namespace

// Taking the loudest window instead of an average lets a short sound in a long recording show its
// full strength.
double peakTone(const Wave& wave, double frequency, double windowSeconds) {
    double peak = 0;
    eachWindow(wave, windowSeconds, [&](const float* samples, std::size_t count) {
        peak = std::max(peak, goertzel(samples, count, frequency, wave.rate));
    });
    return peak;
}

// The share of windows in which at least one of the frequencies exceeds the threshold: 3 windows
// out of 4 give 0.75, however many of the frequencies sound at once. A recording too short for one
// window gives 0.
double toneShare(const Wave& wave, const std::vector<double>& frequencies, double threshold,
                 double windowSeconds) {
    int windows = 0, heard = 0;
    eachWindow(wave, windowSeconds, [&](const float* samples, std::size_t count) {
        ++windows;
        bool any = false;
        for (double frequency : frequencies)
            any = any || goertzel(samples, count, frequency, wave.rate) > threshold;
        heard += any;
    });
    return windows ? double(heard) / windows : 0;
}

std::string demoSaveFile(const std::string& dataHome) {
    return dataHome + "/larkspin/org.larkspin.demo/save.data";
}

// Opened read-only so that asking for a save that does not exist creates no file. A missing file,
// table or key and a NULL value all give an empty result.
std::optional<std::string> savedValue(const std::string& savePath, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open_v2(savePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM savedValues WHERE key = ?", -1, &statement, nullptr) ==
            SQLITE_OK) {
            // SQLite counts parameters from 1 but result columns from 0.
            sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
                // The text belongs to the statement and is gone after sqlite3_finalize, so it is
                // copied into the string first.
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            }
            sqlite3_finalize(statement);
        }
    }
    // Called after a failed open too, because SQLite usually allocates the handle even then.
    sqlite3_close(db);
    return value;
}

} // namespace lk::demo
