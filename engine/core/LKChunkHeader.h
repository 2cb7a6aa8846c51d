#pragma once
// Checks a compiled Lua chunk's header against the one this player reads
// (Lua 5.1, little-endian, 4-byte int, 8-byte size_t, 4-byte instructions,
// 4-byte float numbers), so a game built for another number type or word size
// is refused with a message that says why instead of Lua's bare "bad header".
#include <cstddef>
#include <string>

// Empty when the bytes start a chunk this player reads, or are not a compiled
// chunk at all (source text is Lua's own business); otherwise what differs.
std::string LKChunkHeaderProblem(const unsigned char* bytes, size_t size);

// The same for the start of a file. A file that cannot be opened gives no problem
// here: the loader reports that in its own words.
std::string LKChunkFileProblem(const char* path);

// Whether Lua accepts the file as a chunk this player reads (source text or
// compiled): empty when it does, else the header's problem or Lua's message.
// Runs nothing; loads with the bounds of LKLoadChunkFile.
std::string LKChunkLoadProblem(const char* path);
