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

// The header checks that LoadSoundFile makes, for these bytes at the open
// device's format: false when they refuse it (or no device is open); else
// allowedBytes receives the most bytes the samples may take once decoded.
bool CheckSoundBytes(const std::vector<uint8_t>& bytes, uint64_t* allowedBytes);
// The bytes the samples take once decoded for the open device, as
// LoadSoundFile decodes them; 0 when they do not decode.
uint64_t DecodedSoundBytes(const std::vector<uint8_t>& bytes);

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
    int x, y, w, h;  // where it lands
    double degrees;  // the copy's clockwise turn
    int flip;        // the copy's SDL_RendererFlip
    uint32_t colour; // 0xRRGGBB of a clear or fill
};
// While steps is not null, every clear, copy and fill made into the back
// buffer is also appended to it.
void RecordBackBufferSteps(std::vector<BackBufferStep>* steps);
// The SDL_Renderer that draws into the back buffer.
void* BackBufferRenderer();
// false: PresentFrame never sleeps toward the next refresh.
void SetPacing(bool on);
// One refresh of the window's display, as the platform paces to it.
uint64_t RefreshPeriodNs();
// When PresentFrame last handed a frame to the display, on the monotonic clock.
uint64_t LastPresentNs();
