#pragma once
// A colour object: red, green, blue and alpha components from 0 to 1.
#include "platform/runtime/Object.h"

namespace lk {

class Color : public Object {
public:
    Color() = default;
    Color(double red, double green, double blue, double alpha)
        : red(red), green(green), blue(blue), alpha(alpha) {}

    static Ref<Color> withRGBA(double red, double green, double blue, double alpha) {
        return lk::make<Color>(red, green, blue, alpha);
    }

    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

} // namespace lk
