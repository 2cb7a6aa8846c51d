#pragma once
// Text drawn once into a picture (optional box and one-pixel border, margins
// around the text) and uploaded as a rectangle texture.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/media/Bitmap.h"
#include "platform/media/Color.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/String.h"

namespace lk {

struct LKSize {
    double width = 0;
    double height = 0;
    bool operator==(const LKSize&) const = default;
};

// The platform's paragraph alignments, as initWithString:font:size:alignment: takes them.
enum class LKParagraphAlignment : int32_t { left = 0, right = 1, centre = 2 };

class StringTexture : public Object {
public:
    StringTexture() = default;
    // White text, no box, no border, margins 4 x 2.
    StringTexture(std::string text, std::string fontName, float size, LKParagraphAlignment alignment);
    // Releasing a string texture leaves its texture alone: LKImageFromString hands it on.
    ~StringTexture() override = default;

    StringTexture* initWithString(std::string text, std::string fontName, float size, int32_t alignment);
    // The attributed string's text in the default font (12 point ArialMT, left aligned); its
    // attributes are not read. Null colours keep the defaults: white text, no box, no border.
    StringTexture* initWithAttributedString(const AttributedString* string, Ref<Color> text, Ref<Color> box,
                                            Ref<Color> border);
    void setColors(Ref<Color> text, Ref<Color> box, Ref<Color> border);

    void genTexture();
    void deleteTexture();
    void drawAtPoint(double x, double y);
    void drawWithBounds(double x, double y, double w, double h);

    void setMargins(LKSize margins);
    void useStaticFrame(LKSize size);
    void useDynamicFrame();
    LKSize frameSize();

    uint32_t texName() const { return texName_; }
    LKSize texSize() const { return texSize_; }
    float texWidth() const { return static_cast<float>(texSize_.width); }
    float texHeight() const { return static_cast<float>(texSize_.height); }
    LKSize marginSize() const { return marginSize_; }
    bool staticFrame() const { return staticFrame_; }
    Color* textColor() const { return textColor_.get(); }
    Color* boxColor() const { return boxColor_.get(); }
    Color* borderColor() const { return borderColor_.get(); }
    const std::string& text() const { return text_; }

    // The picture genTexture uploads, rows bottom first; nothing when the
    // frame is larger than a texture can be.
    std::optional<media::Bitmap> drawPicture();

private:
    void* context_ = nullptr; // the GL context current at genTexture
    uint32_t texName_ = 0;
    LKSize texSize_;
    std::string text_;
    std::string fontName_ = "ArialMT";
    float size_ = 12.0f;
    LKParagraphAlignment alignment_ = LKParagraphAlignment::left;
    Ref<Color> textColor_ = Color::withRGBA(1, 1, 1, 1);
    Ref<Color> boxColor_ = Color::withRGBA(1, 1, 1, 0);
    Ref<Color> borderColor_ = Color::withRGBA(1, 1, 1, 0);
    bool staticFrame_ = false;
    LKSize marginSize_{4.0, 2.0};
    LKSize frameSize_;
};

} // namespace lk
