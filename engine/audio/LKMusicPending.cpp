// Music functions until the music stream exists: they do nothing.
#include "engine/LKHostServices.h"
#include "platform/threading/Log.h"

void LKPlayAACFile(const char*, int32_t) { lk::logLine("LKPlayAACFile: music not available"); }
void LKPauseAACFile() {}
void LKStopAACFile() {}
void SetAACFileVolume(float) {}
int32_t IsAACFilePlaying() { return 0; }
