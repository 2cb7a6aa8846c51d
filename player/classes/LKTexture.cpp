#include "player/classes/LKTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "engine/scenegraph/SGGLState.h"
#include "platform/media/GLError.h"

namespace lk {

LKGLOutsideDrawing::LKGLOutsideDrawing() { SGGLStateInvalidate(); }
LKGLOutsideDrawing::~LKGLOutsideDrawing() { SGGLStateInvalidate(); }

uint32_t LKUploadRectangleTexture(const media::Bitmap& bitmap) {
    LKGLOutsideDrawing outside;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    CheckGLError("glBindTexture");
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    CheckGLError("glTexParameteri");
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, bitmap.bytesPerRow() / bitmap.bytesPerPixel);
    CheckGLError("glPixelStorei");
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, bitmap.width, bitmap.height, 0,
                 bitmap.hasAlpha() ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                 bitmap.pixels.empty() ? nullptr : bitmap.pixels.data());
    CheckGLError("glTexImage2D");
    return texture;
}

int LKMaxRectangleTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &size);
    // Without a context the query leaves the value alone.
    return size > 0 ? size : 8192;
}

} // namespace lk
