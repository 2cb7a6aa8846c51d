#pragma once
// The GL state the drawing nodes set over and over, remembered so that a call
// that would set the value already in force is not made: the blend function,
// whether the rectangle texture target is enabled, the rectangle texture bound
// and the current colour. There is one cache per thread, so one per current GL
// context; it starts out unknown whenever drawing starts from outside the
// scene graph.
//
// Contract for code that calls GL outside the drawing nodes (image upload,
// text textures, texture deletion, a loader or any other module that binds a
// texture, enables or disables, sets the blend function or the colour):
//
//     call SGGLStateInvalidate() after your GL calls, before you return.
//
// It makes no GL call and is always safe to make; forgetting it lets the next
// sprite skip a call it needed and draw with your texture, blend or colour.
// It matters for code that can run while a drawing is under way: a node's
// computation (a text node making its texture, an image released and its
// texture deleted when a sprite reads a new one), anything pulled through a
// port, script code called back. Calls made between drawings are forgotten
// anyway when the next drawing starts.
//
// What such code sees in turn: whenever control leaves the drawing nodes, at
// the end of the outermost environment's drawing, at the end of a drawing node
// computed on its own, and before a call out to script code (SGGLCallout), the
// blend function is (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) and
// GL_TEXTURE_RECTANGLE_ARB is enabled. Between the nodes of one environment
// the state is whatever the last node set. The bound texture and the colour
// are left as the last node set them.
#include <GL/gl.h>

// Forgets what the cache knows: the next set of each state reaches GL.
void SGGLStateInvalidate();

// A debug switch, on by default. Off, every state call reaches GL, each
// drawing node restores the defaults itself, and every sprite and particle is
// placed through the matrix stack: the plain way of drawing, against which the
// pixels of the fast way are checked.
void SGGLStateSetCaching(bool enabled);
bool SGGLStateCaching();

// The state setters of the drawing nodes.
void SGGLBlendFunc(GLenum source, GLenum destination);
void SGGLSetTexturing(bool enabled);
void SGGLBindTexture(GLuint name);
void SGGLColor(const float rgba[4]);
// Puts the default blend function and rectangle texturing in force.
void SGGLRestoreDefaults();

// Held by an environment while it draws its children and by a drawing node
// while it draws. The outermost one starts with an unknown cache and restores
// the defaults when it ends; inner ones cost nothing (with caching off, each
// restores the defaults).
class SGGLDrawingScope {
public:
    SGGLDrawingScope();
    ~SGGLDrawingScope();
    SGGLDrawingScope(const SGGLDrawingScope&) = delete;
    SGGLDrawingScope& operator=(const SGGLDrawingScope&) = delete;
};

// Held around a call from the scene graph out to script code, which may draw
// or call GL in any way: the defaults are put in force first, drawing inside
// the call starts afresh as if from outside, and the cache is invalidated when
// the call returns. A Lua error that jumps over the destructor leaves no
// drawing scope open, so the next drawing starts afresh too.
class SGGLCallout {
public:
    SGGLCallout();
    ~SGGLCallout();
    SGGLCallout(const SGGLCallout&) = delete;
    SGGLCallout& operator=(const SGGLCallout&) = delete;

private:
    int savedDepth_;
};
