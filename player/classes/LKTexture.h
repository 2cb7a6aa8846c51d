#pragma once
// Rectangle-texture upload shared by image files and text: every texture the
// player makes from pixels goes through here.
#include <cstdint>

#include "platform/media/Bitmap.h"

namespace lk {

// Held around GL calls made outside the drawing nodes (uploads, deletions,
// text drawing): quads the scene graph has waiting are drawn first, and its
// state cache forgets what it knew afterwards.
class LKGLOutsideDrawing {
public:
    LKGLOutsideDrawing();
    ~LKGLOutsideDrawing();
    LKGLOutsideDrawing(const LKGLOutsideDrawing&) = delete;
    LKGLOutsideDrawing& operator=(const LKGLOutsideDrawing&) = delete;
};

// A new texture on GL_TEXTURE_RECTANGLE_ARB holding bitmap (row 0 = the
// bottom row), internal format GL_RGBA, linear sampling, clamped to the edge.
// The texture stays bound; the unpack alignment and row length keep the
// values set here. GL errors are logged and do not stop the upload.
uint32_t LKUploadRectangleTexture(const media::Bitmap& bitmap);

// GL_MAX_RECTANGLE_TEXTURE_SIZE of the current context; a conservative
// default without one.
int LKMaxRectangleTextureSize();

} // namespace lk
