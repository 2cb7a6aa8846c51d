#pragma once
// A decoded sound: OpenAL buffers filled from a whole file at once.
#include <cstdint>
#include <cstdio>
#include <string>

#include <vorbis/vorbisfile.h>

#include "engine/scenegraph/SGObject.h"

class SGSound : public SGObject {
public:
    // Decodes the file at path (UTF-8) into one buffer; throws the integer 1
    // when the file cannot be opened or decoded.
    explicit SGSound(const char* path);
    // Takes ownership of an array of count buffer names (allocated with new[]).
    SGSound(uint32_t* buffers, int32_t count) : buffers(buffers), bufferCount(count) {}
    ~SGSound() override;

    uint32_t* buffers = nullptr;
    int32_t bufferCount = 0;
};

// Byte by byte and case-sensitive; false when the suffix is the longer.
bool hasSuffix(const char* string, const char* suffix);

// Decodes any file through the converting reader into one mono 16-bit buffer;
// null when the output format cannot be set up; throws like SGSound(path).
uint32_t* ExtAudioFileToOpenAL(const char* path);

// The chunk list that Ogg output is gathered in before one copy to OpenAL.
inline constexpr uint32_t databufferChunkSize = 0x20000;

struct databuffer {
    uint8_t* buf;
    uint32_t size;
    databuffer* next;
};

databuffer* databuffer_new();
void databuffer_free(databuffer* chunk);
uint32_t databuffer_count(const databuffer* chunk);
uint32_t databuffer_totalsize(const databuffer* chunk);

// Reads an open Vorbis stream to its end into a new chunk list.
databuffer* oggDecodeToChunks(OggVorbis_File* file);

// Opens path with the stdio callbacks; false when it cannot be opened or is
// not an Ogg Vorbis stream (the file is closed then), with the reason in error.
bool oggOpen(const char* path, OggVorbis_File* file, std::string* error = nullptr);
