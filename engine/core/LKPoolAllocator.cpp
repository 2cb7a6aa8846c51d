#include "engine/core/LKPoolAllocator.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const LKMemoryPoolSize LKMemoryPoolSizes[LKPoolClassCount] = {
    {8, 2500},  {16, 2000},  {20, 8000},  {32, 12000}, {40, 8000},  {64, 2000},
    {80, 3200}, {128, 1000}, {160, 3200}, {320, 2500}, {640, 1500},
};

namespace {

constexpr std::size_t lookupIndex(std::size_t n) { return (n >> 2) + ((n & 3) ? 1 : 0) - 1; }

// Entry i holds the class of requests whose size rounds up to 4 * (i + 1).
constexpr std::array<uint8_t, LKPoolLargestBlock / 4> classLookup = [] {
    constexpr uint64_t sizes[LKPoolClassCount] = {8, 16, 20, 32, 40, 64, 80, 128, 160, 320, 640};
    std::array<uint8_t, LKPoolLargestBlock / 4> table{};
    uint8_t cls = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::size_t bytes = 4 * (i + 1);
        while (sizes[cls] < bytes) ++cls;
        table[i] = cls;
    }
    return table;
}();
static_assert(sizeof(classLookup) == 160);

void pushChunk(LKMemoryPool* pool, char* chunk) {
    for (uint64_t j = 0; j < pool->blocksPerChunk; ++j) {
        pool->freeBlocks[j] = chunk + j * pool->blockSize;
    }
    pool->freeCount = pool->blocksPerChunk;
}

void* takeBlock(LKMemoryPool* pool) {
    if (pool->freeCount == 0) {
        if (pool->chunkCount < LKPoolMaxChunks) {
            auto* chunk = static_cast<char*>(std::malloc(pool->blockSize * pool->blocksPerChunk));
            pool->chunks[pool->chunkCount++] = chunk;
            pushChunk(pool, chunk);
        } else {
            std::printf("Ran out of chunks of size %lu\n", static_cast<unsigned long>(pool->blockSize));
            // Null makes Lua raise its memory error; the free stack is never overrun.
            return nullptr;
        }
    }
    return pool->freeBlocks[--pool->freeCount];
}

void giveBlock(LKMemoryPool* pool, void* block) { pool->freeBlocks[pool->freeCount++] = block; }

void* take(LKPoolAllocator* allocator, int cls, size_t size) {
    return cls < 0 ? std::malloc(size) : takeBlock(&allocator->pools[cls]);
}

void give(LKPoolAllocator* allocator, int cls, void* block) {
    if (cls < 0) {
        std::free(block);
    } else {
        giveBlock(&allocator->pools[cls], block);
    }
}

} // namespace

int LKPoolClassForSize(size_t size) {
    if (size == 0 || size > LKPoolLargestBlock) return -1;
    return classLookup[lookupIndex(size)];
}

LKPoolAllocator* LKPoolAllocatorNew() {
    auto* allocator = static_cast<LKPoolAllocator*>(std::calloc(1, sizeof(LKPoolAllocator)));
    for (int i = 0; i < LKPoolClassCount; ++i) {
        allocator->blockSizes[i] = LKMemoryPoolSizes[i].blockSize;
        LKMemoryPoolInit(&allocator->pools[i], LKMemoryPoolSizes[i].blockSize,
                         LKMemoryPoolSizes[i].blocksPerChunk);
    }
    return allocator;
}

void LKMemoryPoolInit(LKMemoryPool* pool, uint64_t blockSize, uint64_t blocksPerChunk) {
    pool->blockSize = blockSize;
    pool->blocksPerChunk = blocksPerChunk;
    pool->freeCount = 0;
    pool->freeBlocks = static_cast<void**>(std::malloc(sizeof(void*) * blocksPerChunk * LKPoolMaxChunks));
    pool->chunks = static_cast<void**>(std::calloc(LKPoolMaxChunks, sizeof(void*)));
    auto* chunk = static_cast<char*>(std::malloc(blockSize * blocksPerChunk));
    pool->chunks[0] = chunk;
    pool->chunkCount = 1;
    pushChunk(pool, chunk);
}

void* LK_PoolLuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* allocator = static_cast<LKPoolAllocator*>(ud);
    if (newSize == 0) {
        if (block != nullptr) give(allocator, LKPoolClassForSize(oldSize), block);
        return nullptr;
    }
    if (oldSize == 0 || block == nullptr) {
        return take(allocator, LKPoolClassForSize(newSize), newSize);
    }
    int from = LKPoolClassForSize(oldSize);
    int to = LKPoolClassForSize(newSize);
    if (from < 0 && to < 0) return std::realloc(block, newSize);
    if (from == to) return block;
    void* moved = take(allocator, to, newSize);
    if (moved == nullptr) return nullptr; // Lua keeps the old block on failure
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    give(allocator, from, block);
    return moved;
}

void LKPoolAllocatorGetSize(LKPoolAllocator* allocator, uint64_t* used, uint64_t* allocated,
                            uint64_t* capacity) {
    uint64_t u = 0, a = 0, c = 0;
    for (const LKMemoryPool& pool : allocator->pools) {
        uint64_t total = pool.blocksPerChunk * pool.chunkCount;
        u += (total - pool.freeCount) * pool.blockSize;
        a += total * pool.blockSize;
        c += pool.blockSize * pool.blocksPerChunk * LKPoolMaxChunks;
    }
    if (used) *used = u;
    if (allocated) *allocated = a;
    if (capacity) *capacity = c;
}

void LKPoolAllocatorPrintDescription(LKPoolAllocator* allocator) {
    for (const LKMemoryPool& pool : allocator->pools) {
        std::printf("\nBlock Size %lu:\n", static_cast<unsigned long>(pool.blockSize));
        std::printf("\tFree Blocks: %lu\n", static_cast<unsigned long>(pool.freeCount));
        std::printf("\tChunks allocated: %lu\n", static_cast<unsigned long>(pool.chunkCount));
    }
}

void LKMemoryPoolFreeUnusedChunks(LKMemoryPool*) {}

void LKMemoryPoolDestroy(LKMemoryPool* pool) {
    std::free(pool->freeBlocks);
    for (uint64_t i = 0; i < pool->chunkCount; ++i) std::free(pool->chunks[i]);
    std::free(pool->chunks);
}

void LKPoolAllocatorDestroy(LKPoolAllocator* allocator) {
    for (LKMemoryPool& pool : allocator->pools) LKMemoryPoolDestroy(&pool);
    std::free(allocator);
}
