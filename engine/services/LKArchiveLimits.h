#pragma once
// What an archive may ask of the disk before any of it is written: a bounded
// number of entries, a bounded sum of declared sizes, and no two entries
// reading the same compressed bytes (the way small zips declare gigabytes).
#include <minizip/unzip.h>

#include <cstdint>
#include <string>

constexpr uint64_t LKMaxArchiveEntries = 65535;
constexpr uint64_t LKMaxArchiveBytes = uint64_t{4} << 30;
// Left free on the file system an archive is unpacked to.
constexpr uint64_t LKArchiveFreeSpaceMargin = uint64_t{64} << 20;

// The most an archive may declare for destination: 4 GiB, or the free space of
// its file system less the margin when that is smaller. Destination need not
// exist yet; its nearest existing parent is asked.
uint64_t LKArchiveByteLimit(const std::string& destination);

// Empty when the archive stays within the limits; otherwise one line saying why
// not. Reads only the directory and each entry's local header. Leaves the
// archive's current entry undefined.
std::string LKArchiveLimitProblem(unzFile archive, uint64_t byteLimit);

// unzGoToNextFile from the entry at index (counted from 0), except that a
// directory counting exactly 65,535 entries ends after its last one: minizip
// takes that count for an overflowed one and reads on into the end record.
// A further entry is still found, so an archive with more is not cut short.
int LKGoToNextArchiveEntry(unzFile archive, uint64_t index);

// Whether copying one more chunk of read bytes keeps an entry within the size its
// directory declared; written counts what was copied so far.
inline bool LKWithinDeclaredSize(uint64_t& written, uint64_t read, uint64_t declared) {
    written += read;
    return written <= declared;
}
