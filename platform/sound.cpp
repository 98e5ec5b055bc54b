// Sounds: WAV files decoded whole into memory, each with play buffers of its
// own (mixer channels) used in turn, so that plays of one sound overlap and a
// start beyond the last buffer stops the oldest play. With no usable audio
// device the game runs silent and every sound handle is -1.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <vector>

#include "platform/asset_files.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kMaxPlayBuffers = 10;       // play buffers one sound may have
constexpr int kMaxSounds = 64;            // sounds one run may load
constexpr int kMixRateHz = 44100;         // the mixer's output rate
constexpr int kMixChannels = 2;           // stereo output
constexpr int kMixChunkFrames = 1024;     // about 23 ms of latency

struct Sound {
    Mix_Chunk* chunk;   // the decoded samples
    int firstChannel;   // the sound's own mixer channels ...
    int channelCount;   // ... firstChannel to firstChannel + channelCount - 1
    int nextChannel;    // offset of the channel the next start takes
};

std::vector<Sound> sounds;  // sound handle = index
int channelsInUse = 0;      // mixer channels handed out to sounds

bool IsSound(int handle) {
    return handle >= 0 && handle < static_cast<int>(sounds.size());
}

// The samples decoded into the open device's format, or null.
Mix_Chunk* DecodeSound(const std::vector<uint8_t>& bytes) {
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return source != nullptr ? Mix_LoadWAV_RW(source, 1) : nullptr;
}

}  // namespace

void OpenSound() {
    // A WAV whose data ends early is refused rather than played short.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        PlatformLog("no audio: %s", SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(kMixRateHz, AUDIO_S16SYS, kMixChannels, kMixChunkFrames) != 0) {
        PlatformLog("no audio device: %s", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    platform.audioOpen = true;
    platform.audioRate = rate;
    platform.audioFrameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    Mix_AllocateChannels(0);
    channelsInUse = 0;
}

void ReleaseSounds() {
    if (!platform.audioOpen) {
        return;
    }
    Mix_HaltChannel(-1);
    for (Sound& sound : sounds) {
        Mix_FreeChunk(sound.chunk);
    }
    sounds.clear();
    Mix_AllocateChannels(0);
    channelsInUse = 0;
}

void CloseSound() {
    if (!platform.audioOpen) {
        return;
    }
    ReleaseSounds();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    platform.audioOpen = false;
}

void PauseSounds() {
    if (platform.audioOpen) {
        Mix_Pause(-1);
    }
}

void ResumeSounds() {
    if (platform.audioOpen) {
        Mix_Resume(-1);
    }
}

int LoadSoundFile(const char* path, int bufferCount, int) {
    if (!platform.audioOpen || path == nullptr || bufferCount < 1 ||
        bufferCount > kMaxPlayBuffers || static_cast<int>(sounds.size()) >= kMaxSounds) {
        return -1;
    }
    std::vector<uint8_t> bytes;
    if (!ReadAssetFile(path, bytes) ||
        !CheckWav(bytes, platform.audioRate, platform.audioFrameBytes)) {
        PlatformLog("cannot use the sound %s", path);
        return -1;
    }
    Mix_Chunk* chunk = DecodeSound(bytes);
    if (chunk == nullptr) {
        PlatformLog("cannot decode the sound %s: %s", path, Mix_GetError());
        return -1;
    }
    if (chunk->alen == 0) {
        // Too few samples to last one frame at the device's rate: the mixer
        // would refuse every start of it.
        PlatformLog("the sound %s holds nothing to play", path);
        Mix_FreeChunk(chunk);
        return -1;
    }
    if (Mix_AllocateChannels(channelsInUse + bufferCount) != channelsInUse + bufferCount) {
        Mix_FreeChunk(chunk);
        return -1;
    }
    sounds.push_back(Sound{chunk, channelsInUse, bufferCount, 0});
    channelsInUse += bufferCount;
    return static_cast<int>(sounds.size()) - 1;
}

int StartSound(int sound, int playType, int) {
    if (!HoldWhileInactive() || !IsSound(sound) || playType != kPlayOnce) {
        return -1;
    }
    Sound& entry = sounds[static_cast<size_t>(sound)];
    const int channel = entry.firstChannel + entry.nextChannel;
    entry.nextChannel = (entry.nextChannel + 1) % entry.channelCount;
    // Playing on a busy channel stops its earlier play first.
    return Mix_PlayChannel(channel, entry.chunk, 0) == channel ? 0 : -1;
}

int IsSoundPlaying(int sound) {
    if (!HoldWhileInactive()) {
        return -1;
    }
    if (!IsSound(sound)) {
        return -1;
    }
    const Sound& entry = sounds[static_cast<size_t>(sound)];
    for (int i = 0; i < entry.channelCount; ++i) {
        if (Mix_Playing(entry.firstChannel + i) != 0) {
            return 1;
        }
    }
    return 0;
}

// --- Test and benchmark hooks (platform/testing.h) -----------------------

bool CheckSoundBytes(const std::vector<uint8_t>& bytes, uint64_t* allowedBytes) {
    return platform.audioOpen &&
           CheckWav(bytes, platform.audioRate, platform.audioFrameBytes, allowedBytes);
}

uint64_t DecodedSoundBytes(const std::vector<uint8_t>& bytes) {
    if (!platform.audioOpen) {
        return 0;
    }
    Mix_Chunk* chunk = DecodeSound(bytes);
    if (chunk == nullptr) {
        return 0;
    }
    const uint64_t decoded = chunk->alen;
    Mix_FreeChunk(chunk);
    return decoded;
}
