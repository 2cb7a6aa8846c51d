#pragma once
// The GL state the drawing nodes set over and over, remembered so that a call
// that would set the value already in force is not made: the blend function,
// whether the rectangle texture target is enabled, the rectangle texture bound
// and the current colour. Quads drawn in a row in equal state wait in a batch
// and go to GL in one draw when the state changes or the drawing ends; turned
// ones are placed on the CPU with GL's own float arithmetic, and a batch that
// holds them draws in clip space (a quad reaching outside the view in a draw
// of its own).
// There is one cache and batch per thread, so one per current GL context; the
// cache starts out unknown whenever drawing starts from outside the scene graph.
//
// Contract for code that calls GL outside the drawing nodes (image upload,
// text textures, texture deletion, a loader or any other module that binds a
// texture, enables or disables, sets the blend function or the colour):
//
//     call SGGLStateInvalidate() after your GL calls, before you return.
//
// It draws the quads still waiting, in their own state, and forgets what the
// cache knows; it is always safe to make, also before your calls (which code
// that draws into the frame while a drawing is under way must do, so that the
// waiting quads land under its drawing). Forgetting it lets the next sprite
// skip a call it needed and draw with your texture, blend or colour.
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
// the state is whatever the last node set. The bound rectangle texture is the
// last one a node used; the current colour is undefined (a batch draws from a
// colour array), so code that draws sets its own.
#include <GL/gl.h>

// Draws the waiting quads and forgets what the cache knows: the next set of
// each state reaches GL.
void SGGLStateInvalidate();
// Draws the waiting quads and puts back the matrices a clip-space batch
// replaced (they stay replaced over changes of texture, blend or texturing);
// drawing nodes call it before a matrix change or reading a matrix.
void SGGLFlush();

// A debug switch, on by default. Off, every state call reaches GL, each
// drawing node restores the defaults itself, and every sprite and particle is
// placed through the matrix stack with glBegin, nothing waiting in a batch: the
// plain way of drawing, against which the pixels of the fast way are checked.
void SGGLStateSetCaching(bool enabled);
bool SGGLStateCaching();

// The state setters of the drawing nodes; a change draws the waiting quads first.
void SGGLBlendFunc(GLenum source, GLenum destination);
void SGGLSetTexturing(bool enabled);
void SGGLBindTexture(GLuint name);
// The colour of what is drawn next; it reaches glColor4f only through
// SGGLBeginImmediate.
void SGGLColor(const float rgba[4]);
// Before drawing through glBegin and the matrix stack: draws the waiting quads
// and puts the colour in force.
void SGGLBeginImmediate();

// Code that defers texture uploads (the label atlas) names a function that
// makes them; it is called on the drawing thread before waiting quads or an
// immediate drawing reach GL, and by SGGLStateInvalidate, so that code outside
// the drawing nodes that keeps the contract above finds the textures written.
// It may bind textures and change the pixel-store state, restoring both.
void SGGLSetBeforeDrawing(void (*makePendingUploads)());
// A quad with the given corners (in the current model-view space, which must
// not change while it waits) and texels, in the colour.
void SGGLQuad(const float corners[4][2], const float texels[4][2]);

// A model-view matrix built on the CPU by the same float operations, in the
// same order, as the GL driver's glTranslatef and glRotatef about z, so that
// a turned quad placed through it into the batch lands on the very pixels the
// matrix stack gives it. It starts as the model-view in force.
struct SGGLModelView {
    float m[16];
    void translate(float x, float y);
    void rotate(float degrees);
};
// The model-view in force, when quads placed through one can join the batch:
// with caching on and an affine projection and model-view.
bool SGGLCurrentModelView(SGGLModelView* modelView);
// A quad whose corners are in the space of modelView, as SGGLQuad's.
void SGGLTransformedQuad(const SGGLModelView& modelView, const float corners[4][2], const float texels[4][2]);

// Whether texel coordinates reach the fragments without rounding, so that an
// image sampled from inside a shared texture shows the pixels a texture of its
// own would: units map to pixels by a power of two and whole 1/256 pixels of
// offset, on both axes, through the current projection, model-view and
// viewport. Asked of GL once until the cache is next invalidated.
bool SGGLTexelsLandExactly();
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
