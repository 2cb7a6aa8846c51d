/*
 * Opens an invisible SDL window with a GL context so that code can draw without showing anything,
 * then reads the result from the back buffer. Construction goes from video start through
 * attributes, window and context to GL state, and stops at the first failure with SDL's message
 * kept in error_. The reads act on whichever context is current, so this window's must be current
 * when they are called.
 */
#include "platform/window/HiddenGLWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/window/PixelReadback.h"

namespace lk {

void SetGameViewGLAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

void PrepareGameViewGLState() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
}

HiddenGLWindow::HiddenGLWindow(int width, int height) : width_(width), height_(height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = SDL_GetError();
        return;
    }
    // SDL applies these attributes while it creates the window and the context, so they have to be
    // set first.
    SetGameViewGLAttributes();
    window_ = SDL_CreateWindow("larkspin", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) {
        error_ = SDL_GetError();
        return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        error_ = SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(window_, context_);
    glViewport(0, 0, width, height);
    PrepareGameViewGLState();
}

// A constructor that stopped early leaves null handles, so both are tested. The context goes
// before its window.
HiddenGLWindow::~HiddenGLWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    // SDL video stays initialised for the rest of the process: quitting it unloads
    // the GL driver, and a later window would pay for loading it again.
}

std::vector<unsigned char> HiddenGLWindow::readPixels() const { return readBackBuffer(width_, height_); }

unsigned int HiddenGLWindow::pixelAt(int x, int y) const {
    unsigned char rgba[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Red lands in the top byte and alpha in the lowest: opaque red, 255 0 0 255, gives
    // 0xFF0000FF.
    return (unsigned(rgba[0]) << 24) | (unsigned(rgba[1]) << 16) | (unsigned(rgba[2]) << 8) | rgba[3];
}

bool HiddenGLWindow::savePNG(const std::string& path) const {
    return savePixelsPNG(path, readPixels(), width_, height_);
}

} // namespace lk
