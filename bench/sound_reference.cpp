// The reference for the game's click-to-sound delay: a plain SDL program
// with a 256-frame audio buffer at the default output's own rate, which
// starts a tone in its audio callback as soon as a press has come in. Its
// window only takes the presses; its class contains "solmeto", so the
// latency probe finds it as it finds the game's. Prints the buffer and rate
// the audio device gave.
//
// Usage: sound_reference   (SIGTERM or closing the window ends it)
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidthPx = 640;
constexpr int kHeightPx = 480;
constexpr int kBufferFrames = 256;
constexpr int kFallbackRateHz = 48000;  // where the driver tells no rate of its own
constexpr int kToneHz = 1000;
constexpr int kToneMs = 60;
constexpr double kToneLevel = 0.4;  // of full scale
constexpr const char* kWindowClass = "solmeto-sound-reference";

std::atomic<bool> pressCame{false};  // set by the event loop, taken by the callback
int rateHz = 0;                      // the device's frames per second
int channels = 0;                    // the device's channels
int toneFramesLeft = 0;              // of the tone sounding; the audio thread's own
int64_t tonePhase = 0;               // frames of the tone played so far; the audio thread's own

void Mix(void*, Uint8* stream, int bytes) {
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const int frames = bytes / (channels * static_cast<int>(sizeof(int16_t)));
    if (pressCame.exchange(false)) {
        toneFramesLeft = rateHz * kToneMs / 1000;
        tonePhase = 0;
    }
    for (int frame = 0; frame < frames; ++frame) {
        int16_t value = 0;
        if (toneFramesLeft > 0) {
            value = static_cast<int16_t>(std::lround(
                32767.0 * kToneLevel * std::sin(2.0 * M_PI * kToneHz * static_cast<double>(tonePhase) / rateHz)));
            tonePhase += 1;
            toneFramesLeft -= 1;
        }
        for (int channel = 0; channel < channels; ++channel) {
            samples[frame * channels + channel] = value;
        }
    }
}

}  // namespace

int main() {
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sound reference: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec device{};
    SDL_AudioSpec want{};
    want.freq = SDL_GetDefaultAudioInfo(nullptr, &device, 0) == 0 ? device.freq : kFallbackRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = Mix;
    SDL_AudioSpec got{};
    const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    SDL_Window* window = SDL_CreateWindow("sound reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidthPx, kHeightPx, 0);
    if (audio == 0 || window == nullptr) {
        std::fprintf(stderr, "sound reference: %s\n", SDL_GetError());
        return 1;
    }
    rateHz = got.freq;
    channels = got.channels;
    std::printf("audio %s, %d frames at %d Hz\n", SDL_GetCurrentAudioDriver(), got.samples, got.freq);
    std::fflush(stdout);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 40, 40, 60));
        SDL_UpdateWindowSurface(window);
    }
    SDL_PauseAudioDevice(audio, 0);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT) {
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            pressCame.store(true);
        }
    }
    SDL_CloseAudioDevice(audio);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
