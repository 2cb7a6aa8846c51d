#include "tests/support/SoundFiles.h"

#include <AL/al.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "engine/audio/SGSound.h"

namespace lk::test {

namespace {

void put(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}

// Lowest byte first, whatever the host's own order: the 16-bit value 0x0102 becomes 02 01.
template <class T> void putLE(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

template <class T> void putBE(std::string& out, T value) {
    // The test comes before the decrement, so the unsigned index runs from sizeof(T) - 1 down to 0
    // inside the body.
    for (std::size_t i = sizeof(T); i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void save(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A file that could not be opened is caught here as well, since writing to it fails too.
    if (!file) throw std::runtime_error("cannot write " + path);
}

void writeWavData(const std::string& path, int channels, int rate, int bits, const std::string& data) {
    const int frameBytes = channels * bits / 8;
    auto dataSize = static_cast<uint32_t>(data.size());
    std::string out = "RIFF";
    putLE<uint32_t>(out, 36 + dataSize);
    out += "WAVEfmt ";
    putLE<uint32_t>(out, 16);
    putLE<uint16_t>(out, 1);
    putLE<uint16_t>(out, static_cast<uint16_t>(channels));
    putLE<uint32_t>(out, static_cast<uint32_t>(rate));
    putLE<uint32_t>(out, static_cast<uint32_t>(rate * frameBytes));
    putLE<uint16_t>(out, static_cast<uint16_t>(frameBytes));
    putLE<uint16_t>(out, static_cast<uint16_t>(bits));
    out += "data";
    putLE<uint32_t>(out, dataSize);
    save(path, out + data);
}

} // namespace

std::vector<int16_t> tone(int frames, int channels, float frequency, float amplitude, int rate) {
    std::vector<int16_t> samples(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        // The product is already a float when it is divided by rate, so no integer division cuts
        // off the time.
        float value = amplitude * std::sin(2.0f * static_cast<float>(M_PI) * frequency * i / rate);
        for (int c = 0; c < channels; ++c) samples[i * channels + c] = static_cast<int16_t>(value * 32767.0f);
    }
    return samples;
}

std::vector<int16_t> noise(int frames, int channels, float amplitude) {
    std::vector<int16_t> samples(static_cast<std::size_t>(frames) * channels);
    // The fixed start value makes every call return the same sequence.
    uint32_t state = 12345;
    for (int16_t& sample : samples) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, which a float holds exactly, are mapped to -1 up to just below 1: 0
        // gives -1 and 0x800000 gives 0.
        float unit = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        sample = static_cast<int16_t>(unit * amplitude * 32767.0f);
    }
    return samples;
}

void writeWav(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples) {
    std::string data;
    for (int16_t sample : samples) putLE<uint16_t>(data, static_cast<uint16_t>(sample));
    writeWavData(path, channels, rate, 16, data);
}

void writeWav8(const std::string& path, int channels, int rate, const std::vector<uint8_t>& samples) {
    writeWavData(path, channels, rate, 8, std::string(samples.begin(), samples.end()));
}

void writeCaf(const std::string& path, const CafFormat& format, const std::vector<uint8_t>& audio) {
    std::string out = "caff";
    putBE<uint16_t>(out, 1);
    putBE<uint16_t>(out, 0);
    out += "desc";
    putBE<uint64_t>(out, 32);
    uint64_t rateBits = 0;
    std::memcpy(&rateBits, &format.sampleRate, sizeof rateBits);
    putBE<uint64_t>(out, rateBits);
    put(out, format.formatID, 4);
    uint32_t flags = (format.littleEndian ? 2 : 0) | (format.floatingPoint ? 1 : 0);
    putBE<uint32_t>(out, std::strcmp(format.formatID, "lpcm") == 0 ? flags : 0);
    int bytesPerPacket =
        format.bytesPerPacket ? format.bytesPerPacket : format.channels * format.bitsPerChannel / 8;
    putBE<uint32_t>(out, static_cast<uint32_t>(bytesPerPacket));
    putBE<uint32_t>(out, 1);
    putBE<uint32_t>(out, static_cast<uint32_t>(format.channels));
    putBE<uint32_t>(out, static_cast<uint32_t>(format.bitsPerChannel));
    out += "data";
    putBE<uint64_t>(out, audio.size() + 4);
    putBE<uint32_t>(out, 0);
    put(out, audio.data(), audio.size());
    save(path, out);
}

std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples, bool bigEndian) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t sample : samples) {
        // As unsigned, -2 is 0xFFFE, which splits into low byte FE and high byte FF.
        auto value = static_cast<uint16_t>(sample);
        uint8_t low = value & 0xff, high = value >> 8;
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return bytes;
}

void writeOgg(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0)
        throw std::runtime_error("vorbis_encode_init");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::string out;
    ogg_page page;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Flushing closes the page after the three headers, because Vorbis audio has to start on a new
    // page.
    while (ogg_stream_flush(&stream, &page) != 0) {
        put(out, page.header, page.header_len);
        put(out, page.body, page.body_len);
    }
    std::size_t frames = samples.size() / channels;
    std::size_t done = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as 4096, 4096 and 1808; the next pass has a count of 0, which starts
        // the ending.
        std::size_t count = std::min<std::size_t>(4096, frames - done);
        if (count == 0) {
            // Writing zero frames tells the encoder that the input is over, so it can mark the
            // last packet.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The encoder wants one float array per channel, so the interleaved samples are split
            // up here.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // One write can complete several blocks or none, so each stage is drained before more
        // input goes in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    put(out, page.header, page.header_len);
                    put(out, page.body, page.body_len);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // Pages still held back are forced out at the end. Setting eos afterwards stops the loop
        // even if no page carried the end mark.
        if (count == 0 && !eos) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                put(out, page.header, page.header_len);
                put(out, page.body, page.body_len);
                if (ogg_page_eos(&page)) eos = true;
            }
            eos = true;
        }
    }
    ogg_stream_clear(&stream);
    // The block and encoder state refer to info, so info is cleared last.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    save(path, out);
}

SGSound* silentSound(float seconds) {
    std::vector<int16_t> samples(static_cast<std::size_t>(8000 * seconds));
    auto* buffers = new uint32_t[1];
    alGenBuffers(1, buffers);
    alBufferData(buffers[0], AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2),
                 8000);
    return new SGSound(buffers, 1);
}

} // namespace lk::test
