#include "player/bundle/LKLocalizedStrings.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/threading/Log.h"

namespace fs = std::filesystem;

namespace lk {

namespace {

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

constexpr uint32_t replacementCharacter = 0xFFFD;

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends UTF-16 units as UTF-8, pairing surrogates; a lone surrogate becomes U+FFFD.
class Utf16Decoder {
public:
    explicit Utf16Decoder(std::string& out) : out_(out) {}
    ~Utf16Decoder() { flush(); }
    Utf16Decoder(const Utf16Decoder&) = delete;
    Utf16Decoder& operator=(const Utf16Decoder&) = delete;

    void add(uint32_t unit) {
        if (pendingHigh_) {
            uint32_t high = *pendingHigh_;
            pendingHigh_.reset();
            if (isLowSurrogate(unit)) {
                appendUtf8(out_, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                return;
            }
            appendUtf8(out_, replacementCharacter);
        }
        if (isHighSurrogate(unit)) {
            pendingHigh_ = unit;
        } else {
            appendUtf8(out_, isLowSurrogate(unit) ? replacementCharacter : unit);
        }
    }
    void flush() {
        if (pendingHigh_) appendUtf8(out_, replacementCharacter);
        pendingHigh_.reset();
    }

private:
    std::string& out_;
    std::optional<uint32_t> pendingHigh_;
};

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    Utf16Decoder decoder(out);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<uint8_t>(bytes[i]);
        auto second = static_cast<uint8_t>(bytes[i + 1]);
        decoder.add(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    decoder.flush();
    return out;
}

// Strings files are saved as UTF-16 by many tools, often without a byte-order mark;
// ASCII text in UTF-16 has a zero byte in every other position.
std::string decodeText(std::string_view bytes) {
    auto byteAt = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        return std::string(bytes.substr(3));
    }
    if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE)
        return utf16ToUtf8(bytes.substr(2), false);
    if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF)
        return utf16ToUtf8(bytes.substr(2), true);
    if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
        if (byteAt(0) != 0 && byteAt(1) == 0) return utf16ToUtf8(bytes, false);
        if (byteAt(0) == 0 && byteAt(1) != 0) return utf16ToUtf8(bytes, true);
    }
    return std::string(bytes);
}

bool isBareCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class StringsParser {
public:
    explicit StringsParser(std::string_view text) : text_(text) {}

    StringsTable parse() {
        StringsTable table;
        for (skipSpaceAndComments(); !atEnd(); skipSpaceAndComments()) {
            if (!parseEntry(table)) skipPastSemicolon();
        }
        return table;
    }

private:
    std::string_view text_;
    size_t at_ = 0;

    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return text_[at_]; }

    void skipSpaceAndComments() {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(at_, 2) == "/*") {
                size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    void skipPastSemicolon() {
        size_t end = text_.find(';', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
    }

    bool expect(char c) {
        skipSpaceAndComments();
        if (atEnd() || peek() != c) return false;
        ++at_;
        return true;
    }

    bool parseEntry(StringsTable& table) {
        std::optional<std::string> key = parseString();
        if (!key) return false;
        skipSpaceAndComments();
        if (!atEnd() && peek() == ';') {
            ++at_;
            table[*key] = *key;
            return true;
        }
        if (!expect('=')) return false;
        skipSpaceAndComments();
        std::optional<std::string> value = parseString();
        if (!value || !expect(';')) return false;
        table[*key] = std::move(*value);
        return true;
    }

    std::optional<std::string> parseString() {
        if (atEnd()) return std::nullopt;
        if (peek() == '"') return parseQuoted();
        size_t start = at_;
        while (!atEnd() && isBareCharacter(peek())) ++at_;
        if (at_ == start) return std::nullopt;
        return std::string(text_.substr(start, at_ - start));
    }

    std::optional<std::string> parseQuoted() {
        ++at_;
        std::string out;
        Utf16Decoder units(out);
        while (!atEnd()) {
            char c = text_[at_++];
            if (c == '"') {
                units.flush();
                return out;
            }
            if (c != '\\') {
                units.flush();
                out += c;
                continue;
            }
            if (atEnd()) break;
            char escape = text_[at_++];
            if (escape == 'U' || escape == 'u') {
                uint32_t unit = 0;
                int digits = 0;
                for (; digits < 4 && !atEnd() && hexValue(peek()) >= 0; ++digits)
                    unit = unit << 4 | hexValue(text_[at_++]);
                if (digits == 0) return std::nullopt;
                units.add(unit);
                continue;
            }
            units.flush();
            if (escape >= '0' && escape <= '7') {
                uint32_t value = escape - '0';
                for (int digits = 1; digits < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++digits) {
                    value = value << 3 | (text_[at_++] - '0');
                }
                appendUtf8(out, value);
                continue;
            }
            switch (escape) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            default:
                out += escape;
                break;
            }
        }
        return std::nullopt;
    }
};

struct LocalizationTable {
    std::mutex lock;
    StringsTable table;
};

LocalizationTable& localizationTable() {
    static LocalizationTable shared;
    return shared;
}

// Length of a conversion starting at format[at] (a "%"), for the given type letters,
// or 0 when it is not one of them. Accepts a "1$" position and an "l" length.
size_t conversionLength(std::string_view format, size_t at, std::string_view types) {
    size_t i = at + 1;
    if (format.substr(i, 2) == "1$") i += 2;
    if (i < format.size() && format[i] == 'l') ++i;
    if (i < format.size() && types.find(format[i]) != std::string_view::npos) return i + 1 - at;
    return 0;
}

std::string substitute(std::string_view format, std::string_view types, std::string_view replacement) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (format.substr(i, 2) == "%%") {
            out += '%';
            ++i;
            continue;
        }
        size_t length = used ? 0 : conversionLength(format, i, types);
        if (length == 0) {
            out += '%';
            continue;
        }
        out += replacement;
        used = true;
        i += length - 1;
    }
    return out;
}

} // namespace

StringsTable parseStringsFile(std::string_view bytes) {
    std::string text = decodeText(bytes);
    return StringsParser(text).parse();
}

void setLocalizationTablePath(const std::string& path) {
    StringsTable table;
    std::error_code error;
    // A FIFO or folder is never opened; a file far larger than any translation
    // table would cost several times its size to parse.
    bool readable = !path.empty() && fs::is_regular_file(path, error);
    if (readable && fs::file_size(path, error) > maxStringsFileBytes) {
        logFormat("%s is over %ju MiB; the game's texts stay untranslated", path.c_str(),
                  static_cast<uintmax_t>(maxStringsFileBytes >> 20));
        readable = false;
    }
    if (readable) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            table = parseStringsFile(bytes.str());
        }
    }
    LocalizationTable& shared = localizationTable();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.table = std::move(table);
}

std::string localizedString(const std::string& key) {
    LocalizationTable& shared = localizationTable();
    std::lock_guard<std::mutex> guard(shared.lock);
    auto found = shared.table.find(key);
    return found != shared.table.end() ? found->second : key;
}

std::string formatWording(std::string_view format, long number) {
    return substitute(format, "diu", std::to_string(number));
}

std::string formatWording(std::string_view format, std::string_view text) {
    return substitute(format, "@", text);
}

} // namespace lk
