// Shared by the tests that run the SDL platform offscreen: the folder for the
// files they write (made and removed by offscreen_main.cpp), and the back
// buffer read back for pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing.h"

extern std::string fixtureDir;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// A test fixture holding what the back buffer showed at the last Read.
class OffscreenTest : public ::testing::Test {
protected:
    void Read() {
        pixels.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
        ASSERT_EQ(ReadBackBuffer(pixels.data()), 0);
    }

    // 0xRRGGBB at (x, y).
    uint32_t At(int x, int y) const {
        return pixels[static_cast<size_t>(y) * kScreenWidth + x] & 0xffffff;
    }

    // The smallest rectangle holding every pixel of this colour: left, top,
    // right, bottom; {640, 480, -1, -1} when there is none.
    std::vector<int> Bounds(uint32_t rgb) const {
        int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                if (At(x, y) == rgb) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return {left, top, right, bottom};
    }

    int Count(uint32_t rgb) const {
        return static_cast<int>(std::count_if(pixels.begin(), pixels.end(),
                                              [rgb](uint32_t p) { return (p & 0xffffff) == rgb; }));
    }

    std::vector<uint32_t> pixels;
};
