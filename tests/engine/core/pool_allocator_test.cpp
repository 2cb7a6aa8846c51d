#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/LKPoolAllocator.h"
#include "tests/support/Capture.h"

namespace {

class PoolAllocator : public ::testing::Test {
protected:
    void TearDown() override { LKPoolAllocatorDestroy(pool); }
    void* alloc(size_t n) { return LK_PoolLuaAlloc(pool, nullptr, 0, n); }
    void* resize(void* block, size_t from, size_t to) { return LK_PoolLuaAlloc(pool, block, from, to); }
    void free(void* block, size_t n) { LK_PoolLuaAlloc(pool, block, n, 0); }
    bool inClass(void* block, int cls) const {
        const LKMemoryPool& p = pool->pools[cls];
        auto* address = static_cast<char*>(block);
        for (uint64_t i = 0; i < p.chunkCount; ++i) {
            auto* chunk = static_cast<char*>(p.chunks[i]);
            if (address >= chunk && address < chunk + p.blockSize * p.blocksPerChunk) return true;
        }
        return false;
    }
    int classOf(void* block) const {
        for (int cls = 0; cls < LKPoolClassCount; ++cls) {
            if (inClass(block, cls)) return cls;
        }
        return -1;
    }

    LKPoolAllocator* pool = LKPoolAllocatorNew();
};

TEST_F(PoolAllocator, RequestsGoToTheSmallestFittingClass) {
    struct Case {
        size_t bytes;
        int cls;
    };
    const Case cases[] = {{1, 0},   {8, 0},   {9, 1},    {16, 1},   {17, 2},   {20, 2},   {21, 3},
                          {33, 4},  {40, 4},  {41, 5},   {65, 6},   {81, 7},   {129, 8},  {160, 8},
                          {161, 9}, {320, 9}, {321, 10}, {640, 10}, {641, -1}, {4096, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(LKPoolClassForSize(c.bytes), c.cls) << c.bytes << " bytes";
        void* block = alloc(c.bytes);
        EXPECT_EQ(classOf(block), c.cls) << c.bytes << " bytes";
        free(block, c.bytes);
    }
}

TEST_F(PoolAllocator, FreshClassHandsOutItsLastBlockFirstAndIsLastInFirstOut) {
    const LKMemoryPool& p = pool->pools[3];
    auto* chunk = static_cast<char*>(p.chunks[0]);
    void* first = alloc(24);
    EXPECT_EQ(first, chunk + (p.blocksPerChunk - 1) * p.blockSize);
    void* second = alloc(32);
    EXPECT_EQ(second, chunk + (p.blocksPerChunk - 2) * p.blockSize);
    free(first, 24);
    EXPECT_EQ(alloc(30), first);
}

TEST_F(PoolAllocator, ResizeKeepsOrMovesBlocksByClass) {
    auto fill = [](void* block, size_t n) {
        for (size_t i = 0; i < n; ++i)
            static_cast<unsigned char*>(block)[i] = static_cast<unsigned char>(i * 7);
    };
    auto same = [](void* block, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<unsigned char*>(block)[i] != static_cast<unsigned char>(i * 7)) return false;
        }
        return true;
    };

    void* small = alloc(10);
    EXPECT_EQ(resize(small, 10, 16), small);

    fill(small, 16);
    void* moved = resize(small, 16, 17);
    EXPECT_EQ(classOf(moved), 2);
    EXPECT_TRUE(same(moved, 16));
    EXPECT_EQ(alloc(16), small) << "the old block went back to its class";

    void* large = alloc(700);
    fill(large, 700);
    void* stillLarge = resize(large, 700, 650);
    EXPECT_EQ(classOf(stillLarge), -1);
    EXPECT_TRUE(same(stillLarge, 650));

    void* intoPool = resize(stillLarge, 650, 600);
    EXPECT_EQ(classOf(intoPool), 10);
    EXPECT_TRUE(same(intoPool, 600));

    void* outOfPool = resize(intoPool, 600, 700);
    EXPECT_EQ(classOf(outOfPool), -1);
    EXPECT_TRUE(same(outOfPool, 600));
    free(outOfPool, 700);
}

TEST_F(PoolAllocator, SizesAfterCreationAndGrowth) {
    uint64_t used = 1, allocated = 0, capacity = 0;
    LKPoolAllocatorGetSize(pool, &used, &allocated, &capacity);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(allocated, 3700000u);
    EXPECT_EQ(capacity, 236800000u);

    std::vector<void*> blocks;
    for (int i = 0; i < 1001; ++i) blocks.push_back(alloc(100)); // class 7: 1000 blocks a chunk
    LKPoolAllocatorGetSize(pool, &used, nullptr, nullptr);
    EXPECT_EQ(used, 1001u * 128);
    LKPoolAllocatorGetSize(pool, nullptr, &allocated, nullptr);
    EXPECT_EQ(allocated, 3700000u + 128000u);
    EXPECT_EQ(pool->pools[7].chunkCount, 2u);
    for (void* block : blocks) free(block, 100);
    LKPoolAllocatorGetSize(pool, &used, &allocated, nullptr);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(allocated, 3700000u + 128000u) << "chunks are never given back";
}

TEST_F(PoolAllocator, ExhaustedClassReportsAndReturnsNull) {
    const LKMemoryPool& p = pool->pools[7];
    std::vector<void*> blocks;
    for (uint64_t i = 0; i < p.blocksPerChunk * LKPoolMaxChunks; ++i) blocks.push_back(alloc(128));
    EXPECT_EQ(p.chunkCount, 64u);
    void* smaller = alloc(64);
    auto out = lk::test::captureStdout();
    EXPECT_EQ(alloc(128), nullptr);
    EXPECT_EQ(resize(smaller, 64, 128), nullptr) << "a failed move keeps the old block";
    EXPECT_EQ(classOf(smaller), 5);
    EXPECT_EQ(out.text(), "Ran out of chunks of size 128\nRan out of chunks of size 128\n");
    free(blocks.back(), 128);
    EXPECT_EQ(alloc(128), blocks.back());
}

// Lua takes a failed shrink for a broken heap: a table loses a key after a caught
// memory error, and a block freed into the class of its new size overruns that
// class's free stack when the state closes.
TEST_F(PoolAllocator, ShrinkIntoAFullClassKeepsItsBlockAndTheFreeGoesHome) {
    struct Case {
        const char* what;
        size_t size;    // size of the block before the shrink
        size_t regrown; // a later resize that the kept block still holds
    };
    const Case cases[] = {
        {"pool block", 160, 150},
        {"pool block, resized within its own room", 320, 200},
        {"block from the system", 700, 120},
    };
    const int full = 7; // 128-byte blocks
    std::vector<void*> filler;
    while (filler.size() < pool->pools[full].blocksPerChunk * LKPoolMaxChunks) filler.push_back(alloc(128));
    auto out = lk::test::captureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int home = LKPoolClassForSize(c.size);
        auto* block = static_cast<unsigned char*>(alloc(c.size));
        for (size_t i = 0; i < c.size; ++i) block[i] = static_cast<unsigned char>(i * 13);
        uint64_t homeFree = home >= 0 ? pool->pools[home].freeCount : 0;

        ASSERT_EQ(resize(block, c.size, 100), block);
        for (size_t i = 0; i < 100; ++i) ASSERT_EQ(block[i], static_cast<unsigned char>(i * 13)) << i;
        ASSERT_EQ(resize(block, 100, 110), block) << "still fits the block it has";
        ASSERT_EQ(resize(block, 110, c.regrown), block);

        free(block, c.regrown);
        EXPECT_EQ(pool->pools[full].freeCount, 0u) << "nothing was given to the full class";
        if (home >= 0) {
            EXPECT_EQ(pool->pools[home].freeCount, homeFree + 1);
            EXPECT_EQ(alloc(c.size), block) << "the block went back to its own class";
            free(block, c.size);
        }
    }
    EXPECT_EQ(lk::test::countOf(out.text(), "Ran out of chunks of size 128"), 7);

    // Once the class has room, a kept block moves there and its old block goes home.
    void* kept = alloc(160);
    ASSERT_EQ(resize(kept, 160, 100), kept);
    free(filler.back(), 128);
    filler.pop_back();
    void* moved = resize(kept, 100, 90);
    EXPECT_EQ(classOf(moved), full);
    EXPECT_EQ(alloc(160), kept);
    free(kept, 160);
    free(moved, 90);

    for (void* block : filler) free(block, 128);
    for (int cls = 0; cls < LKPoolClassCount; ++cls) {
        const LKMemoryPool& p = pool->pools[cls];
        EXPECT_EQ(p.freeCount, p.blocksPerChunk * p.chunkCount) << "class " << cls;
    }
}

TEST_F(PoolAllocator, FreeingNullDoesNothing) {
    EXPECT_EQ(LK_PoolLuaAlloc(pool, nullptr, 0, 0), nullptr);
    EXPECT_EQ(LK_PoolLuaAlloc(pool, nullptr, 24, 0), nullptr);
    EXPECT_EQ(pool->pools[3].freeCount, pool->pools[3].blocksPerChunk);
}

TEST_F(PoolAllocator, PrintDescription) {
    auto out = lk::test::captureStdout();
    LKPoolAllocatorPrintDescription(pool);
    std::string text = out.text();
    EXPECT_EQ(text.rfind("\nBlock Size 8:\n\tFree Blocks: 2500\n\tChunks allocated: 1\n", 0), 0u);
    EXPECT_NE(text.find("\nBlock Size 640:\n\tFree Blocks: 1500\n\tChunks allocated: 1\n"),
              std::string::npos);
}

} // namespace
