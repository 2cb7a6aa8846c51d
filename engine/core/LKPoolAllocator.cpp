#include "engine/core/LKPoolAllocator.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

// Where a block lives and how many bytes it holds.
struct LKBlockHome {
    int cls; // -1 for the system allocator
    size_t room;
};

// Block address -> its home, for blocks not in the class of their size.
struct LKDisplacedBlocks {
    std::unordered_map<uintptr_t, LKBlockHome> homes;
};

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

// The stack has room for every block of every chunk; a block given twice must
// not write past it.
void giveBlock(LKMemoryPool* pool, void* block) {
    if (pool->freeCount < pool->blocksPerChunk * pool->chunkCount)
        pool->freeBlocks[pool->freeCount++] = block;
}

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

uintptr_t addressOf(const void* block) { return reinterpret_cast<uintptr_t>(block); }

// The home of a block of size bytes; the map is only consulted while some block
// is displaced, so the usual path stays a table lookup.
LKBlockHome homeOf(const LKPoolAllocator* allocator, void* block, size_t size) {
    const auto& displaced = allocator->displaced->homes;
    if (!displaced.empty()) {
        auto found = displaced.find(addressOf(block));
        if (found != displaced.end()) return found->second;
    }
    int cls = LKPoolClassForSize(size);
    return {cls, cls >= 0 ? allocator->pools[cls].blockSize : size};
}

// Takes the address, not the pointer: a block that realloc moved is forgotten after the call.
void forget(LKPoolAllocator* allocator, uintptr_t address) {
    auto& displaced = allocator->displaced->homes;
    if (!displaced.empty()) displaced.erase(address);
}

bool remember(LKPoolAllocator* allocator, void* block, LKBlockHome home) {
    try {
        allocator->displaced->homes[addressOf(block)] = home;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

int LKPoolClassForSize(size_t size) {
    if (size == 0 || size > LKPoolLargestBlock) return -1;
    return classLookup[lookupIndex(size)];
}

LKPoolAllocator* LKPoolAllocatorNew() {
    auto* allocator = static_cast<LKPoolAllocator*>(std::calloc(1, sizeof(LKPoolAllocator)));
    allocator->displaced = new LKDisplacedBlocks;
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
        if (block != nullptr) {
            give(allocator, homeOf(allocator, block, oldSize).cls, block);
            forget(allocator, addressOf(block));
        }
        return nullptr;
    }
    if (oldSize == 0 || block == nullptr) {
        return take(allocator, LKPoolClassForSize(newSize), newSize);
    }
    LKBlockHome from = homeOf(allocator, block, oldSize);
    int to = LKPoolClassForSize(newSize);
    if (from.cls < 0 && to < 0) {
        uintptr_t address = addressOf(block);
        void* resized = std::realloc(block, newSize);
        if (resized != nullptr) forget(allocator, address);
        return resized;
    }
    if (from.cls == to) {
        forget(allocator, addressOf(block));
        return block;
    }
    void* moved = take(allocator, to, newSize);
    if (moved == nullptr) {
        // Lua takes a failed shrink for a broken heap, so a block that already
        // holds the new size stays where it is.
        if (newSize <= from.room && remember(allocator, block, from)) return block;
        return nullptr; // Lua keeps the old block on failure
    }
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    give(allocator, from.cls, block);
    forget(allocator, addressOf(block));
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
    delete allocator->displaced;
    std::free(allocator);
}
