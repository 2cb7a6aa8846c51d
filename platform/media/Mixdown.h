#pragma once
// Interleaved frames of many channels folded into one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lk::media {

// Replaces the frames from the given sample offset on by their mono mix: every
// channel weighs the same, so full-scale channels cannot clip.
inline void mixToMono(std::vector<int16_t>& samples, std::size_t from, int channels) {
    if (channels <= 1) return;
    std::size_t frames = (samples.size() - from) / static_cast<std::size_t>(channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const int16_t* in = samples.data() + from + frame * static_cast<std::size_t>(channels);
        int32_t sum = 0;
        for (int c = 0; c < channels; ++c) sum += in[c];
        samples[from + frame] = static_cast<int16_t>(sum / channels);
    }
    samples.resize(from + frames);
}

} // namespace lk::media
