#pragma once
// Host services the engine calls but does not implement: image and text
// textures come from the player library, music from the audio layer.
#include <cstdint>

class SGImage;

// A new image (one reference owned by the caller) or null.
SGImage* LKLoadImageFromFile(const char* path);
SGImage* LKImageFromString(const char* text, const char* fontDisplayName, float size, int32_t alignment);

void LKPlayAACFile(const char* path, int32_t loop);
void LKPauseAACFile();
void LKStopAACFile();
void SetAACFileVolume(float volume);
int32_t IsAACFilePlaying();
