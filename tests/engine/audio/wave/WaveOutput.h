#pragma once
// The process's OpenAL output, written by OpenAL Soft's wave backend to a file
// of its own: mono signed 16-bit at 44.1 kHz. This program's OpenAL device is
// set up before main, and it stays open while the process runs, so samples
// are read after the header and the header's size fields are ignored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lk::test::wave {

inline constexpr int kRate = 44100;

// OpenAL Soft stops the device when its last context goes and rewrites the
// file from the start when it comes back; a context held for the process
// keeps the output one continuous file. Call before the first context closes.
void holdDevice();

// Writes an OpenAL Soft configuration for wave output to outputPath.
void writeConfig(const std::string& configPath, const std::string& outputPath);
// Frames written to the file so far.
std::size_t frames(const std::string& outputPath);
std::size_t frames();
// Waits (bounded) until the frames exist and returns them.
std::vector<int16_t> read(const std::string& outputPath, std::size_t from, std::size_t count);
// The next seconds of output from now, after skipping the given lead.
std::vector<int16_t> next(double seconds, double lead = 0.05);

// Waits (bounded) until the output sounds; false when it stays silent.
bool waitForSound(double timeoutSeconds = 3.0);

double rms(const std::vector<int16_t>& samples);
int peak(const std::vector<int16_t>& samples);

} // namespace lk::test::wave
