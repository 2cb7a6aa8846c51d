/*
 * Checks and measures UTF-8 text, reads numbers from it and compares it byte by byte. The withUTF8
 * functions admit bytes only once isValidUTF8 accepts them, whereas make takes its text unchecked.
 * Counting in length looks at bit patterns alone, so its result is meaningful for valid text only.
 */
#include "platform/runtime/String.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace lk {

bool isValidUTF8(const char* bytes, std::size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < length) {
        unsigned char c = s[i];
        std::size_t extra;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The bytes left, lead included, must exceed extra: a three-byte lead with two bytes left
        // gives 2 <= 2 and is refused before the loop could read past the end.
        if (length - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values beyond Unicode's range: C0 80 decodes to
        // 0, below the 0x80 that a two-byte form must reach.
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

Ref<String> String::withUTF8(const char* bytes, std::size_t length) {
    // Zero bytes within length are valid and kept; the overload without a length stops at the
    // first one.
    if (!bytes || !isValidUTF8(bytes, length)) return nullptr;
    return make(std::string(bytes, length));
}

Ref<String> String::withUTF8(const char* bytes) {
    return bytes ? withUTF8(bytes, std::strlen(bytes)) : nullptr;
}

std::size_t String::length() const {
    std::size_t units = 0;
    for (unsigned char c : text_) {
        // Continuation bytes add nothing, so C3 A9 counts 1 and F0 9F 98 80 counts 2.
        if ((c & 0xC0) != 0x80) ++units;
        if ((c & 0xF8) == 0xF0) ++units; // outside the basic plane: a surrogate pair
    }
    return units;
}

Ref<String> String::stringByAppendingString(const String* other) const {
    return make(text_ + (other ? other->text_ : std::string()));
}

// Parsing stops at the first character that does not fit: "12px" gives 12 and "abc" gives 0.
int String::intValue() const { return std::atoi(text_.c_str()); }
float String::floatValue() const { return std::strtof(text_.c_str(), nullptr); }
double String::doubleValue() const { return std::strtod(text_.c_str(), nullptr); }

bool String::isEqual(const Object* other) const {
    auto* string = dynamic_cast<const String*>(other);
    return string && string->text_ == text_;
}

std::size_t String::hash() const { return std::hash<std::string>()(text_); }

std::string textOf(const Object* object) {
    if (!object) return "";
    if (auto* string = dynamic_cast<const String*>(object)) return string->utf8();
    return object->description();
}

std::string AttributedString::description() const { return string()->utf8(); }

bool AttributedString::isEqual(const Object* other) const {
    auto* text = dynamic_cast<const AttributedString*>(other);
    return text && text->string()->utf8() == string()->utf8();
}

} // namespace lk
