// Test and benchmark access to the SDL platform: what the back buffer holds,
// the drawing steps made into it, the text face chosen, and the pacing.
#pragma once

#include <cstdint>
#include <vector>

// Copies the back buffer as 0xAARRGGBB words, row by row; 0, or -1 before
// the platform has started.
int ReadBackBuffer(uint32_t* pixels);

// Releases every image and sound loaded so far, as PlatformEnd does, while the
// platform keeps running, so that a harness loading file after file in one
// run never reaches the limits on loaded sounds; handles given out before are
// invalid afterwards. 0, or -1 before the platform has started.
int ReleaseLoadedAssets();

// The most bytes a decoded picture may take at 4 bytes a pixel; a picture
// whose header names more is refused before SDL decodes it. A fuzzing build
// takes a sixteenth, so that a few bytes of run-length data claiming the
// largest picture cost a millisecond rather than a tenth of a second, while
// the same checks run at that smaller edge.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr uint64_t kMaxPictureBytes = 1u << 20;
#else
constexpr uint64_t kMaxPictureBytes = 16u << 20;
#endif

// The most bytes a loaded sound may take in the device's format; a sound
// that would take more once converted is refused before it is converted.
constexpr uint64_t kMaxSoundBytes = 64u << 20;
// The bytes a loaded sound's samples take in the device's format; 0 for
// anything but a loaded sound.
uint64_t SoundBytes(int sound);

// The text face in use: its file, its index in that file and its family;
// an empty path when no face could be made.
const char* TextFacePath();
long TextFaceIndex();
const char* TextFaceFamily();
// How many strings have been rasterised and how many sizes of the face
// measured since start-up.
int RasterisedStringCount();
int MeasuredSizeCount();

// One drawing step into the back buffer, as the platform made it.
struct BackBufferStep {
    enum Kind { Clear, Copy, Fill } kind;
    void* texture;   // the SDL_Texture of a copy
    int blendMode;   // the SDL_BlendMode of the copy or fill
    float x, y, w, h;  // where it lands, pixels
    double degrees;  // the copy's clockwise turn
    int flip;        // the copy's SDL_RendererFlip
    uint32_t colour; // 0xRRGGBB of a clear or fill
};
// While steps is not null, every clear, copy and fill made into the back
// buffer is also appended to it.
void RecordBackBufferSteps(std::vector<BackBufferStep>* steps);
// The SDL_Renderer that draws into the back buffer.
void* BackBufferRenderer();
// false: passes never sleep toward the next refresh.
void SetPacing(bool on);
// One refresh of the window's display, as the platform paces to it.
uint64_t RefreshPeriodNs();
// When PresentFrame last handed a frame to the display, on the monotonic clock.
uint64_t LastPresentNs();
// B: how long before its frame is due a pass wakes to read its input.
uint64_t PacingBudgetNs();
