// Sounds: the audio device, opened at the default output's own rate (so
// that the sound server resamples nothing) with a mixer buffer small enough
// that a swing is heard with the sword seen; WAV files decoded whole into
// memory by SDL's own loader and converted once, at load, to the open
// device's format, each with play buffers of its own
// (mixer channels) used in turn, so that plays of one sound overlap and a
// start beyond the last buffer stops the oldest play. With no usable audio
// device the game runs silent and every sound handle is -1.
//
// A hostile file stays harmless: only a regular file of bounded size is
// opened, and the rate, channels and length SDL decoded are checked, with
// the bytes the sound will take once converted, before anything is
// converted: a slow, small sound resampled to the device's rate can grow
// nearly two hundred times.
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/regular_file.h"
#include "platform/testing.h"

namespace {

constexpr int kMaxPlayBuffers = 10;       // play buffers one sound may have
constexpr int kMaxSounds = 64;            // sounds one run may load
// The mixer's rate where the audio driver tells no rate of its own output.
constexpr int kFallbackMixRateHz = 44100;
constexpr int kMixChannels = 2;           // stereo output
// Frames the mixer fills at a time: 10.7 ms at 48 kHz, 11.6 ms at 44.1 kHz.
// The least that keeps PulseAudio from running dry with every core busy:
// half as many ran dry several times a minute there, and woke the game and
// the server so often that, on the title screen, the server took twice the
// processor time. A driver that offers more is taken at its word.
constexpr int kMixChunkFrames = 512;
constexpr uint64_t kMaxSoundFileBytes = 16u << 20;  // larger files are refused unread
constexpr int kMinSampleRateHz = 1000;    // slower sounds swell too much when resampled
constexpr int kMaxSampleRateHz = 384000;  // the fastest rate any sound card offers
constexpr int kMaxWavChannels = 8;        // more than any speaker layout
// The converter works in place, in a buffer of the decoded bytes times the
// most its steps can grow them; a sound needing a larger one is refused.
constexpr uint64_t kMaxConversionBytes = 2 * kMaxSoundBytes;

struct Sound {
    Mix_Chunk* chunk;   // the samples in the device's format
    Uint8* samples;     // the chunk's bytes, owned here (SDL_free)
    int firstChannel;   // the sound's own mixer channels ...
    int channelCount;   // ... firstChannel to firstChannel + channelCount - 1
    int nextChannel;    // offset of the channel the next start takes
};

bool audioOpen = false;              // an audio device is open
int audioRate = 0;                   // the device's frames per second
SDL_AudioFormat audioFormat = 0;     // the device's sample format
int audioChannels = 0;               // the device's channels
int audioFrameBytes = 0;             // bytes of one frame in the device's format
std::vector<Sound> sounds;           // sound handle = index
int channelsInUse = 0;               // mixer channels handed out to sounds
// Bytes the mixer last filled in one go, set on the audio thread.
std::atomic<int> mixedBytes{0};
bool mixBufferNoted = false;         // the mixer's buffer size has been looked at

bool IsSound(int handle) {
    return handle >= 0 && handle < static_cast<int>(sounds.size());
}

void FreeSound(Sound& sound) {
    Mix_FreeChunk(sound.chunk);
    SDL_free(sound.samples);
}

// Bytes of one frame of samples in the given format.
uint64_t FrameBytes(SDL_AudioFormat format, int channels) {
    return static_cast<uint64_t>(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
}

// true for a decoded sound the device can be fed from.
bool IsPlayableFormat(const SDL_AudioSpec& wave) {
    return wave.freq >= kMinSampleRateHz && wave.freq <= kMaxSampleRateHz &&
           wave.channels >= 1 && wave.channels <= kMaxWavChannels &&
           FrameBytes(wave.format, wave.channels) > 0;
}

// The bytes decodedBytes of samples in a playable format take once converted
// to the device's format: whole frames at the device's rate, rounded up, so
// that a sound is never taken for smaller than it grows.
uint64_t ConvertedSoundBytes(const SDL_AudioSpec& wave, Uint32 decodedBytes) {
    const uint64_t frames = decodedBytes / FrameBytes(wave.format, wave.channels);
    const uint64_t rate = static_cast<uint64_t>(wave.freq);
    const uint64_t convertedFrames = (frames * static_cast<uint64_t>(audioRate) + rate - 1) / rate;
    return convertedFrames * static_cast<uint64_t>(audioFrameBytes);
}

// The samples of the WAV file at path in the device's format, as whole
// frames, with their byte count in *bytes; null when the file cannot be
// used, decodes to nothing or would take more than the limit.
Uint8* DecodeSound(const char* path, Uint32* bytes) {
    uint64_t fileBytes = 0;
    const int fd = OpenRegularFile(path, kMaxSoundFileBytes, &fileBytes);
    SDL_RWops* source = fd >= 0 ? StreamOverFile(fd) : nullptr;
    if (source == nullptr) {
        PlatformLog("cannot use the sound %s", path);
        return nullptr;
    }
    SDL_AudioSpec wave{};
    Uint8* decoded = nullptr;
    Uint32 decodedBytes = 0;
    if (SDL_LoadWAV_RW(source, 1, &wave, &decoded, &decodedBytes) == nullptr) {
        PlatformLog("cannot decode the sound %s: %s", path, SDL_GetError());
        return nullptr;
    }
    SDL_AudioCVT convert{};
    if (!IsPlayableFormat(wave) || ConvertedSoundBytes(wave, decodedBytes) > kMaxSoundBytes ||
        SDL_BuildAudioCVT(&convert, wave.format, wave.channels, wave.freq, audioFormat,
                          static_cast<Uint8>(audioChannels), audioRate) < 0 ||
        static_cast<uint64_t>(decodedBytes) * static_cast<uint64_t>(convert.len_mult) >
            kMaxConversionBytes) {
        PlatformLog("cannot use the sound %s: %d Hz, %d channels, %u bytes", path, wave.freq,
                    wave.channels, decodedBytes);
        SDL_FreeWAV(decoded);
        return nullptr;
    }
    Uint8* samples = decoded;
    Uint32 sampleBytes = decodedBytes;
    if (convert.needed) {
        convert.len = static_cast<int>(decodedBytes);
        convert.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(decodedBytes) *
                                                     static_cast<size_t>(convert.len_mult)));
        if (convert.buf != nullptr) {
            SDL_memcpy(convert.buf, decoded, decodedBytes);
        }
        SDL_FreeWAV(decoded);
        if (convert.buf == nullptr || SDL_ConvertAudio(&convert) != 0) {
            PlatformLog("cannot convert the sound %s: %s", path, SDL_GetError());
            SDL_free(convert.buf);
            return nullptr;
        }
        samples = convert.buf;
        sampleBytes = static_cast<Uint32>(convert.len_cvt);
    }
    // The mixer plays whole frames only.
    sampleBytes -= sampleBytes % static_cast<Uint32>(audioFrameBytes);
    if (sampleBytes == 0) {
        // Too few samples to last one frame at the device's rate: the mixer
        // would refuse every start of it.
        PlatformLog("the sound %s holds nothing to play", path);
        SDL_free(samples);
        return nullptr;
    }
    *bytes = sampleBytes;
    return samples;
}

// The default output's own rate, where the driver tells it and it is one
// sounds may play at; else kFallbackMixRateHz.
int DeviceRateHz() {
    SDL_AudioSpec device{};
    if (SDL_GetDefaultAudioInfo(nullptr, &device, 0) == 0 && device.freq >= kMinSampleRateHz &&
        device.freq <= kMaxSampleRateHz) {
        return device.freq;
    }
    return kFallbackMixRateHz;
}

// Runs on the audio thread after each mix, with the bytes the device takes
// at a time.
void NoteMixedBytes(void*, Uint8*, int bytes) {
    mixedBytes.store(bytes, std::memory_order_relaxed);
}

// Once the mixer has filled its first buffer: logs its size when the driver
// gave a larger one than asked.
void NoteMixBufferOnce() {
    if (mixBufferNoted) {
        return;
    }
    const int bytes = mixedBytes.load(std::memory_order_relaxed);
    if (bytes == 0) {
        return;
    }
    mixBufferNoted = true;
    const int frames = bytes / audioFrameBytes;
    if (frames > kMixChunkFrames) {
        PlatformLog("the audio device mixes %d frames at a time (%d asked)", frames, kMixChunkFrames);
    }
}

}  // namespace

void OpenSound() {
    // A WAV whose data ends early is refused rather than played short.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        PlatformLog("no audio: %s", SDL_GetError());
        return;
    }
    // The rate, the channels and the buffer's size are the device's to
    // change; the format stays the one the sounds are converted to.
    if (Mix_OpenAudioDevice(DeviceRateHz(), AUDIO_S16SYS, kMixChannels, kMixChunkFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                SDL_AUDIO_ALLOW_SAMPLES_CHANGE) != 0) {
        PlatformLog("no audio device: %s", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    audioOpen = true;
    audioRate = rate;
    audioFormat = format;
    audioChannels = channels;
    audioFrameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    Mix_AllocateChannels(0);
    channelsInUse = 0;
    mixedBytes.store(0, std::memory_order_relaxed);
    mixBufferNoted = false;
    Mix_SetPostMix(NoteMixedBytes, nullptr);
}

void ReleaseSounds() {
    if (!audioOpen) {
        return;
    }
    Mix_HaltChannel(-1);
    for (Sound& sound : sounds) {
        FreeSound(sound);
    }
    sounds.clear();
    Mix_AllocateChannels(0);
    channelsInUse = 0;
}

void CloseSound() {
    if (!audioOpen) {
        return;
    }
    ReleaseSounds();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioOpen = false;
}

void PauseSounds() {
    if (audioOpen) {
        Mix_Pause(-1);
    }
}

void ResumeSounds() {
    if (audioOpen) {
        Mix_Resume(-1);
    }
}

int LoadSoundFile(const char* path, int bufferCount, int) {
    if (platform.started && path != nullptr) {
        NoteAssetLoad(path);
    }
    if (!audioOpen || path == nullptr || bufferCount < 1 || bufferCount > kMaxPlayBuffers ||
        static_cast<int>(sounds.size()) >= kMaxSounds) {
        return -1;
    }
    Uint32 bytes = 0;
    Uint8* samples = DecodeSound(path, &bytes);
    if (samples == nullptr) {
        return -1;
    }
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(samples, bytes);
    if (chunk == nullptr) {
        SDL_free(samples);
        return -1;
    }
    Sound sound{chunk, samples, channelsInUse, bufferCount, 0};
    if (Mix_AllocateChannels(channelsInUse + bufferCount) != channelsInUse + bufferCount) {
        FreeSound(sound);
        return -1;
    }
    sounds.push_back(sound);
    channelsInUse += bufferCount;
    return static_cast<int>(sounds.size()) - 1;
}

int StartSound(int sound, int playType, int) {
    if (!HoldWhileInactive() || !IsSound(sound) || playType != kPlayOnce) {
        return -1;
    }
    NoteMixBufferOnce();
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

uint64_t SoundBytes(int sound) {
    return IsSound(sound) ? sounds[static_cast<size_t>(sound)].chunk->alen : 0;
}
