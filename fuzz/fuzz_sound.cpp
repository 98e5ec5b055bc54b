// Each input is a sound file: loaded with a few play buffers, started more
// often than it has buffers and asked whether it plays, then released again.
//
// Besides the sanitizers' findings, these abort: a load that the header
// checks refused yet succeeded, a loaded sound that does not start or answer,
// and samples decoding to more bytes than the header checks allowed for (the
// same bytes decoded once more by SDL_mixer, in the open device's format):
// the checks are what keeps a small file from swelling without bound.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/asset_files.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

int deviceRate = 0;        // the open device's format
int deviceFrameBytes = 0;

void ReadDeviceFormat() {
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&deviceRate, &format, &channels) == 0) {
        Broken("no audio device on the dummy driver");
    }
    deviceFrameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
}

// Bytes of the samples once decoded into the device's format; 0 when they do not decode.
uint64_t DecodedBytes(const std::vector<uint8_t>& bytes) {
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Chunk* chunk = source != nullptr ? Mix_LoadWAV_RW(source, 1) : nullptr;
    if (chunk == nullptr) {
        return 0;
    }
    const uint64_t decoded = chunk->alen;
    Mix_FreeChunk(chunk);
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartPlatformOffscreen();
    ReadDeviceFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = WriteInputFile(data, size);
    const std::vector<uint8_t> bytes(data, data + size);
    uint64_t allowedBytes = 0;
    const bool sound = CheckWav(bytes, deviceRate, deviceFrameBytes, &allowedBytes);

    const int handle = LoadSoundFile(path, 2, -1);
    if (handle != -1) {
        if (!sound) {
            Broken("a sound refused by the header checks loaded");
        }
        if (DecodedBytes(bytes) > allowedBytes) {
            Broken("a sound decoded to more bytes than the header checks allowed");
        }
        for (int i = 0; i < 3; ++i) {
            if (StartSound(handle, 1, 1) != 0) {
                Broken("a loaded sound does not start");
            }
        }
        if (IsSoundPlaying(handle) < 0) {
            Broken("a loaded sound does not answer whether it plays");
        }
    }

    ReleaseLoadedAssets();
    if (IsSoundPlaying(handle) != -1) {
        Broken("a released sound still answers");
    }
    return 0;
}
