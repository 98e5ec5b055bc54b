// The asset makers' own random numbers: SplitMix64, seeded by each caller
// with a fixed number, so every scatter of blossoms and every noise sample is
// the same on every run.
#pragma once

#include <cstdint>

class Prng {
public:
    explicit Prng(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        state_ += 0x9e3779b97f4a7c15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), 53 random bits.
    double Unit() {
        constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;
        return static_cast<double>(Next() >> 11) * kTwoToMinus53;
    }

    // Uniform in [low, high).
    double Range(double low, double high) { return low + (high - low) * Unit(); }

    // Uniform in [-1, 1).
    double Signed() { return 2.0 * Unit() - 1.0; }

    // Roughly normal with mean 0 and deviation 1: the sum of four uniforms,
    // scaled. Bounded by +-3.46, which suits scatter that must stay near.
    double Bell() {
        constexpr double kScale = 1.7320508075688772;  // sqrt(12 / 4)
        return (Unit() + Unit() + Unit() + Unit() - 2.0) * kScale;
    }

private:
    uint64_t state_;
};
