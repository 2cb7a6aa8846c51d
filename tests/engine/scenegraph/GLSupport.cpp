#include "tests/engine/scenegraph/GLSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

// libdbus, opened under SDL's video subsystem, keeps one buffer it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace lk::test {

// The window lives to the end of the process: closing it unloads the GL
// driver, whose own allocations would then show as leaks without a name.
HiddenGLWindow& glWindow() {
    static HiddenGLWindow* window = new HiddenGLWindow(480, 320);
    // Runs on every call, so a window that failed to open fails each test that asks for it.
    EXPECT_TRUE(window->ok()) << window->error();
    return *window;
}

void resetGL() {
    glWindow();
    PrepareGameViewGLState();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 480, 0, 320, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
}

std::vector<FeedbackPolygon> captureFeedback(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Returns the number of floats written, or a negative value if the buffer overflowed. The loop
    // then does not run and the result is empty.
    GLint used = glRenderMode(GL_RENDER);
    std::vector<FeedbackPolygon> polygons;
    // Position x, y, z, then four colour and four texture values. A triangle thus takes 2 + 3 * 11
    // = 35 floats with its token and count.
    constexpr int kVertexFloats = 3 + 4 + 4;
    for (GLint i = 0; i < used;) {
        auto token = static_cast<GLint>(buffer[i++]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        auto count = static_cast<int>(buffer[i++]);
        FeedbackPolygon polygon;
        for (int v = 0; v < count; ++v, i += kVertexFloats) {
            const GLfloat* f = &buffer[i];
            polygon.push_back({f[0], f[1], {f[3], f[4], f[5], f[6]}, f[7], f[8]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

Box boundsOf(const std::vector<FeedbackPolygon>& polygons, std::size_t first, std::size_t last) {
    // Starts inside out so that the first vertex sets all the limits. An empty range returns this
    // box unchanged, with minimum above maximum.
    Box box{1e9f, 1e9f, -1e9f, -1e9f, 1e9f, 1e9f, -1e9f, -1e9f};
    for (std::size_t p = first; p < last && p < polygons.size(); ++p) {
        for (const FeedbackVertex& v : polygons[p]) {
            box.minX = std::min(box.minX, v.x);
            box.minY = std::min(box.minY, v.y);
            box.maxX = std::max(box.maxX, v.x);
            box.maxY = std::max(box.maxY, v.y);
            box.minS = std::min(box.minS, v.s);
            box.minT = std::min(box.minT, v.t);
            box.maxS = std::max(box.maxS, v.s);
            box.maxT = std::max(box.maxT, v.t);
        }
    }
    return box;
}

GLuint makeTexture(int w, int h, unsigned rgba) {
    std::vector<unsigned char> texels(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = rgba >> 24;
        texels[i + 1] = (rgba >> 16) & 0xff;
        texels[i + 2] = (rgba >> 8) & 0xff;
        texels[i + 3] = rgba & 0xff;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Image and text uploads leave their row length in force.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return name;
}

} // namespace lk::test
