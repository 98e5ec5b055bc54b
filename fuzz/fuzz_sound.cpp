// Each input is a sound file: loaded with a few play buffers, started more
// often than it has buffers and asked whether it plays, then released again.
//
// Besides the sanitizers' findings, these abort: a sound loaded that SDL's
// WAV loader refuses, or whose rate or channels lie outside the limits; a
// loaded sound taking more bytes in the device's format than its decoded
// frames resampled to the device's rate, or more than the limit, or a
// part of a frame; a loaded sound that does not start or answer. The bytes
// a sound grows to are what keeps a small file from swelling without bound.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kMinRateHz = 1000;    // as the platform allows
constexpr int kMaxRateHz = 384000;  // as the platform allows
constexpr int kMaxChannels = 8;     // as the platform allows

int deviceRate = 0;        // the open device's frames per second
uint64_t deviceFrameBytes = 0;  // bytes of one frame in the device's format

void RequireAudioDevice() {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
        Broken("no audio device on the dummy driver");
    }
    deviceRate = rate;
    deviceFrameBytes = static_cast<uint64_t>(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
}

// The most bytes the sound may take once loaded, from SDL's own decoding of
// the file; 0 when SDL refuses it or it lies outside the limits.
uint64_t MostLoadedBytes(const uint8_t* data, size_t size) {
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    SDL_AudioSpec wave{};
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    if (source == nullptr || SDL_LoadWAV_RW(source, 1, &wave, &samples, &bytes) == nullptr) {
        return 0;
    }
    SDL_FreeWAV(samples);
    const uint64_t frameBytes =
        static_cast<uint64_t>(wave.channels) * (SDL_AUDIO_BITSIZE(wave.format) / 8);
    if (wave.freq < kMinRateHz || wave.freq > kMaxRateHz || wave.channels < 1 ||
        wave.channels > kMaxChannels || frameBytes == 0) {
        return 0;
    }
    const uint64_t rate = static_cast<uint64_t>(wave.freq);
    const uint64_t frames = (bytes / frameBytes * static_cast<uint64_t>(deviceRate) + rate - 1) / rate;
    return frames * deviceFrameBytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartPlatformOffscreen();
    RequireAudioDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = WriteInputFile(data, size);
    const uint64_t mostBytes = MostLoadedBytes(data, size);

    const int handle = LoadSoundFile(path, 2, kShareWithNoSound);
    if (handle != -1) {
        if (mostBytes == 0) {
            Broken("a sound loaded that SDL refuses or that lies outside the limits");
        }
        const uint64_t loaded = SoundBytes(handle);
        if (loaded == 0 || loaded > mostBytes || loaded > kMaxSoundBytes ||
            loaded % deviceFrameBytes != 0) {
            Broken("a loaded sound takes more bytes than its frames resampled, or a part frame");
        }
        for (int i = 0; i < 3; ++i) {
            if (StartSound(handle, kPlayOnce, kFromStart) != 0) {
                Broken("a loaded sound does not start");
            }
        }
        if (IsSoundPlaying(handle) < 0) {
            Broken("a loaded sound does not answer whether it plays");
        }
    } else if (mostBytes > 0 && mostBytes <= kMaxSoundBytes / 2) {
        // Only a sound resampled to less than a frame may be refused here.
        if (mostBytes > 2 * deviceFrameBytes) {
            Broken("a sound SDL decodes within the limits was refused");
        }
    }

    ReleaseLoadedAssets();
    if (IsSoundPlaying(handle) != -1) {
        Broken("a released sound still answers");
    }
    return 0;
}
