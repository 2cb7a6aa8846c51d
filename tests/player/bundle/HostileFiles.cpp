#include "tests/player/bundle/HostileFiles.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/TempDir.h"

namespace lk::test {

namespace {

void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

struct Stream {
    uint16_t method; // 0 stored, 8 deflated
    uint32_t crc;
    uint32_t compressed;
    uint32_t uncompressed;
};

std::string localHeader(const std::string& name, const Stream& s) {
    std::string out;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, s.method);
    put32(out, 0); // time and date
    put32(out, s.crc);
    put32(out, s.compressed);
    put32(out, s.uncompressed);
    put16(out, static_cast<uint32_t>(name.size()));
    put16(out, 0);
    return out + name;
}

std::string centralEntry(const std::string& name, const Stream& s, uint32_t localOffset) {
    std::string out;
    put32(out, 0x02014b50);
    put16(out, 20);
    put16(out, 20);
    put16(out, 0);
    put16(out, s.method);
    put32(out, 0);
    put32(out, s.crc);
    put32(out, s.compressed);
    put32(out, s.uncompressed);
    put16(out, static_cast<uint32_t>(name.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, localOffset);
    return out + name;
}

std::string endOfDirectory(size_t entries, size_t directorySize, size_t directoryOffset) {
    std::string out;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries));
    put16(out, static_cast<uint32_t>(entries));
    put32(out, static_cast<uint32_t>(directorySize));
    put32(out, static_cast<uint32_t>(directoryOffset));
    put16(out, 0);
    return out;
}

uint32_t crcOf(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string rawDeflate(const std::string& bytes) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

bool writeZip(const std::string& path, const std::vector<ZipMember>& members) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    bool ok = true;
    for (const ZipMember& member : members) {
        zip_fileinfo info{};
        bool raw = member.declaredSize > 0;
        ok = ok &&
             zipOpenNewFileInZip2_64(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     raw ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, raw ? 1 : 0, 1) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, member.contents.data(),
                                       static_cast<unsigned>(member.contents.size())) == ZIP_OK;
        ok = ok && (raw ? zipCloseFileInZipRaw64(zip, member.declaredSize, crcOf(member.contents))
                        : zipCloseFileInZip(zip)) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::string sharedHeaderZip(size_t count, size_t payloadBytes) {
    std::string payload(payloadBytes, '\0');
    std::string data = rawDeflate(payload);
    Stream stream{8, crcOf(payload), static_cast<uint32_t>(data.size()), static_cast<uint32_t>(payloadBytes)};
    auto nameOf = [](size_t i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Game/e%05zu", i);
        return std::string(name);
    };
    std::string zip = localHeader(nameOf(0), stream) + data;
    std::string directory;
    for (size_t i = 0; i < count; ++i) directory += centralEntry(nameOf(i), stream, 0);
    size_t directoryOffset = zip.size();
    return zip + directory + endOfDirectory(count, directory.size(), directoryOffset);
}

std::string overlappingZip() {
    std::string inner = "engine script bytes";
    Stream innerStream{0, crcOf(inner), static_cast<uint32_t>(inner.size()),
                       static_cast<uint32_t>(inner.size())};
    std::string outerData = localHeader("Game/b", innerStream) + inner;
    Stream outerStream{0, crcOf(outerData), static_cast<uint32_t>(outerData.size()),
                       static_cast<uint32_t>(outerData.size())};
    std::string zip = localHeader("Game/a", outerStream) + outerData;
    uint32_t innerOffset = static_cast<uint32_t>(30 + std::string("Game/a").size());
    std::string directory =
        centralEntry("Game/a", outerStream, 0) + centralEntry("Game/b", innerStream, innerOffset);
    size_t directoryOffset = zip.size();
    return zip + directory + endOfDirectory(2, directory.size(), directoryOffset);
}

std::string compiledChunk(const std::string& source) {
    TempDir dir;
    std::string chunk = dir.pathOf("engine64.luo");
    std::string command =
        std::string(LK_BIN_DIR) + "/luac -o " + chunk + " " + dir.write("engine.lua", source);
    return std::system(command.c_str()) == 0 ? readFile(chunk) : std::string();
}

std::string compiledEmptyChunk() { return compiledChunk("-- nothing to run\n"); }

std::string chunkDeclaring(uint32_t instructions, uint32_t constants, uint32_t functions) {
    const unsigned char header[] = {0x1b, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 4, 0};
    std::string out(reinterpret_cast<const char*>(header), sizeof(header));
    out += std::string(8, '\0');       // no source name
    put32(out, 0);                     // first line
    put32(out, 0);                     // last line
    out += std::string("\0\0\2\2", 4); // upvalues, parameters, vararg, stack size
    put32(out, instructions);
    if (instructions > 0) return out;
    put32(out, constants);
    if (constants > 0) return out;
    put32(out, functions);
    return out;
}

std::string nestedArrays(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "<array>";
    for (size_t i = 0; i < count; ++i) text += "</array>";
    return text;
}

std::string nestedXmlPlist(size_t count) {
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">" + nestedArrays(count) + "</plist>\n";
}

std::string nestedBinaryPlist(size_t count) {
    size_t refSize = count < 0x100 ? 1 : count < 0x10000 ? 2 : 4;
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < count; ++i) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        bool last = i + 1 == count;
        out += static_cast<char>(last ? 0xa0 : 0xa1);
        if (!last) {
            for (size_t k = refSize; k-- > 0;) out += static_cast<char>(((i + 1) >> (8 * k)) & 0xff);
        }
    }
    uint64_t table = out.size();
    for (uint32_t offset : offsets) {
        for (int k = 3; k >= 0; --k) out += static_cast<char>((offset >> (8 * k)) & 0xff);
    }
    std::string trailer(6, '\0');
    trailer += static_cast<char>(4);
    trailer += static_cast<char>(refSize);
    for (uint64_t value : {uint64_t{count}, uint64_t{0}, table}) {
        for (int k = 7; k >= 0; --k) trailer += static_cast<char>((value >> (8 * k)) & 0xff);
    }
    return out + trailer;
}

std::vector<ZipMember> playableGame(size_t extraFiles) {
    std::vector<ZipMember> members{{"Game/engine64.luo", compiledEmptyChunk()},
                                   {"Game/game.gameproj/notes.txt", "a game project"}};
    for (size_t i = 0; i < extraFiles; ++i) {
        std::string text;
        for (size_t k = 0; k < 4000; ++k) text += std::to_string(i * 7919 + k * 104729);
        members.push_back({"Game/data/file" + std::to_string(i) + ".txt", text});
    }
    return members;
}

} // namespace lk::test
