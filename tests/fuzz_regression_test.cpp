// Files that once broke the loaders under fuzzing (fuzz/), loaded offscreen:
// every file in tests/fixtures/fuzz/ is held to the promises the fuzz
// targets check, and the ones behind each fix to what the fix made of them.
//
// - A sound must decode to no more bytes than the header checks allowed for,
//   and a sound that loads must start. A picture must load only when the
//   header checks passed, and a refused grid must leave every handle -1.
// - wav_second_format_chunk.wav: a second format chunk, naming a fast rate
//   that made the checks allow for few bytes, while the decoder takes the
//   first one, 1000 Hz, and swells the samples 44-fold. Refused.
// - wav_block_align_narrower_than_samples.wav: 24-bit samples in blocks of
//   one byte; the decoder counts frames by the block, three times as many as
//   the checks allowed for. Loads, within what the checks now allow.
// - wav_one_sample_resampled_to_none.wav: one sample at 76561 Hz decodes to
//   nothing at the device's rate, and the mixer refuses to start an empty
//   sound. Refused.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/asset_files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/offscreen.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = SOLMETO_FUZZ_FIXTURES;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> FixturesEndingIn(const std::string& extension) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFixtures)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

class FuzzRegressionTest : public OffscreenTest {
protected:
    void SetUp() override {
        ClearScreen();
        int rate = 0;
        Uint16 format = 0;
        int channels = 0;
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0) << "no audio device";
    }
    void TearDown() override { ReleaseLoadedAssets(); }

    // The sound's handle after the promises are checked, or -1.
    int LoadSoundKeepingPromises(const fs::path& path) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        uint64_t allowed = 0;
        const bool checked = CheckSoundBytes(bytes, &allowed);
        const int sound = LoadSoundFile(path.c_str(), 2, -1);
        if (sound != -1) {
            EXPECT_TRUE(checked) << path;
            EXPECT_LE(DecodedSoundBytes(bytes), allowed) << path;
            EXPECT_EQ(StartSound(sound, 1, 1), 0) << path;
            EXPECT_GE(IsSoundPlaying(sound), 0) << path;
        }
        return sound;
    }
};

TEST_F(FuzzRegressionTest, EverySoundKeepsThePromises) {
    for (const fs::path& path : FixturesEndingIn(".wav")) {
        LoadSoundKeepingPromises(path);
        ReleaseLoadedAssets();
    }
}

TEST_F(FuzzRegressionTest, EveryPictureKeepsThePromises) {
    for (const fs::path& path : FixturesEndingIn(".bmp")) {
        BmpLayout layout;
        const bool checked = CheckBmp(ReadBytes(path), &layout);
        const int image = LoadImageFile(path.c_str(), 0);
        if (image != -1) {
            EXPECT_TRUE(checked) << path;
            EXPECT_EQ(DrawImageRotated(320, 240, 1.0, 0.0, image, 1, 0), 0) << path;
        }
        int handles[4] = {7, 7, 7, 7};
        const int result = LoadImageFrames(path.c_str(), 4, 2, 2, 16, 16, handles, 0);
        for (int handle : handles) {
            if (result == 0) {
                EXPECT_EQ(DrawImageRotated(100, 100, 1.0, 0.5, handle, 1, 0), 0) << path;
            } else {
                EXPECT_EQ(handle, -1) << path;
            }
        }
        ReleaseLoadedAssets();
    }
}

TEST_F(FuzzRegressionTest, ASecondFormatChunkIsRefused) {
    EXPECT_EQ(LoadSoundKeepingPromises(kFixtures / "wav_second_format_chunk.wav"), -1);
}

TEST_F(FuzzRegressionTest, BlocksNarrowerThanTheirSamplesAreAllowedForInFull) {
    const fs::path path = kFixtures / "wav_block_align_narrower_than_samples.wav";
    EXPECT_GE(LoadSoundKeepingPromises(path), 0);
    uint64_t allowed = 0;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_TRUE(CheckSoundBytes(bytes, &allowed));
    EXPECT_GE(allowed, DecodedSoundBytes(bytes));
}

TEST_F(FuzzRegressionTest, ASoundDecodingToNothingIsRefused) {
    EXPECT_EQ(LoadSoundKeepingPromises(kFixtures / "wav_one_sample_resampled_to_none.wav"), -1);
}

TEST_F(FuzzRegressionTest, ReleasingLetsMoreSoundsLoadThanTheLimit) {
    // The fuzz targets load file after file in one run; the platform keeps
    // at most 64 sounds, so each input's are released before the next.
    const fs::path path = kFixtures / "wav_block_align_narrower_than_samples.wav";
    for (int i = 0; i < 100; ++i) {
        const int sound = LoadSoundFile(path.c_str(), 10, -1);
        ASSERT_EQ(sound, 0) << "load " << i;
        ASSERT_EQ(ReleaseLoadedAssets(), 0);
        EXPECT_EQ(IsSoundPlaying(sound), -1);
    }
}

}  // namespace
