#pragma once
// Immutable text held as UTF-8, and text with attributes.
#include <string>

#include "platform/runtime/Dictionary.h"
#include "platform/runtime/Object.h"

namespace lk {

class String : public Object {
public:
    String() = default;
    explicit String(std::string utf8) : text_(std::move(utf8)) {}

    static Ref<String> make(std::string utf8) { return lk::make<String>(std::move(utf8)); }
    // None when the bytes are not valid UTF-8.
    static Ref<String> withUTF8(const char* bytes, std::size_t length);
    static Ref<String> withUTF8(const char* bytes);

    const std::string& utf8() const { return text_; }
    // Length in UTF-16 code units, as the platform counts text.
    std::size_t length() const;
    bool isEqualToString(const String* other) const { return other && other->text_ == text_; }
    Ref<String> stringByAppendingString(const String* other) const;
    int intValue() const;
    float floatValue() const;
    double doubleValue() const;

    std::string description() const override { return text_; }
    bool isEqual(const Object* other) const override;
    std::size_t hash() const override;

private:
    std::string text_;
};

bool isValidUTF8(const char* bytes, std::size_t length);

// The text of a string object, or the description of any other object ("" for none).
std::string textOf(const Object* object);

class AttributedString : public Object {
public:
    AttributedString() : attributes_(lk::make<Dictionary>()) {}
    explicit AttributedString(std::string text, Ref<Dictionary> attributes = nullptr)
        : string_(String::make(std::move(text))),
          attributes_(attributes ? attributes : lk::make<Dictionary>()) {}

    // Sets the text of an instance made with alloc; returns it.
    AttributedString* initWithString(const String* text) {
        string_ = text ? String::make(text->utf8()) : String::make("");
        return this;
    }
    Ref<String> string() const { return string_ ? string_ : String::make(""); }
    std::size_t length() const { return string_ ? string_->length() : 0; }
    // The attributes apply to the whole text.
    Ref<Dictionary> attributes() const { return attributes_; }

    std::string description() const override;
    bool isEqual(const Object* other) const override;

private:
    Ref<String> string_;
    Ref<Dictionary> attributes_;
};

} // namespace lk
