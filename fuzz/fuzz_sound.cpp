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
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

void RequireAudioDevice() {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
        Broken("no audio device on the dummy driver");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartPlatformOffscreen();
    RequireAudioDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = WriteInputFile(data, size);
    const std::vector<uint8_t> bytes(data, data + size);
    uint64_t allowedBytes = 0;
    const bool sound = CheckSoundBytes(bytes, &allowedBytes);

    const int handle = LoadSoundFile(path, 2, kShareWithNoSound);
    if (handle != -1) {
        if (!sound) {
            Broken("a sound refused by the header checks loaded");
        }
        if (DecodedSoundBytes(bytes) > allowedBytes) {
            Broken("a sound decoded to more bytes than the header checks allowed");
        }
        for (int i = 0; i < 3; ++i) {
            if (StartSound(handle, kPlayOnce, kFromStart) != 0) {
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
