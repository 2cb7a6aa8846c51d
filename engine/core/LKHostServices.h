#pragma once
// Host services the engine calls but does not implement: image and text
// textures come from the player library, music from the audio layer.
#include <cstdint>

class SGImage;

// A new image (one reference owned by the caller) or null.
SGImage* LKLoadImageFromFile(const char* path);
SGImage* LKImageFromString(const char* text, const char* fontDisplayName, float size, int32_t alignment);
// The same picture as a label: it shares a large texture with other labels
// (originX and originY say where). previous, a label this service made that no
// script has seen, is written again in its place and handed back when the new
// picture fits there.
SGImage* LKLabelImageFromString(SGImage* previous, const char* text, const char* fontDisplayName, float size,
                                int32_t alignment);

void LKPlayAACFile(const char* path, int32_t loop);
void LKPauseAACFile();
void LKStopAACFile();
void SetAACFileVolume(float volume);
int32_t IsAACFilePlaying();
