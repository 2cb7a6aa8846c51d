#pragma once
// Shared GL set-up for the scene graph tests: one hidden 480 x 320 window with
// the game view's state, a y-up pixel projection, and GL feedback capture of
// what a draw call emits.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <vector>

#include "platform/window/HiddenGLWindow.h"

namespace lk::test {

HiddenGLWindow& glWindow();
// Clears to black and sets the 480 x 320 y-up projection with an identity model-view.
void resetGL();

struct FeedbackVertex {
    float x, y;
    float color[4];
    float s, t;
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

// The polygons (window coordinates) that draw emits, without rasterising them.
std::vector<FeedbackPolygon> captureFeedback(const std::function<void()>& draw);

struct Box {
    float minX, minY, maxX, maxY;
    float minS, minT, maxS, maxT;
};
// Bounds of position and texel coordinates over polygons [first, last).
Box boundsOf(const std::vector<FeedbackPolygon>& polygons, std::size_t first, std::size_t last);

// Quads reach feedback as two triangles each: the bounds of quad k.
inline Box quadBounds(const std::vector<FeedbackPolygon>& polygons, std::size_t k) {
    return boundsOf(polygons, 2 * k, 2 * k + 2);
}

// A rectangle texture of w x h texels, every texel rgba, NEAREST sampling.
GLuint makeTexture(int w, int h, unsigned rgba);

} // namespace lk::test
