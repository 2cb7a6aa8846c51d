// Image and text textures until the image layer exists: no image.
#include "engine/LKHostServices.h"

SGImage* LKLoadImageFromFile(const char*) { return nullptr; }
SGImage* LKImageFromString(const char*, const char*, float, int32_t) { return nullptr; }
