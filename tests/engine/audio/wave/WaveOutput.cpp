/*
 * OpenAL Soft is pointed at a wave file before main, and the samples it writes there are read back
 * while the device runs. The file's size tells how much has been played, so frames() serves as the
 * clock: read() polls it until the wanted range exists, and next() and waitForSound() are built on
 * both. rms() and peak() reduce the samples to a loudness.
 */
#include "tests/engine/audio/wave/WaveOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/audio/LKAudioContext.h"

namespace lk::test::wave {

namespace {

// frames() and read() must skip the same number of bytes, or positions and samples would no longer
// match.
constexpr std::size_t kHeaderBytes = 44;

// Before main, so that the first OpenAL call of the process already finds it.
struct ProcessOutput {
    ProcessOutput() {
        // The process id keeps test programs that run at the same time out of each other's files.
        std::string stem = "/tmp/lk-wave-" + std::to_string(getpid());
        config = stem + ".conf";
        output = stem + ".wav";
        writeConfig(config, output);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", config.c_str(), 1);
    }
    ~ProcessOutput() {
        std::remove(config.c_str());
        std::remove(output.c_str());
    }
    std::string config;
    std::string output;
};

ProcessOutput process;

} // namespace

void holdDevice() {
    static ALCcontext* held = alcCreateContext(LKAudioSharedDevice("holdDevice"), nullptr);
    (void)held;
}

void writeConfig(const std::string& configPath, const std::string& outputPath) {
    std::ofstream file(configPath);
    // One channel of int16 makes a frame 2 bytes, which the size arithmetic in frames() and read()
    // depends on.
    file << "[general]\nsample-type=int16\nchannels=mono\nfrequency=" << kRate
         << "\ndither=false\n[wave]\nfile=" << outputPath << "\n";
}

std::size_t frames(const std::string& outputPath) {
    struct stat info {};
    // A missing or very short file counts as 0 frames; without the size test the unsigned
    // subtraction below would wrap.
    if (stat(outputPath.c_str(), &info) != 0 || static_cast<std::size_t>(info.st_size) < kHeaderBytes)
        return 0;
    return (static_cast<std::size_t>(info.st_size) - kHeaderBytes) / 2;
}

std::size_t frames() { return frames(process.output); }

std::vector<int16_t> read(const std::string& outputPath, std::size_t from, std::size_t count) {
    // The wait ends after 1000 rounds of 5 ms, at least five seconds.
    for (int i = 0; i < 1000 && frames(outputPath) < from + count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<int16_t> samples(count);
    std::ifstream file(outputPath, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(kHeaderBytes + from * 2));
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(count * 2));
    // After a timeout the result is shorter than asked for, and possibly empty.
    samples.resize(static_cast<std::size_t>(file.gcount()) / 2);
    return samples;
}

std::vector<int16_t> next(double seconds, double lead) {
    std::size_t from = frames() + static_cast<std::size_t>(lead * kRate);
    return read(process.output, from, static_cast<std::size_t>(seconds * kRate));
}

bool waitForSound(double timeoutSeconds) {
    // A window is 441 frames, or 10 ms. The timeout is counted in output frames, so 3 seconds are
    // 132300.
    constexpr std::size_t window = kRate / 100;
    std::size_t at = frames();
    for (std::size_t end = at + static_cast<std::size_t>(timeoutSeconds * kRate); at < end; at += window) {
        if (peak(read(process.output, at, window)) > 1000) return true;
    }
    return false;
}

double rms(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (int16_t sample : samples) sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

int peak(const std::vector<int16_t>& samples) {
    int most = 0;
    // Widening to int first lets -32768 become 32768, which int16_t cannot hold.
    for (int16_t sample : samples) most = std::max(most, std::abs(static_cast<int>(sample)));
    return most;
}

} // namespace lk::test::wave
