// The game's four sounds, synthesised: each a mono 16-bit sample run at
// kSoundRateHz, faded in and out, its mean removed and its peak set.
#pragma once

#include <cstdint>
#include <vector>

namespace sound {

constexpr int kSoundRateHz = 44100;

std::vector<int16_t> MakeCut();     // a petal is cut: a crisp slice
std::vector<int16_t> MakeThud();    // the banner bounces, each results stage: wood
std::vector<int16_t> MakeClang();   // the banner is cut in two: struck steel
std::vector<int16_t> MakeWhoosh();  // the sword swings: air

}  // namespace sound
