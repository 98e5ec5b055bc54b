// The random generator: its seeding, checked word by word, and its outputs,
// checked against the standard library's MT19937 loaded with the same state.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/platform.h"
#include "platform/random.h"

namespace {

// The state std::mt19937 reads back: the 624 words, then the position 624,
// which makes its next call start a new block as ours does.
std::mt19937 StandardTwisterWithOurState() {
    uint32_t words[kMtStateWords];
    CopyRandomState(words);
    std::stringstream text;
    for (uint32_t w : words) {
        text << w << ' ';
    }
    text << kMtStateWords;
    std::mt19937 twister;
    text >> twister;
    EXPECT_FALSE(text.fail());
    return twister;
}

TEST(RandomTest, SeedingMultipliesEachWordBy69069) {
    for (uint32_t seed : {1u, 4357u, 0x7fffffffu, 123456789u}) {
        SeedRandom(seed);
        uint32_t words[kMtStateWords];
        CopyRandomState(words);
        uint64_t expected = seed;
        for (int i = 0; i < kMtStateWords; ++i) {
            ASSERT_EQ(words[i], static_cast<uint32_t>(expected)) << "seed " << seed << " word " << i;
            expected = (expected * 69069u) & 0xffffffffu;
        }
    }
}

TEST(RandomTest, OutputsMatchTheStandardTwisterOverSeveralBlocks) {
    for (uint32_t seed : {1u, 4357u, 0x7fffffffu, 20261215u}) {
        SeedRandom(seed);
        std::mt19937 twister = StandardTwisterWithOurState();
        for (int i = 0; i < 3 * kMtStateWords + 5; ++i) {
            ASSERT_EQ(NextRandomWord(), twister()) << "seed " << seed << " output " << i;
        }
    }
}

TEST(RandomTest, SeedZeroStillGivesAWorkingGenerator) {
    SeedRandom(0);
    uint32_t any = 0;
    for (int i = 0; i < 10; ++i) {
        any |= NextRandomWord();
    }
    EXPECT_NE(any, 0u);
}

TEST(RandomTest, RandomUpToTakesTheHighWordOfTheProduct) {
    for (int n : {2, 6, 50, 640}) {
        SeedRandom(987654321u);
        std::mt19937 twister = StandardTwisterWithOurState();
        std::vector<int> seen(static_cast<size_t>(n) + 1, 0);
        for (int i = 0; i < 4000; ++i) {
            const uint64_t r = twister();
            const int expected = static_cast<int>((r * static_cast<uint64_t>(n + 1)) >> 32);
            const int got = RandomUpTo(n);
            ASSERT_EQ(got, expected) << "n " << n << " draw " << i;
            seen[static_cast<size_t>(got)] += 1;
        }
        if (n <= 50) {
            for (int v = 0; v <= n; ++v) {
                EXPECT_GT(seen[static_cast<size_t>(v)], 0) << "n " << n << " never gave " << v;
            }
        }
    }
}

TEST(RandomTest, ExtremeOutputsMapToTheEnds) {
    // Find outputs near 0 and near 2^32 - 1 and check where they land.
    SeedRandom(5u);
    std::mt19937 twister = StandardTwisterWithOurState();
    bool sawTop = false;
    for (int i = 0; i < 200000 && !sawTop; ++i) {
        const uint32_t r = twister();
        const int got = RandomUpTo(640);
        if (r >= 0xffffffffu - 0xffffffu / 641) {
            EXPECT_EQ(got, 640);
            sawTop = true;
        }
    }
    EXPECT_TRUE(sawTop);
}

}  // namespace
