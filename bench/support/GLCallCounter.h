#pragma once
// Counts the GL calls the drawing code makes, by kind: the program's own
// definitions of the GL entry points take the place of the library's, count
// while counting is on, and forward. Include in one source file per program.
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

namespace lk::bench {

struct CallCounts {
    long total = 0;
    long state = 0;  // blend, enables, texture bindings
    long matrix = 0; // pushes, pops, translations, rotations, loads, mode changes
    long draws = 0;  // glBegin, glDrawArrays and glDrawElements
};
inline CallCounts glCalls;
inline bool countingCalls = false;

enum class CallKind { Other, State, Matrix, Draw };

inline void count(CallKind kind) {
    if (!countingCalls) return;
    ++glCalls.total;
    glCalls.state += kind == CallKind::State;
    glCalls.matrix += kind == CallKind::Matrix;
    glCalls.draws += kind == CallKind::Draw;
}

template <class Function> Function* realGL(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace lk::bench

// The entry points the drawing code calls.
#define LK_COUNTED_GL(kind, name, params, args)                                                              \
    extern "C" void name params {                                                                            \
        static auto* real = lk::bench::realGL<void params>(#name);                                           \
        lk::bench::count(lk::bench::CallKind::kind);                                                         \
        real args;                                                                                           \
    }
LK_COUNTED_GL(State, glBlendFunc, (GLenum s, GLenum d), (s, d))
LK_COUNTED_GL(State, glEnable, (GLenum c), (c))
LK_COUNTED_GL(State, glDisable, (GLenum c), (c))
LK_COUNTED_GL(State, glBindTexture, (GLenum t, GLuint n), (t, n))
LK_COUNTED_GL(Matrix, glPushMatrix, (), ())
LK_COUNTED_GL(Matrix, glPopMatrix, (), ())
LK_COUNTED_GL(Matrix, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
LK_COUNTED_GL(Matrix, glRotatef, (GLfloat a, GLfloat x, GLfloat y, GLfloat z), (a, x, y, z))
LK_COUNTED_GL(Matrix, glMatrixMode, (GLenum m), (m))
LK_COUNTED_GL(Matrix, glLoadIdentity, (), ())
LK_COUNTED_GL(Matrix, glLoadMatrixf, (const GLfloat* m), (m))
LK_COUNTED_GL(Other, glGetFloatv, (GLenum p, GLfloat* v), (p, v))
LK_COUNTED_GL(Other, glVertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w))
LK_COUNTED_GL(Other, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
LK_COUNTED_GL(Draw, glBegin, (GLenum m), (m))
LK_COUNTED_GL(Other, glEnd, (), ())
LK_COUNTED_GL(Other, glVertex2f, (GLfloat x, GLfloat y), (x, y))
LK_COUNTED_GL(Other, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
LK_COUNTED_GL(Other, glTexCoord2i, (GLint s, GLint t), (s, t))
LK_COUNTED_GL(Other, glTexCoord2f, (GLfloat s, GLfloat t), (s, t))
LK_COUNTED_GL(Other, glEnableClientState, (GLenum a), (a))
LK_COUNTED_GL(Other, glDisableClientState, (GLenum a), (a))
LK_COUNTED_GL(Other, glVertexPointer, (GLint n, GLenum t, GLsizei s, const void* p), (n, t, s, p))
LK_COUNTED_GL(Other, glTexCoordPointer, (GLint n, GLenum t, GLsizei s, const void* p), (n, t, s, p))
LK_COUNTED_GL(Other, glColorPointer, (GLint n, GLenum t, GLsizei s, const void* p), (n, t, s, p))
LK_COUNTED_GL(Other, glTexSubImage2D,
              (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* p),
              (t, l, x, y, w, h, f, ty, p))
LK_COUNTED_GL(Other, glTexImage2D,
              (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* p),
              (t, l, i, w, h, b, f, ty, p))
LK_COUNTED_GL(Draw, glDrawElements, (GLenum m, GLsizei n, GLenum t, const void* i), (m, n, t, i))
LK_COUNTED_GL(Draw, glDrawArrays, (GLenum m, GLint first, GLsizei n), (m, first, n))
LK_COUNTED_GL(Other, glGetIntegerv, (GLenum p, GLint* v), (p, v))
LK_COUNTED_GL(Other, glGenTextures, (GLsizei n, GLuint* t), (n, t))
LK_COUNTED_GL(Other, glDeleteTextures, (GLsizei n, const GLuint* t), (n, t))
LK_COUNTED_GL(Other, glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))
LK_COUNTED_GL(Other, glPixelStorei, (GLenum p, GLint v), (p, v))
#undef LK_COUNTED_GL
