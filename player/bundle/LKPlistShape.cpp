#include "player/bundle/LKPlistShape.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace lk {

namespace {

const std::string tooDeep = "nested deeper than " + std::to_string(maxPlistDepth) + " levels";

// Opening and closing tags counted; comments, CDATA, declarations and empty
// elements leave the depth as it is.
bool xmlWithinDepth(std::string_view text) {
    int depth = 0;
    size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        size_t found = text.find(end, i);
        i = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::string_view rest = text.substr(i);
        if (rest.substr(0, 4) == "<!--") {
            skipPast("-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            skipPast("]]>");
        } else if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
            skipPast(">");
        } else if (rest.substr(0, 2) == "</") {
            --depth;
            skipPast(">");
        } else {
            size_t close = text.find('>', i);
            if (close == std::string_view::npos) return true;
            if (text[close - 1] != '/' && ++depth > maxPlistDepth) return false;
            i = close + 1;
        }
    }
    return true;
}

uint64_t bigEndian(std::string_view bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// Binary plists reference objects by index, so nesting (and a cycle, which
// nests for ever) is followed through the offset table without recursion.
// Malformed tables are left to libplist, which checks them itself.
bool binaryWithinDepth(std::string_view b) {
    constexpr size_t trailerSize = 32;
    constexpr size_t headerSize = 8;
    if (b.size() < headerSize + trailerSize) return true;
    size_t trailer = b.size() - trailerSize;
    size_t offsetSize = static_cast<unsigned char>(b[trailer + 6]);
    size_t refSize = static_cast<unsigned char>(b[trailer + 7]);
    uint64_t objects = bigEndian(b, trailer + 8, 8);
    uint64_t top = bigEndian(b, trailer + 16, 8);
    uint64_t table = bigEndian(b, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || top >= objects || table > trailer ||
        objects > (trailer - table) / offsetSize)
        return true;

    // References followed are bounded too: shared objects could otherwise be
    // walked exponentially often.
    constexpr uint64_t maxFollowed = uint64_t{1} << 20;
    uint64_t followed = 1;
    std::vector<std::pair<uint64_t, int>> pending{{top, 1}};
    while (!pending.empty()) {
        auto [object, depth] = pending.back();
        pending.pop_back();
        if (depth > maxPlistDepth) return false;
        if (object >= objects) continue;
        uint64_t at = bigEndian(b, table + object * offsetSize, offsetSize);
        if (at >= table) continue;
        unsigned marker = static_cast<unsigned char>(b[at]);
        unsigned type = marker >> 4;
        if (type != 0xa && type != 0xb && type != 0xc && type != 0xd) continue;
        uint64_t count = marker & 0xf;
        size_t refs = at + 1;
        if (count == 0xf) {
            if (refs >= table) continue;
            unsigned sizeMarker = static_cast<unsigned char>(b[refs]);
            size_t width = size_t{1} << (sizeMarker & 0xf);
            if ((sizeMarker >> 4) != 1 || width > 8 || refs + 1 + width > table) continue;
            count = bigEndian(b, refs + 1, width);
            refs += 1 + width;
        }
        if (count > (table - refs) / refSize / (type == 0xd ? 2 : 1)) continue;
        if (type == 0xd) count *= 2;
        if ((followed += count) > maxFollowed) return false;
        for (uint64_t k = 0; k < count; ++k)
            pending.emplace_back(bigEndian(b, refs + k * refSize, refSize), depth + 1);
    }
    return true;
}

} // namespace

std::string plistSizeProblem(std::uintmax_t size) {
    return size > maxPlistBytes ? "over " + std::to_string(maxPlistBytes >> 10) + " KiB" : std::string();
}

std::string plistShapeProblem(std::string_view bytes) {
    std::string tooLarge = plistSizeProblem(bytes.size());
    if (!tooLarge.empty()) return tooLarge;
    bool binary = bytes.substr(0, 6) == "bplist";
    bool shallow = binary ? binaryWithinDepth(bytes) : xmlWithinDepth(bytes);
    return shallow ? std::string() : tooDeep;
}

} // namespace lk
