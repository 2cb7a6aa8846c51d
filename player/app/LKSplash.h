#pragma once
// The splash picture: Default.png turned by -90 degrees (clockwise), centred in
// the window and scaled down to fit when larger, drawn at an opacity that an
// animation takes from 1 to 0.
#include <chrono>
#include <functional>
#include <string>

class SGImage;

namespace lk {

class Splash {
public:
    // Loads the picture; a missing or unreadable one leaves the splash empty (black).
    explicit Splash(const std::string& picturePath);
    ~Splash();
    Splash(const Splash&) = delete;
    Splash& operator=(const Splash&) = delete;

    bool hasPicture() const { return image_ != nullptr; }
    // Clears to black and draws the picture into the current context of the given
    // pixel size, each picture pixel as pixelScale x pixelScale window pixels.
    void draw(int width, int height, int pixelScale = 1) const;

    // The fade: opacity from 1 to 0 over duration seconds, then onStop(finished).
    void startFade(double duration, std::function<void(bool finished)> onStop);
    bool isFading() const { return fading_; }
    // Advances the fade to now; calls onStop once it has run its course.
    void step();
    double opacity() const { return opacity_; }
    // Seconds until the fade has run its course.
    double remaining() const;

private:
    SGImage* image_ = nullptr;
    double opacity_ = 1.0;
    bool fading_ = false;
    double duration_ = 1.0;
    std::chrono::steady_clock::time_point start_;
    std::function<void(bool)> onStop_;
};

} // namespace lk
