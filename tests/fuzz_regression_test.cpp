// Files that once broke the loaders under fuzzing (fuzz/), loaded offscreen:
// every file in tests/fixtures/fuzz/ is held to the promises the fuzz
// targets check, and the ones behind each fix to what the fix made of them.
//
// - A sound that loads must take whole frames, no more bytes than its
//   decoded frames resampled to the device's rate and no more than the
//   limit, and must start. A picture that loads must draw, and a refused
//   grid must leave every handle -1.
// - wav_second_format_chunk.wav: a second format chunk naming a fast rate
//   after a first one of 1000 Hz. The sound is judged by what SDL decoded:
//   at 1000 Hz its 200 samples grow 44-fold, and it takes exactly that.
// - wav_block_align_narrower_than_samples.wav: 24-bit samples in blocks of
//   one byte. SDL counts its frames by the blocks, three times as many as
//   the samples make, and the sound takes what those grow to.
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
        deviceRate = rate;
        deviceFrameBytes = static_cast<uint64_t>(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
    }
    void TearDown() override { ReleaseLoadedAssets(); }

    // The most bytes the file's samples may take once loaded: SDL's own
    // decoding of it resampled to the device's rate; 0 when SDL refuses it.
    uint64_t MostLoadedBytes(const fs::path& path) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_AudioSpec wave{};
        Uint8* samples = nullptr;
        Uint32 length = 0;
        if (source == nullptr || SDL_LoadWAV_RW(source, 1, &wave, &samples, &length) == nullptr) {
            return 0;
        }
        SDL_FreeWAV(samples);
        const uint64_t frameBytes =
            static_cast<uint64_t>(wave.channels) * (SDL_AUDIO_BITSIZE(wave.format) / 8);
        const uint64_t rate = static_cast<uint64_t>(wave.freq);
        return (length / frameBytes * deviceRate + rate - 1) / rate * deviceFrameBytes;
    }

    // The sound's handle after the promises are checked, or -1.
    int LoadSoundKeepingPromises(const fs::path& path) {
        const uint64_t most = MostLoadedBytes(path);
        const int sound = LoadSoundFile(path.c_str(), 2, -1);
        if (sound != -1) {
            EXPECT_GT(most, 0u) << path;
            EXPECT_GT(SoundBytes(sound), 0u) << path;
            EXPECT_LE(SoundBytes(sound), most) << path;
            EXPECT_LE(SoundBytes(sound), kMaxSoundBytes) << path;
            EXPECT_EQ(SoundBytes(sound) % deviceFrameBytes, 0u) << path;
            EXPECT_EQ(StartSound(sound, 1, 1), 0) << path;
            EXPECT_GE(IsSoundPlaying(sound), 0) << path;
        }
        return sound;
    }

    uint64_t deviceRate = 0;        // the open device's frames per second
    uint64_t deviceFrameBytes = 0;  // bytes of one frame in the device's format
};

TEST_F(FuzzRegressionTest, EverySoundKeepsThePromises) {
    for (const fs::path& path : FixturesEndingIn(".wav")) {
        LoadSoundKeepingPromises(path);
        ReleaseLoadedAssets();
    }
}

TEST_F(FuzzRegressionTest, EveryPictureKeepsThePromises) {
    for (const fs::path& path : FixturesEndingIn(".bmp")) {
        const int image = LoadImageFile(path.c_str(), 0);
        if (image != -1) {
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

TEST_F(FuzzRegressionTest, ASecondFormatChunkIsJudgedByTheRateDecoded) {
    const fs::path path = kFixtures / "wav_second_format_chunk.wav";
    const int sound = LoadSoundKeepingPromises(path);
    ASSERT_GE(sound, 0);
    // 200 samples at 1000 Hz, resampled: the sound takes what they grew to.
    EXPECT_EQ(MostLoadedBytes(path), (200 * deviceRate + 999) / 1000 * deviceFrameBytes);
    EXPECT_GE(SoundBytes(sound), 200 * deviceRate / 1000 * deviceFrameBytes * 99 / 100);
}

TEST_F(FuzzRegressionTest, BlocksNarrowerThanTheirSamplesAreAllowedForInFull) {
    // SDL counts the frames by the blocks: 200 bytes are 200 frames at
    // 22050 Hz, three times what the samples would make, and the sound
    // takes what those grow to.
    const fs::path path = kFixtures / "wav_block_align_narrower_than_samples.wav";
    const int sound = LoadSoundKeepingPromises(path);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(MostLoadedBytes(path), (200 * deviceRate + 22049) / 22050 * deviceFrameBytes);
}

TEST_F(FuzzRegressionTest, ASoundDecodingToNothingIsRefused) {
    EXPECT_EQ(LoadSoundKeepingPromises(kFixtures / "wav_one_sample_resampled_to_none.wav"), -1);
}

TEST_F(FuzzRegressionTest, ReleasingLetsMoreSoundsLoadThanTheLimit) {
    // The fuzz targets load file after file in one run; the platform keeps
    // at most 64 sounds, so each input's are released before the next.
    const fs::path path = kFixtures / "wav_second_format_chunk.wav";
    for (int i = 0; i < 100; ++i) {
        const int sound = LoadSoundFile(path.c_str(), 10, -1);
        ASSERT_EQ(sound, 0) << "load " << i;
        ASSERT_EQ(ReleaseLoadedAssets(), 0);
        EXPECT_EQ(IsSoundPlaying(sound), -1);
    }
}

}  // namespace
