// Text textures until the text layer exists: no image.
#include "engine/LKHostServices.h"

SGImage* LKImageFromString(const char*, const char*, float, int32_t) { return nullptr; }
