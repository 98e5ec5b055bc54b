// Where SDL's blocks come from at start-up: large blocks from the region
// while it is open, everything else from the functions SDL had, and every
// block given back the way it came, whichever thread asks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/start_up_memory.h"

namespace {

constexpr size_t kLarge = kStartUpLargeBlockBytes;

bool AllBytesAre(const void* block, size_t bytes, uint8_t value) {
    const auto* at = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        if (at[i] != value) {
            return false;
        }
    }
    return true;
}

class StartUpMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { OpenStartUpMemory(); }
    void TearDown() override { CloseStartUpMemory(); }
};

TEST_F(StartUpMemoryTest, LargeBlocksComeFromTheRegionOnlyWhileItIsOpen) {
    void* small = StartUpMalloc(kLarge - 1);
    void* large = StartUpMalloc(kLarge);
    void* huge = StartUpMalloc(kStartUpRegionBytes + 1);  // larger than the whole region
    EXPECT_FALSE(IsStartUpBlock(small));
    ASSERT_TRUE(IsStartUpBlock(large));
    EXPECT_FALSE(IsStartUpBlock(huge));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 64, 0u);
    std::memset(large, 0xab, kLarge);  // the whole block is writable

    CloseStartUpMemory();
    void* afterStartUp = StartUpMalloc(4 * kLarge);
    EXPECT_FALSE(IsStartUpBlock(afterStartUp));
    EXPECT_TRUE(AllBytesAre(large, kLarge, 0xab));  // blocks already given stay valid

    for (void* block : {small, large, huge, afterStartUp}) {
        StartUpFree(block);
    }
    StartUpFree(nullptr);
    EXPECT_EQ(StartUpRegionBytesUsed(), 0u);
}

TEST_F(StartUpMemoryTest, TheTopBlockGivesItsRoomToTheNextAndCallocClearsIt) {
    void* first = StartUpMalloc(kLarge);
    const size_t usedWithFirst = StartUpRegionBytesUsed();
    void* top = StartUpMalloc(2 * kLarge);
    std::memset(top, 0xcd, 2 * kLarge);
    StartUpFree(top);
    EXPECT_EQ(StartUpRegionBytesUsed(), usedWithFirst);

    void* cleared = StartUpCalloc(2, kLarge);
    EXPECT_EQ(cleared, top);  // the same room
    EXPECT_TRUE(AllBytesAre(cleared, 2 * kLarge, 0));

    // A block freed below the top keeps its room; its neighbours are untouched.
    std::memset(first, 0x11, kLarge);
    std::memset(cleared, 0x22, 2 * kLarge);
    void* third = StartUpMalloc(kLarge);
    std::memset(third, 0x33, kLarge);
    StartUpFree(cleared);
    EXPECT_TRUE(AllBytesAre(first, kLarge, 0x11));
    EXPECT_TRUE(AllBytesAre(third, kLarge, 0x33));
    StartUpFree(first);
    StartUpFree(third);
    EXPECT_EQ(StartUpRegionBytesUsed(), 0u);  // all given back: the region starts again
}

TEST_F(StartUpMemoryTest, ReallocKeepsTheBytesAcrossEveryKindOfBlock) {
    struct Case {
        const char* what;
        size_t from;
        size_t to;
        bool fromRegion;
        bool toRegion;
    };
    const Case cases[] = {
        {"small to small", 100, 200, false, false},
        {"small grows large", 100, 3 * kLarge, false, false},  // the C library's block grows there
        {"large shrinks in place", 3 * kLarge, kLarge, true, true},
        {"large grows into a new block", kLarge, 5 * kLarge, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* block = static_cast<uint8_t*>(StartUpMalloc(c.from));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(IsStartUpBlock(block), c.fromRegion);
        for (size_t i = 0; i < c.from; ++i) {
            block[i] = static_cast<uint8_t>(i * 7);
        }
        auto* moved = static_cast<uint8_t*>(StartUpRealloc(block, c.to));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(IsStartUpBlock(moved), c.toRegion);
        if (c.to <= c.from && c.fromRegion) {
            EXPECT_EQ(moved, block);
        }
        bool same = true;
        for (size_t i = 0; i < std::min(c.from, c.to); ++i) {
            same = same && moved[i] == static_cast<uint8_t>(i * 7);
        }
        EXPECT_TRUE(same);
        StartUpFree(moved);
    }
    EXPECT_EQ(StartUpRegionBytesUsed(), 0u);

    void* fresh = StartUpRealloc(nullptr, kLarge);  // a null block is a new one
    EXPECT_TRUE(IsStartUpBlock(fresh));
    StartUpFree(fresh);
}

TEST_F(StartUpMemoryTest, AFullRegionFallsBackAndCountOverflowIsRefused) {
    std::vector<void*> blocks;
    const size_t piece = kStartUpRegionBytes / 4;
    for (int i = 0; i < 5; ++i) {
        blocks.push_back(StartUpMalloc(piece));
    }
    // Each block's record takes a little room too, so three quarters fit.
    EXPECT_TRUE(IsStartUpBlock(blocks[0]));
    EXPECT_TRUE(IsStartUpBlock(blocks[2]));
    EXPECT_FALSE(IsStartUpBlock(blocks[3]));
    EXPECT_FALSE(IsStartUpBlock(blocks[4]));
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        StartUpFree(block);
    }
    EXPECT_EQ(StartUpCalloc(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(StartUpRegionBytesUsed(), 0u);
}

TEST_F(StartUpMemoryTest, ThreadsGetBlocksThatNeverOverlap) {
    constexpr int kThreads = 4;
    constexpr int kBlocksEach = 24;
    std::vector<std::vector<void*>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &taken] {
            for (int i = 0; i < kBlocksEach; ++i) {
                void* block = StartUpMalloc(kLarge + static_cast<size_t>(i) * 64);
                std::memset(block, t + 1, kLarge);
                taken[static_cast<size_t>(t)].push_back(block);
                if (i % 3 == 2) {  // some are given back at once, top or not
                    StartUpFree(taken[static_cast<size_t>(t)].back());
                    taken[static_cast<size_t>(t)].pop_back();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (void* block : taken[static_cast<size_t>(t)]) {
            EXPECT_TRUE(AllBytesAre(block, kLarge, static_cast<uint8_t>(t + 1)));
            StartUpFree(block);
        }
    }
    EXPECT_EQ(StartUpRegionBytesUsed(), 0u);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(StartUpMemoryTest, SdlAllocatesThroughItAndFreesBlocksItTookBefore) {
    // Opened by SetUp; a block SDL took earlier in the process came from
    // SDL's own functions and goes back to them.
    void* fromSdl = SDL_malloc(kLarge);
    EXPECT_TRUE(IsStartUpBlock(fromSdl));
    SDL_free(fromSdl);
    SDL_malloc_func installed = nullptr;
    SDL_calloc_func calloc = nullptr;
    SDL_realloc_func realloc = nullptr;
    SDL_free_func free = nullptr;
    SDL_GetMemoryFunctions(&installed, &calloc, &realloc, &free);
    EXPECT_EQ(installed, &StartUpMalloc);
    EXPECT_EQ(free, &StartUpFree);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // SDL's own block, taken before the region's functions are installed.
    void* earlier = SDL_malloc(3 * kLarge);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    SDL_free(earlier);  // through the installed functions, back to SDL's own
    return result;
}
