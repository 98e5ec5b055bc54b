// Shared by the tests that run the SDL platform itself: the private folder
// for the files they write and the single-copy lock, the platform's start
// for a suite, and the back buffer read back for pixel checks.
//
// Each test program's main sets the drivers it wants and hands over to
// RunTestsInPrivateFolder (offscreen_main.cpp for the offscreen programs).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTestColourBits = 16;  // only changes a full-screen display mode
constexpr int kTestRefreshHz = 60;   // only changes a full-screen display mode

// The private folder of this run: fixtures, test files and the single-copy lock.
inline std::string fixtureDir;

// Runs every test with fixtureDir made afresh under /tmp (named after name)
// and set as XDG_RUNTIME_DIR, where the lock lies; removes it afterwards.
// The exit code of the test program.
inline int RunTestsInPrivateFolder(int argc, char** argv, const std::string& name) {
    std::string folderTemplate = "/tmp/solmeto-" + name + "-XXXXXX";
    const char* folder = mkdtemp(folderTemplate.data());
    if (folder == nullptr) {
        return 1;
    }
    fixtureDir = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const std::string cleanup = "rm -rf '" + fixtureDir + "'";
    return std::system(cleanup.c_str()) == 0 ? result : 1;
}

// Keeps Mesa's OpenGL driver (a *_dri.so, loaded behind SDL's OpenGL
// renderer) in memory until the process ends. Closing the window unloads it,
// leaving behind a block that only the driver's own memory pointed to, which
// the leak checker then reports as lost in an unknown library; kept loaded,
// the block stays reachable.
inline int KeepDriverLoaded(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && strstr(info->dlpi_name, "_dri.so") != nullptr) {
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

// Starts the platform as the game does, 640 x 480, with its diagnostics off
// and the back buffer selected; a failure fails the calling test or suite.
inline void StartPlatformForTests(const char* caption) {
    SetWindowed(kWindowed);
    SetScreenMode(kScreenWidth, kScreenHeight, kTestColourBits, kTestRefreshHz);
    SetWindowTitle(caption);
    SetLogFileEnabled(0);
    ASSERT_EQ(PlatformInit(), 0);
    dl_iterate_phdr(KeepDriverLoaded, nullptr);
    ASSERT_EQ(SetDrawTarget(kBackBufferTarget), 0);
}

// A suite over one running platform, holding what the back buffer showed at
// the last Read.
class OffscreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartPlatformForTests("test"); }
    static void TearDownTestSuite() { PlatformEnd(); }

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

    std::vector<uint32_t> pixels;  // the back buffer as 0xAARRGGBB, row by row
};
