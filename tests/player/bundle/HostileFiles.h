#pragma once
// Game files built by the tests: zip archives (ordinary ones through minizip's
// writer, hostile shapes no zip tool makes byte by byte), property lists and
// engine scripts.
#include <cstdint>
#include <string>
#include <vector>

namespace lk::test {

struct ZipMember {
    std::string name;
    std::string contents;
    // When set, contents are stored as given while the directory declares this
    // many uncompressed bytes.
    uint64_t declaredSize = 0;
};

// Writes members deflated (or raw with a declared size); false on failure.
bool writeZip(const std::string& path, const std::vector<ZipMember>& members);

// count directory entries (names of one length) that all point at one local
// header whose deflated stream unpacks to payloadBytes zeros.
std::string sharedHeaderZip(size_t count, size_t payloadBytes);

// Two stored entries where the second's local header lies inside the first's data.
std::string overlappingZip();

// Our luac's output for an empty chunk.
std::string compiledEmptyChunk();

// A compiled chunk whose main function declares counts, with nothing after the
// last: instructions, then constants, then nested functions.
std::string chunkDeclaring(uint32_t instructions, uint32_t constants, uint32_t functions);
// Our luac's output for source.
std::string compiledChunk(const std::string& source);

// count XML arrays, each holding the next; and as a whole plist, XML or binary.
std::string nestedArrays(size_t count);
std::string nestedXmlPlist(size_t count);
std::string nestedBinaryPlist(size_t count);

// A resources folder game: engine64.luo compiled from empty source by the
// build's luac, plus a few more files so that extraction takes a moment.
std::vector<ZipMember> playableGame(size_t extraFiles);

} // namespace lk::test
