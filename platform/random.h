// The MT19937 generator behind RandomUpTo, with the seeding of the
// generator's first reference code: each word 69069 times the one before.
#pragma once

#include <cstdint>

constexpr int kMtStateWords = 624;  // words of generator state

// Sets the 624 state words from the seed; the next output starts a new block.
void SeedRandom(uint32_t seed);
// The next tempered 32-bit output.
uint32_t NextRandomWord();
// For the tests: copies the current state words (as left by seeding or the
// last block).
void CopyRandomState(uint32_t* words);
