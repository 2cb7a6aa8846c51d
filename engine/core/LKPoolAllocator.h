#pragma once
// Size-class allocator that can hold a Lua state's whole heap. Blocks carry no
// header: callers pass the exact old size of every block they free or resize.
#include <cstddef>
#include <cstdint>

inline constexpr int LKPoolClassCount = 11;
inline constexpr int LKPoolMaxChunks = 64;
inline constexpr std::size_t LKPoolLargestBlock = 640;

struct LKMemoryPool {
    uint64_t blockSize;
    uint64_t blocksPerChunk;
    uint64_t freeCount;
    void** freeBlocks;
    uint64_t chunkCount;
    void** chunks;
};

// Blocks that live somewhere other than the class of their size: a shrink that
// could not move keeps its block, so its later free must find the way home.
struct LKDisplacedBlocks;

struct LKPoolAllocator {
    uint64_t blockSizes[LKPoolClassCount];
    LKMemoryPool pools[LKPoolClassCount];
    LKDisplacedBlocks* displaced;
};

struct LKMemoryPoolSize {
    uint64_t blockSize;
    uint64_t blocksPerChunk;
};
extern const LKMemoryPoolSize LKMemoryPoolSizes[LKPoolClassCount];

LKPoolAllocator* LKPoolAllocatorNew();
void LKMemoryPoolInit(LKMemoryPool* pool, uint64_t blockSize, uint64_t blocksPerChunk);
// A lua_Alloc whose user data is the allocator.
void* LK_PoolLuaAlloc(void* allocator, void* block, size_t oldSize, size_t newSize);
void LKPoolAllocatorGetSize(LKPoolAllocator* allocator, uint64_t* used, uint64_t* allocated,
                            uint64_t* capacity);
void LKPoolAllocatorPrintDescription(LKPoolAllocator* allocator);
void LKMemoryPoolFreeUnusedChunks(LKMemoryPool* pool);
void LKMemoryPoolDestroy(LKMemoryPool* pool);
void LKPoolAllocatorDestroy(LKPoolAllocator* allocator);

// Class serving a request of 1 to 640 bytes; -1 for larger requests.
int LKPoolClassForSize(size_t size);
