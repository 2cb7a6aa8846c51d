/*
 * Opens an off-screen window, checks the blend and texture state it starts with, then draws a red
 * quad on blue and reads it back. Single pixels are addressed from the bottom left, whereas the
 * full read-back starts with the top row.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/window/HiddenGLWindow.h"
#include "tests/support/TempDir.h"

namespace {

TEST(HiddenGLWindow, DrawsIntoAReadableBackBufferWithTheGameViewState) {
    lk::HiddenGLWindow window(40, 20);
    ASSERT_TRUE(window.ok()) << window.error();
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE_ARB));
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, so the quad covers x 0 to 10 and y 0 to 5.
    glOrtho(0, 40, 0, 20, -1, 1);
    // The window starts with rectangle texturing on, which would otherwise apply to the plain red
    // quad.
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(10, 0);
    glVertex2f(10, 5);
    glVertex2f(0, 5);
    glEnd();
    glFinish();

    EXPECT_EQ(window.pixelAt(2, 2), 0xff0000ffu) << "bottom-left quad";
    EXPECT_EQ(window.pixelAt(30, 15), 0x0000ffffu);
    std::vector<unsigned char> rows = window.readPixels();
    ASSERT_EQ(rows.size(), 40u * 20 * 4);
    // Row 19 is the last of 20, so pixel 1 of the bottom row starts at byte (19 * 40 + 1) * 4 =
    // 3044.
    const unsigned char* bottomLeft = &rows[(19 * 40 + 1) * 4];
    EXPECT_EQ(bottomLeft[0], 255) << "readPixels puts the top row first";
    EXPECT_EQ(rows[0], 0);

    lk::test::TempDir dir;
    EXPECT_TRUE(window.savePNG(dir.pathOf("shot.png")));
}

} // namespace
