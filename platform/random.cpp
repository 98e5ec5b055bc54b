// MT19937 and RandomUpTo. Seeded once at start-up from the low 31 bits of
// the wall clock in milliseconds, so each run draws a different sequence.
#include "platform/random.h"

#include "platform/platform.h"

namespace {

constexpr int kMtShiftWords = 397;            // the twist's middle offset
constexpr uint32_t kMtMatrix = 0x9908b0dfu;   // the twist's constant vector
constexpr uint32_t kMtUpperMask = 0x80000000u;
constexpr uint32_t kMtLowerMask = 0x7fffffffu;
constexpr uint32_t kSeedMultiplier = 69069u;  // Knuth's linear congruential step
constexpr uint32_t kFallbackSeed = 4357u;     // used instead of 0, which would give only zeros

uint32_t stateWords[kMtStateWords];  // the generator state
int nextWord = kMtStateWords;        // index of the next word to temper; 624 starts a block

void GenerateBlock() {
    for (int k = 0; k < kMtStateWords; ++k) {
        const uint32_t y =
            (stateWords[k] & kMtUpperMask) | (stateWords[(k + 1) % kMtStateWords] & kMtLowerMask);
        stateWords[k] = stateWords[(k + kMtShiftWords) % kMtStateWords] ^ (y >> 1) ^
                        ((y & 1u) ? kMtMatrix : 0u);
    }
    nextWord = 0;
}

}  // namespace

void SeedRandom(uint32_t seed) {
    stateWords[0] = seed == 0 ? kFallbackSeed : seed;
    for (int i = 1; i < kMtStateWords; ++i) {
        stateWords[i] = kSeedMultiplier * stateWords[i - 1];
    }
    nextWord = kMtStateWords;
}

uint32_t NextRandomWord() {
    if (nextWord >= kMtStateWords) {
        GenerateBlock();
    }
    uint32_t y = stateWords[nextWord++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

int RandomUpTo(int n) {
    const uint64_t r = NextRandomWord();
    if (n < 0) {
        return 0;
    }
    return static_cast<int>((r * (static_cast<uint64_t>(n) + 1)) >> 32);
}

// --- Test hooks (platform/random.h) --------------------------------------

void CopyRandomState(uint32_t* words) {
    for (int i = 0; i < kMtStateWords; ++i) {
        words[i] = stateWords[i];
    }
}
