#include "player/app/LKSplash.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"

namespace lk {

Splash::Splash(const std::string& picturePath) {
    if (!picturePath.empty()) image_ = LKLoadImageFromFile(picturePath.c_str());
}

Splash::~Splash() {
    if (image_) image_->release();
}

void Splash::draw(int pixelWidth, int pixelHeight, int pixelScale) const {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const int width = pixelWidth / std::max(pixelScale, 1), height = pixelHeight / std::max(pixelScale, 1);
    if (!image_ || image_->width <= 0 || image_->height <= 0 || width <= 0 || height <= 0) return;

    // Turned clockwise, the picture is as wide as it was high.
    const double turnedWidth = image_->height, turnedHeight = image_->width;
    const double scale = std::min({1.0, width / turnedWidth, height / turnedHeight});
    const double w = turnedWidth * scale, h = turnedHeight * scale;
    const double left = (width - w) / 2, bottom = (height - h) / 2;
    const float tw = static_cast<float>(image_->width), th = static_cast<float>(image_->height);
    const float alpha = static_cast<float>(opacity_);

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT);
    glViewport(0, 0, pixelWidth, pixelHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, image_->textureName);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (image_->premultiplied) {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(alpha, alpha, alpha, alpha);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, alpha);
    }
    // Texel row 0 is the picture's bottom row. Clockwise, the picture's bottom-left
    // corner goes to the top-left and its bottom-right corner to the bottom-left.
    glBegin(GL_QUADS);
    glTexCoord2f(tw, 0);
    glVertex2d(left, bottom);
    glTexCoord2f(tw, th);
    glVertex2d(left + w, bottom);
    glTexCoord2f(0, th);
    glVertex2d(left + w, bottom + h);
    glTexCoord2f(0, 0);
    glVertex2d(left, bottom + h);
    glEnd();
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void Splash::startFade(double duration, std::function<void(bool)> onStop) {
    duration_ = duration;
    onStop_ = std::move(onStop);
    opacity_ = 1.0;
    start_ = std::chrono::steady_clock::now();
    fading_ = true;
}

double Splash::remaining() const {
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return fading_ ? std::max(0.0, duration_ - elapsed) : 0.0;
}

void Splash::step() {
    if (!fading_) return;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The final value stays applied once the fade is over.
    opacity_ = std::clamp(1.0 - elapsed / duration_, 0.0, 1.0);
    if (elapsed < duration_) return;
    fading_ = false;
    auto onStop = std::move(onStop_);
    if (onStop) onStop(true);
}

} // namespace lk
