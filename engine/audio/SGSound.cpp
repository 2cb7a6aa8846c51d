#include "engine/audio/SGSound.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audio/LKAudioContext.h"
#include "engine/services/LKGamePaths.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/Mixdown.h"
#include "platform/threading/Log.h"

namespace {

// After this many failed reads in a row a damaged stream is given up on,
// keeping what was decoded.
constexpr int kMaxOggReadErrors = 100;

// Throws a plain int, so a handler must catch int, and the reason is found only in the log. Thrown
// from the SGSound constructor, it means ~SGSound does not run; no buffer has been made at the
// points that call it.
[[noreturn]] void fail(const char* path, const std::string& reason) {
    lk::logFormat("Cannot load sound %s: %s", path, reason.c_str());
    throw 1;
}

int seekFile(void* file, ogg_int64_t offset, int whence) {
    if (file == nullptr) return -1;
    return std::fseek(static_cast<FILE*>(file), static_cast<long>(offset), whence);
}

size_t readFile(void* data, size_t size, size_t count, void* file) {
    return std::fread(data, size, count, static_cast<FILE*>(file));
}

// ov_clear calls this, so clearing an opened Ogg file also closes its FILE.
int closeFile(void* file) { return std::fclose(static_cast<FILE*>(file)); }

long tellFile(void* file) { return std::ftell(static_cast<FILE*>(file)); }

uint32_t* oneBuffer(ALenum format, const void* data, std::size_t size, ALsizei rate, const char* label) {
    // An array of one, to match the delete[] in ~SGSound. It starts at 0, so if no name is
    // generated the later delete sees 0, which OpenAL ignores. alBufferData copies the samples, so
    // callers may free theirs on return.
    auto* buffers = new uint32_t[1]{0};
    alGenBuffers(1, buffers);
    alBufferData(buffers[0], format, data, static_cast<ALsizei>(size), rate);
    LKAudioCheckError(label);
    return buffers;
}

// Folds frames of 16-bit samples in place; returns the bytes left.
std::size_t mixToMono(uint8_t* block, std::size_t bytes, int channels) {
    std::vector<int16_t> samples(bytes / sizeof(int16_t));
    if (samples.empty()) return 0;
    std::memcpy(samples.data(), block, samples.size() * sizeof(int16_t));
    lk::media::mixToMono(samples, 0, channels);
    std::memcpy(block, samples.data(), samples.size() * sizeof(int16_t));
    return samples.size() * sizeof(int16_t);
}

uint32_t* decodeOgg(const char* path) {
    OggVorbis_File file;
    std::string error;
    if (!oggOpen(path, &file, &error)) fail(path, error);
    databuffer* chunks = oggDecodeToChunks(&file);
    vorbis_info* info = ov_info(&file, -1);
    int channels = info ? info->channels : 1;
    long rate = info ? info->rate : 0;
    uint32_t total = databuffer_totalsize(chunks);
    auto* block = static_cast<uint8_t*>(std::malloc(total ? total : 1));
    uint32_t offset = 0;
    for (databuffer* chunk = chunks; chunk; chunk = chunk->next) {
        std::memcpy(block + offset, chunk->buf, chunk->size);
        offset += chunk->size;
    }
    databuffer_free(chunks);
    if (channels > 2) {
        // OpenAL plays one or two channels; more are mixed down as the converting reader mixes stereo.
        total = static_cast<uint32_t>(mixToMono(block, total, channels));
        channels = 1;
    }
    uint32_t* buffers = oneBuffer(channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, total,
                                  static_cast<ALsizei>(rate), "makeOpenALBuffers: alBufferData");
    std::free(block);
    ov_clear(&file);
    return buffers;
}

ALenum storedFormat(int channels, int bits) {
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    // alBufferData does not accept this value, so oneBuffer reports an error and returns a buffer
    // without samples.
    return AL_NONE;
}

uint32_t* decodeCAF(const char* path) {
    lk::media::StoredAudioFile file;
    if (!file.open(path)) fail(path, file.error());
    const lk::media::StoredFormat& format = file.format();
    if (!format.linearPCM) return ExtAudioFileToOpenAL(path);
    std::vector<uint8_t> bytes;
    if (!file.readBytes(bytes)) {
        lk::logFormat("Cannot read the samples of sound %s: %s", path, file.error().c_str());
        return nullptr;
    }
    if (format.bigEndian && format.bitsPerChannel > 8) {
        lk::logFormat("Sound %s has big-endian samples, which are not played", path);
        return nullptr;
    }
    // OpenAL takes 8-bit samples unsigned; CAF stores them signed.
    if (format.bitsPerChannel == 8 && format.signedSamples) {
        for (uint8_t& sample : bytes) sample ^= 0x80;
    }
    // A file cut off inside a frame keeps its whole frames.
    std::size_t frameBytes = static_cast<std::size_t>(format.channels) * (format.bitsPerChannel / 8);
    if (frameBytes > 0) bytes.resize(bytes.size() - bytes.size() % frameBytes);
    return oneBuffer(storedFormat(format.channels, format.bitsPerChannel), bytes.data(), bytes.size(),
                     static_cast<ALsizei>(format.sampleRate), "CAFToOpenAL: alBufferData");
}

} // namespace

bool hasSuffix(const char* string, const char* suffix) {
    std::size_t length = std::strlen(string);
    std::size_t suffixLength = std::strlen(suffix);
    // The length test comes first, so the pointer never starts before the string. The match is
    // case-sensitive: "a.OGG" is not taken for ".ogg" and goes to the general converter.
    return suffixLength <= length && std::memcmp(string + length - suffixLength, suffix, suffixLength) == 0;
}

databuffer* databuffer_new() {
    auto* chunk = new databuffer;
    chunk->buf = new uint8_t[databufferChunkSize];
    chunk->size = 0;
    chunk->next = nullptr;
    return chunk;
}

void databuffer_free(databuffer* chunk) {
    while (chunk) {
        // Read before the delete, because the link lives in the chunk being freed.
        databuffer* next = chunk->next;
        delete[] chunk->buf;
        delete chunk;
        chunk = next;
    }
}

uint32_t databuffer_count(const databuffer* chunk) {
    uint32_t count = 0;
    for (; chunk; chunk = chunk->next) ++count;
    return count;
}

uint32_t databuffer_totalsize(const databuffer* chunk) {
    uint32_t total = 0;
    for (; chunk; chunk = chunk->next) total += chunk->size;
    return total;
}

// On success the OggVorbis_File owns the stream and the caller must end it with ov_clear; on
// failure there is nothing to clean up. error may be null.
bool oggOpen(const char* path, OggVorbis_File* file, std::string* error) {
    FILE* stream = std::fopen(path, "rb");
    if (!stream) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    ov_callbacks callbacks = {readFile, seekFile, closeFile, tellFile};
    if (ov_open_callbacks(stream, file, nullptr, 0, callbacks) != 0) {
        // On failure the library leaves the file to its caller.
        std::fclose(stream);
        if (error) *error = "not an Ogg Vorbis file";
        return false;
    }
    return true;
}

databuffer* oggDecodeToChunks(OggVorbis_File* file) {
    // Each read asks for whole frames: a request shorter than one frame is an
    // error to vorbisfile, and streams of 3, 5 or 6 channels reach one at the
    // end of a chunk.
    const vorbis_info* info = ov_info(file, -1);
    const uint32_t frameBytes = 2u * static_cast<uint32_t>(info && info->channels > 0 ? info->channels : 1);
    const uint32_t chunkBytes = databufferChunkSize - databufferChunkSize % frameBytes;
    databuffer* first = databuffer_new();
    databuffer* current = first;
    uint32_t total = 0;
    int errors = 0;
    int section = 0;
    for (;;) {
        if (current->size == chunkBytes) {
            if (total >= lk::media::kMaxDecodedBytes) break;
            current->next = databuffer_new();
            current = current->next;
        }
        long result = ov_read(file, reinterpret_cast<char*>(current->buf + current->size),
                              static_cast<int>(chunkBytes - current->size), 0, 2, 1, &section);
        if (result > 0) {
            current->size += static_cast<uint32_t>(result);
            total += static_cast<uint32_t>(result);
            errors = 0;
        } else if (result < 0) {
            std::printf("Ogg read had an error");
            if (++errors >= kMaxOggReadErrors) {
                lk::logFormat("Ogg decoding gave up after %d read errors in a row", errors);
                break;
            }
        } else if (current->size > 0) {
            current->next = databuffer_new();
            current = current->next;
        } else {
            break;
        }
    }
    return first;
}

SGSound::SGSound(const char* path) {
    if (path == nullptr) fail("(no path)", "no path given");
    // The decoder follows the suffix as the game wrote it; the file opened is
    // the one that name means inside the bundle.
    std::string file = lk::resolveGamePath(path);
    if (hasSuffix(path, ".ogg")) {
        buffers = decodeOgg(file.c_str());
    } else if (hasSuffix(path, ".caf")) {
        buffers = decodeCAF(file.c_str());
    } else {
        buffers = ExtAudioFileToOpenAL(file.c_str());
    }
    // Set to 1 even when a decoder returned null, so test buffers, not the count, as ~SGSound
    // does.
    bufferCount = 1;
}

SGSound::~SGSound() {
    if (buffers == nullptr) return;
    // Buffers a source still holds cannot be deleted and would stay allocated
    // for the process: the context empties or waits for those sources first.
    if (LKAudioContext* context = LKAudioContextCurrent()) {
        LKAudioContextDeleteBuffers(context, buffers, bufferCount, "~SGSound: alDeleteBuffers");
    } else {
        alDeleteBuffers(bufferCount, buffers);
        LKAudioCheckError("~SGSound: alDeleteBuffers");
    }
    delete[] buffers;
}

uint32_t* ExtAudioFileToOpenAL(const char* path) {
    lk::media::MonoSound sound;
    switch (lk::media::decodeToMono16(path, sound)) {
    case lk::media::ConvertStatus::failed:
        // Needs no break, as fail does not return. This case throws, whereas noOutput logs and
        // leaves the sound without a buffer.
        fail(path, sound.error);
    case lk::media::ConvertStatus::noOutput:
        lk::logFormat("Cannot convert sound %s: %s", path, sound.error.c_str());
        return nullptr;
    case lk::media::ConvertStatus::decoded:
        break;
    }
    return oneBuffer(AL_FORMAT_MONO16, sound.samples.data(), sound.samples.size() * sizeof(int16_t),
                     sound.sampleRate, "ExtAudioFileToOpenAL: alBufferData");
}
