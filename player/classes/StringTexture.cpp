#include "player/classes/StringTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL_video.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/LKHostServices.h"
#include "engine/scenegraph/SGObject.h"
#include "platform/media/TextLayout.h"
#include "platform/threading/Log.h"
#include "player/classes/LKFonts.h"
#include "player/classes/LKLabelAtlas.h"
#include "player/classes/LKTexture.h"

namespace lk {

namespace {

media::TextAlign layoutAlign(LKParagraphAlignment alignment) {
    switch (alignment) {
    case LKParagraphAlignment::left:
        return media::TextAlign::left;
    case LKParagraphAlignment::right:
        return media::TextAlign::right;
    default:
        return media::TextAlign::centre;
    }
}

void colourOf(const Color* color, float out[4]) {
    out[0] = static_cast<float>(color->red);
    out[1] = static_cast<float>(color->green);
    out[2] = static_cast<float>(color->blue);
    out[3] = static_cast<float>(color->alpha);
}

uint8_t byteOf(float component) {
    return static_cast<uint8_t>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255));
}

// Premultiplied colour over the pixels of the rectangle [x0, x1) x [y0, y1).
void fill(media::Bitmap& bitmap, int x0, int y0, int x1, int y1, const float colour[4]) {
    float a = std::clamp(colour[3], 0.0f, 1.0f);
    uint8_t source[4] = {byteOf(colour[0] * a), byteOf(colour[1] * a), byteOf(colour[2] * a), byteOf(a)};
    unsigned keep = 255 - source[3];
    for (int y = std::max(y0, 0); y < std::min(y1, bitmap.height); ++y) {
        uint8_t* p = bitmap.row(y) + static_cast<std::size_t>(std::max(x0, 0)) * 4;
        for (int x = std::max(x0, 0); x < std::min(x1, bitmap.width); ++x, p += 4) {
            for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(source[c] + (p[c] * keep + 127) / 255);
        }
    }
}

// Sides of a picture in whole pixels; anything not a usable size is 0.
int pixels(double side) {
    return std::isfinite(side) && side > 0 ? static_cast<int>(std::min(side, 1e9)) : 0;
}

} // namespace

StringTexture::StringTexture(std::string text, std::string fontName, float size,
                             LKParagraphAlignment alignment)
    : text_(std::move(text)), fontName_(std::move(fontName)), size_(size), alignment_(alignment) {}

StringTexture* StringTexture::initWithString(std::string text, std::string fontName, float size,
                                             int32_t alignment) {
    deleteTexture();
    text_ = std::move(text);
    fontName_ = std::move(fontName);
    size_ = size;
    alignment_ = alignment == 0   ? LKParagraphAlignment::left
                 : alignment == 1 ? LKParagraphAlignment::right
                                  : LKParagraphAlignment::centre;
    textColor_ = Color::withRGBA(1, 1, 1, 1);
    boxColor_ = Color::withRGBA(0, 0, 0, 0);
    borderColor_ = Color::withRGBA(0, 0, 0, 0);
    if (!staticFrame_) frameSize_ = {};
    return this;
}

StringTexture* StringTexture::initWithAttributedString(const AttributedString* string, Ref<Color> text,
                                                       Ref<Color> box, Ref<Color> border) {
    deleteTexture();
    text_ = string ? string->string()->utf8() : std::string();
    fontName_ = LKDefaultFontName;
    size_ = 12.0f;
    alignment_ = LKParagraphAlignment::left;
    textColor_ = Color::withRGBA(1, 1, 1, 1);
    boxColor_ = Color::withRGBA(1, 1, 1, 0);
    borderColor_ = Color::withRGBA(1, 1, 1, 0);
    setColors(std::move(text), std::move(box), std::move(border));
    if (!staticFrame_) frameSize_ = {};
    return this;
}

void StringTexture::setColors(Ref<Color> text, Ref<Color> box, Ref<Color> border) {
    if (text) textColor_ = std::move(text);
    if (box) boxColor_ = std::move(box);
    if (border) borderColor_ = std::move(border);
}

LKSize StringTexture::frameSize() {
    if (!staticFrame_ && frameSize_ == LKSize{}) {
        media::TextLayout layout(text_, fontName_, size_, layoutAlign(alignment_));
        frameSize_ = {layout.width() + 2 * marginSize_.width, layout.height() + 2 * marginSize_.height};
    }
    return frameSize_;
}

std::optional<media::Bitmap> StringTexture::drawPicture() {
    media::TextLayout layout(text_, fontName_, size_, layoutAlign(alignment_));
    if (!staticFrame_ && frameSize_ == LKSize{}) {
        frameSize_ = {layout.width() + 2 * marginSize_.width, layout.height() + 2 * marginSize_.height};
    }
    int width = pixels(frameSize_.width), height = pixels(frameSize_.height);
    int largest = LKMaxRectangleTextureSize();
    if (width > largest || height > largest) {
        logFormat("StringTexture -genTexture: a frame of %d x %d exceeds the largest texture (%d)", width,
                  height, largest);
        return std::nullopt;
    }
    std::optional<media::Bitmap> canvas;
    try {
        canvas.emplace(width, height, 4);
    } catch (const std::bad_alloc&) {
        logFormat("StringTexture -genTexture: no memory for a frame of %d x %d", width, height);
        return std::nullopt;
    }
    media::Bitmap& picture = *canvas;
    float colour[4];
    colourOf(boxColor_.get(), colour);
    if (colour[3] != 0) fill(picture, 0, 0, width, height, colour);
    colourOf(borderColor_.get(), colour);
    if (colour[3] != 0) {
        fill(picture, 0, 0, width, 1, colour);
        fill(picture, 0, height - 1, width, height, colour);
        fill(picture, 0, 1, 1, height - 1, colour);
        fill(picture, width - 1, 1, width, height - 1, colour);
    }
    // The margins are measured from the picture's lower-left corner; rows here run top first.
    colourOf(textColor_.get(), colour);
    int left = static_cast<int>(marginSize_.width);
    int top = height - static_cast<int>(marginSize_.height) - layout.height();
    // Box and border read the same either way up; the text is drawn straight into the flipped rows.
    layout.draw(picture, left, top, colour, true);
    return canvas;
}

void StringTexture::genTexture() {
    deleteTexture();
    std::optional<media::Bitmap> picture = drawPicture();
    if (!picture) return;
    texSize_ = {static_cast<double>(picture->width), static_cast<double>(picture->height)};
    context_ = SDL_GL_GetCurrentContext();
    if (!context_) {
        logLine("StringTexture -genTexture: Failure to get current OpenGL context");
        return;
    }
    texName_ = LKUploadRectangleTexture(*picture);
}

void StringTexture::deleteTexture() {
    if (texName_ == 0 || !context_) return;
    // Contexts share textures, so the one current here deletes it; one held by
    // another thread is never made current.
    if (SDL_GL_GetCurrentContext()) {
        LKGLOutsideDrawing outside;
        GLuint name = texName_;
        glDeleteTextures(1, &name);
    }
    texName_ = 0;
    context_ = nullptr;
}

void StringTexture::drawAtPoint(double x, double y) {
    if (texName_ == 0) genTexture();
    if (texName_ == 0) return;
    drawWithBounds(x, y, texSize_.width, texSize_.height);
}

void StringTexture::drawWithBounds(double x, double y, double w, double h) {
    if (texName_ == 0) genTexture();
    if (texName_ == 0) return;
    auto f = [](double v) { return static_cast<float>(v); };
    LKGLOutsideDrawing outside;
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texName_);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(f(x), f(y));
    glTexCoord2f(0, f(texSize_.height));
    glVertex2f(f(x), f(y + h));
    glTexCoord2f(f(texSize_.width), f(texSize_.height));
    glVertex2f(f(x + w), f(y + h));
    glTexCoord2f(f(texSize_.width), 0);
    glVertex2f(f(x + w), f(y));
    glEnd();
}

void StringTexture::setMargins(LKSize margins) {
    deleteTexture();
    marginSize_ = margins;
    if (!staticFrame_) frameSize_ = {};
}

void StringTexture::useStaticFrame(LKSize size) {
    deleteTexture();
    frameSize_ = size;
    staticFrame_ = true;
}

void StringTexture::useDynamicFrame() {
    if (!staticFrame_) return;
    deleteTexture();
    staticFrame_ = false;
    frameSize_ = {};
}

} // namespace lk

namespace {

lk::StringTexture labelTexture(const char* text, const char* fontDisplayName, float size, int32_t alignment) {
    const char* fontName = fontDisplayName ? lk::LKFontNameForDisplayName(fontDisplayName) : nullptr;
    auto paragraph = alignment == 0   ? lk::LKParagraphAlignment::left
                     : alignment == 2 ? lk::LKParagraphAlignment::right
                                      : lk::LKParagraphAlignment::centre;
    return lk::StringTexture(text ? text : "", fontName ? fontName : lk::LKDefaultFontName, size, paragraph);
}

// A label's picture in a place of an atlas page, which it gives back when it
// goes; it keeps the picture for a texture of its own, made when first drawn
// other than texel for texel.
class LKAtlasImage : public SGImage {
public:
    LKAtlasImage(const lk::LKAtlasPlace& place, lk::media::Bitmap picture)
        : SGImage(place.texture, picture.width, picture.height, 1.0f, 1.0f, 0), place(place),
          picture_(std::move(picture)) {
        originX = place.originX();
        originY = place.originY();
        lk::LKLabelAtlas::write(place, picture_);
    }
    ~LKAtlasImage() override {
        lk::LKLabelAtlas::give(place);
        textureName = 0;
        dropOwnTexture();
    }

    // Writes picture in the place, which holds it.
    void redraw(lk::media::Bitmap picture) {
        dropOwnTexture();
        picture_ = std::move(picture);
        width = picture_.width;
        height = picture_.height;
        lk::LKLabelAtlas::write(place, picture_);
    }

    uint32_t ownTexture() const override {
        if (ownTexture_ == 0) ownTexture_ = lk::LKUploadRectangleTexture(picture_);
        return ownTexture_;
    }

    const lk::LKAtlasPlace place;

private:
    void dropOwnTexture() {
        if (ownTexture_ == 0) return;
        if (SDL_GL_GetCurrentContext()) {
            lk::LKGLOutsideDrawing outside;
            GLuint name = ownTexture_;
            glDeleteTextures(1, &name);
        }
        ownTexture_ = 0;
    }

    lk::media::Bitmap picture_;
    mutable uint32_t ownTexture_ = 0;
};

} // namespace

SGImage* LKLabelImageFromString(SGImage* previous, const char* text, const char* fontDisplayName, float size,
                                int32_t alignment) {
    lk::StringTexture texture = labelTexture(text, fontDisplayName, size, alignment);
    // Without a context the label takes the way of any text texture, which logs why it has none.
    if (!lk::LKLabelAtlasEnabled() || !SDL_GL_GetCurrentContext()) {
        return LKImageFromString(text, fontDisplayName, size, alignment);
    }
    std::optional<lk::media::Bitmap> picture = texture.drawPicture();
    // Too large a frame has been logged and gives no texture, as for any text texture.
    if (!picture) return new SGImage(0, 0, 0, 1.0f, 1.0f, 0);
    if (picture->width <= 0 || picture->height <= 0)
        return LKImageFromString(text, fontDisplayName, size, alignment);
    auto* reused = dynamic_cast<LKAtlasImage*>(previous);
    if (reused && !reused->seenByScript && reused->place.holds(picture->width, picture->height) &&
        lk::LKLabelAtlas::inCurrentContext(reused->place)) {
        reused->redraw(std::move(*picture));
        reused->retain();
        return reused;
    }
    std::optional<lk::LKAtlasPlace> place = lk::LKLabelAtlas::current().take(picture->width, picture->height);
    if (!place) return LKImageFromString(text, fontDisplayName, size, alignment);
    return new LKAtlasImage(*place, std::move(*picture));
}

SGImage* LKImageFromString(const char* text, const char* fontDisplayName, float size, int32_t alignment) {
    lk::StringTexture texture = labelTexture(text, fontDisplayName, size, alignment);
    texture.genTexture();
    // The texture now belongs to the image.
    return new SGImage(texture.texName(), static_cast<int32_t>(texture.texWidth()),
                       static_cast<int32_t>(texture.texHeight()), 1.0f, 1.0f, 0);
}
