/*
 * Takes one pending OpenGL error, which clears that flag, and logs it with GLU's text; null names
 * print empty.
 */
#include "platform/media/GLError.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/threading/Log.h"

void CheckGLError(const char* name) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    const GLubyte* text = gluErrorString(error);
    lk::logFormat("OpenGL Error in %s : %s", name ? name : "",
                  text ? reinterpret_cast<const char*>(text) : "unknown error");
}
