// The window over SDL2: start-up and shutdown, the choice of renderer, the
// window's size at the desktop's scale and its placement, the back buffer
// the game draws into, and how it is shown in the window at any scale.
// It owns the caption, the cursor and the placement; what other files share
// is in PlatformState. Window messages and the hold are in messages.cpp,
// presenting and pacing in frame_pacing.cpp, input in input.cpp, the
// single-copy lock in the single_copy_*.cpp of each system, what only the
// system can answer behind desktop.h, the log in log.cpp.
#include <SDL.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform/desktop.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/testing.h"

PlatformState platform;

namespace {

constexpr int kPlacementCheckPasses = 120;           // follow the frame's size for two seconds
constexpr int kMaxScreenSidePixels = 8192;           // larger drawing surfaces are refused
constexpr uint32_t kSeedBitsMask = 0x7fffffffu;      // the seed takes the clock's low 31 bits

// The sizes of the window manager's frame around the client area, pixels.
struct FrameBorders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const FrameBorders&) const = default;
};

std::string caption;            // window caption, UTF-8
int desktopScalePercent = 100;  // the scale the desktop asks for, percent of the picture's pixels
SDL_Cursor* cursor = nullptr;   // the arrow shown over the window
FrameBorders placedBorders;     // the frame the window was last centred for
int placementChecksLeft = 0;    // passes during which frame changes are still followed

// --- The video driver --------------------------------------------------------

// Everything SDL reads when its video starts.
void SetVideoHints() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, caption.c_str());
}

// Starts SDL's video on the system's desktop, or says why there is none.
// The window's class is the application's id, so that a desktop ties the
// window to its menu entry and icon.
bool StartVideo() {
    if (!PrepareVideo(kApplicationId) || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ReportVideoFailure();
        return false;
    }
    StartMessages();
    return true;
}

// --- The window and its renderer -------------------------------------------------

SDL_Window* MakeWindow() {
    return SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                            SDL_WINDOWPOS_CENTERED_DISPLAY(0), platform.screenWidth,
                            platform.screenHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
}

// true when an OpenGL renderer runs on the processor rather than a graphics
// card: there, drawing in software and handing the picture straight to the
// window server costs a fraction of the time.
bool RendererIsSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name == nullptr) {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (std::strstr(text, soft) != nullptr) {
            return true;
        }
    }
    return false;
}

SDL_Renderer* MakeAcceleratedRenderer() {
    SDL_Renderer* renderer = SDL_CreateRenderer(
        platform.window, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) {
        PlatformLog("no accelerated renderer (%s); drawing in software", SDL_GetError());
    }
    return renderer;
}

SDL_Renderer* MakeSoftwareRenderer() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(platform.window, -1,
                              SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
}

// When software drawing cannot be made either, any renderer SDL offers,
// OpenGL on the processor included: some desktops have no framebuffer SDL
// can draw into in software (an X screen of 30-bit colour, Wayland).
SDL_Renderer* MakeAnyRenderer() {
    PlatformLog("no software drawing here (%s); drawing with any renderer SDL offers",
                SDL_GetError());
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    return SDL_CreateRenderer(platform.window, -1,
                              SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
}

// The window and its renderer, in this order: a graphics card's, waiting for
// the vertical blank; else software drawing; else whatever SDL can draw
// with. Where the system says OpenGL could only run on the processor,
// software drawing comes first; where it says to check, an OpenGL
// renderer that turns out to run on the processor gives way to software
// drawing, in a new window, since the window has been made for OpenGL. A
// renderer named in SDL_RENDER_DRIVER is taken as it comes.
bool MakeWindowAndRenderer() {
    const bool driverNamed = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    platform.window = MakeWindow();
    if (platform.window == nullptr) {
        ReportStartFailure("cannot open a window: %s", SDL_GetError());
        return false;
    }
    const RenderingAdvice advice = ReadRenderingAdvice(platform.window);
    if (!driverNamed && advice == RenderingAdvice::kSoftwareOnly) {
        PlatformLog("no direct rendering on this display; drawing in software");
    } else {
        platform.renderer = MakeAcceleratedRenderer();
    }
    if (platform.renderer != nullptr && !driverNamed && advice == RenderingAdvice::kCheckForSoftwareGl &&
        RendererIsSoftwareGl(platform.renderer)) {
        PlatformLog("OpenGL runs in software here; drawing in software instead");
        SDL_DestroyRenderer(platform.renderer);
        platform.renderer = nullptr;
        SDL_DestroyWindow(platform.window);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the new window is made
        platform.window = MakeWindow();
        if (platform.window == nullptr) {
            ReportStartFailure("cannot open a window: %s", SDL_GetError());
            return false;
        }
    }
    if (platform.renderer == nullptr) {
        platform.renderer = MakeSoftwareRenderer();
    }
    if (platform.renderer == nullptr) {
        platform.renderer = MakeAnyRenderer();
    }
    if (platform.renderer == nullptr) {
        ReportStartFailure("cannot draw in the window: %s", SDL_GetError());
        return false;
    }
    platform.backBuffer =
        SDL_CreateTexture(platform.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          platform.screenWidth, platform.screenHeight);
    if (platform.backBuffer == nullptr) {
        ReportStartFailure("cannot make the back buffer: %s", SDL_GetError());
        return false;
    }
    desktopScalePercent = ReadDesktopScalePercent(platform.window);
    ShowProgramIcon(platform.window);
    return true;
}

// The back buffer starts black and takes every drawing from now on.
void ClearBackBuffer() {
    SDL_SetTextureBlendMode(platform.backBuffer, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(platform.renderer, platform.backBuffer);
    SDL_SetRenderDrawColor(platform.renderer, 0, 0, 0, 255);
    SDL_RenderClear(platform.renderer);
}

// --- Window placement ----------------------------------------------------

// The window's client size: the picture at the desktop's scale, or, where
// the first display cannot hold that with the frame, as large as it can
// with the picture's own shape.
SDL_Point FittedWindowSize(const SDL_Rect& bounds, const FrameBorders& borders) {
    SDL_Point size{(platform.screenWidth * desktopScalePercent + 50) / 100,
                   (platform.screenHeight * desktopScalePercent + 50) / 100};
    const int roomWidth = bounds.w - borders.left - borders.right;
    const int roomHeight = bounds.h - borders.top - borders.bottom;
    if (FitsWindowToDisplay() && roomWidth > 0 && roomHeight > 0 && (size.x > roomWidth || size.y > roomHeight)) {
        const SDL_Rect fit = PlacePicture(roomWidth, roomHeight);
        size = {SDL_max(1, fit.w), SDL_max(1, fit.h)};
    }
    return size;
}

// Sizes the window for the first display and puts it, frame included, in
// the middle of that display.
void CentreWindow(const FrameBorders& borders) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        return;
    }
    const SDL_Point size = FittedWindowSize(bounds, borders);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(platform.window, &width, &height);
    if (width != size.x || height != size.y) {
        SDL_SetWindowSize(platform.window, size.x, size.y);
    }
    const int outerWidth = size.x + borders.left + borders.right;
    const int outerHeight = size.y + borders.top + borders.bottom;
    // On a display smaller than the window the caption stays on the screen.
    const int outerX = bounds.x + SDL_max(0, (bounds.w - outerWidth) / 2);
    const int outerY = bounds.y + SDL_max(0, (bounds.h - outerHeight) / 2);
    SDL_SetWindowPosition(platform.window, outerX + borders.left, outerY + borders.top);
    placedBorders = borders;
}

// Shows the window for the first time, centred, with the arrow over it and
// the screensaver kept off, and follows its frame from now on.
void ShowWindowFirstTime() {
    cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (cursor != nullptr) {
        SDL_SetCursor(cursor);
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_DisableScreenSaver();

    CentreWindow(FrameBorders{});
    SDL_ShowWindow(platform.window);
    SDL_RaiseWindow(platform.window);
    placementChecksLeft = kPlacementCheckPasses;
    FollowWindowFrame();
    ShowBackBuffer();
}

// --- Showing the picture at any scale -----------------------------------------

SDL_Texture* sharpBuffer = nullptr;  // the picture at a whole multiple of its size, filtered into the window
int sharpMultiple = 0;               // that multiple; 0 while there is no sharp buffer

// The sharp buffer at this multiple of the picture's size, made or remade
// as the window's size asks; null when it cannot be made.
SDL_Texture* SharpBuffer(int multiple) {
    if (multiple != sharpMultiple) {
        if (sharpBuffer != nullptr) {
            SDL_DestroyTexture(sharpBuffer);
        }
        sharpBuffer = SDL_CreateTexture(platform.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                        platform.screenWidth * multiple, platform.screenHeight * multiple);
        sharpMultiple = sharpBuffer != nullptr ? multiple : 0;
        if (sharpBuffer != nullptr) {
            SDL_SetTextureBlendMode(sharpBuffer, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(sharpBuffer, SDL_ScaleModeLinear);
        }
    }
    return sharpBuffer;
}

// At a whole multiple of the picture's size the back buffer itself, scaled
// nearest-neighbour, each picture pixel an even block. Between multiples,
// the back buffer copied nearest-neighbour to the next whole multiple above
// the place, to be filtered linearly down into it: the blocks stay even,
// with soft edges only where two meet, as emulators show old pictures.
SDL_Texture* PictureToShow(const SDL_Rect& place) {
    const bool wholeMultiple = place.w % platform.screenWidth == 0 && place.h % platform.screenHeight == 0 &&
                               place.w / platform.screenWidth == place.h / platform.screenHeight;
    if (wholeMultiple) {
        return platform.backBuffer;
    }
    SDL_Texture* sharp = SharpBuffer(place.w / platform.screenWidth + 1);
    if (sharp == nullptr) {
        return platform.backBuffer;
    }
    SDL_SetRenderTarget(platform.renderer, sharp);
    SDL_RenderCopy(platform.renderer, platform.backBuffer, nullptr, nullptr);
    return sharp;
}

void ForgetSharpBuffer() {
    if (sharpBuffer != nullptr) {
        SDL_DestroyTexture(sharpBuffer);
        sharpBuffer = nullptr;
    }
    sharpMultiple = 0;
}

// --- Start-up and shutdown -------------------------------------------------

// The random numbers start from the wall clock's milliseconds.
void SeedRandomFromClock() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const uint64_t milliseconds =
        static_cast<uint64_t>(wall.tv_sec) * 1000u + static_cast<uint64_t>(wall.tv_nsec) / 1000000u;
    SeedRandom(static_cast<uint32_t>(milliseconds) & kSeedBitsMask);
}

void LogStart() {
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(platform.renderer, &info);
    PlatformLog("video %s, renderer %s", driver != nullptr ? driver : "?",
                info.name != nullptr ? info.name : "?");
}

void TearDown() {
    CloseSound();
    CloseTextFace();
    ReleaseImages();
    ForgetSharpBuffer();
    if (platform.backBuffer != nullptr) {
        SDL_DestroyTexture(platform.backBuffer);
        platform.backBuffer = nullptr;
    }
    if (platform.renderer != nullptr) {
        SDL_DestroyRenderer(platform.renderer);
        platform.renderer = nullptr;
    }
    if (platform.window != nullptr) {
        SDL_DestroyWindow(platform.window);
        platform.window = nullptr;
    }
    if (cursor != nullptr) {
        SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    SDL_EnableScreenSaver();
    SDL_Quit();
    ReleaseSingleCopyLock();
    platform.started = false;
    platform.backBufferSelected = false;
    platform.assetLoads = 0;
    platform.assetFilesFound = 0;
    platform.assetFolder.clear();
    platform.assetsChecked = false;
    StopInput();
}

}  // namespace

// The window manager may tell the frame's size only after the window shows.
void FollowWindowFrame() {
    if (placementChecksLeft <= 0) {
        return;
    }
    placementChecksLeft -= 1;
    FrameBorders borders;
    if (SDL_GetWindowBordersSize(platform.window, &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0) {
        return;
    }
    if (borders != placedBorders) {
        CentreWindow(borders);
    }
}

void FollowDesktopScale() {
    const int percent = ReadDesktopScalePercent(platform.window);
    if (percent == desktopScalePercent) {
        return;
    }
    desktopScalePercent = percent;
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(platform.window);
    if (SDL_GetDisplayBounds(display >= 0 ? display : 0, &bounds) != 0) {
        return;
    }
    const SDL_Point size = FittedWindowSize(bounds, placedBorders);
    SDL_SetWindowSize(platform.window, size.x, size.y);
}

// --- The operations --------------------------------------------------------

int SetWindowed(int) {
    return 0;
}

int SetScreenMode(int width, int height, int, int) {
    if (platform.started || width <= 0 || height <= 0 || width > kMaxScreenSidePixels ||
        height > kMaxScreenSidePixels) {
        return -1;
    }
    platform.screenWidth = width;
    platform.screenHeight = height;
    return 0;
}

int SetWindowTitle(const char* text) {
    caption = text != nullptr ? text : "";
    if (platform.window != nullptr) {
        SDL_SetWindowTitle(platform.window, caption.c_str());
    }
    return 0;
}

int PlatformInit() {
    if (platform.started) {
        return -1;
    }
    if (!TakeSingleCopyLock()) {
        ReportAlreadyRunning();
        return -1;
    }
    StartLogging();
    SetVideoHints();
    if (!StartVideo()) {
        ReleaseSingleCopyLock();
        return -1;
    }
    platform.started = true;
    platform.closed = false;
    platform.active = true;
    if (!MakeWindowAndRenderer()) {
        TearDown();
        return -1;
    }
    OpenTextFace();
    ClearBackBuffer();
    ShowWindowFirstTime();
    StartPacing();
    platform.backBufferSelected = false;  // the caller selects the back buffer itself
    OpenSound();
    StartInput();
    SeedRandomFromClock();
    LogStart();
    return 0;
}

int PlatformEnd() {
    if (!platform.started) {
        return -1;
    }
    TearDown();
    return 0;
}

SDL_Rect PlacePicture(int width, int height) {
    if (width == platform.screenWidth && height == platform.screenHeight) {
        return {0, 0, width, height};
    }
    const int64_t widthFit = static_cast<int64_t>(height) * platform.screenWidth;
    const int64_t heightFit = static_cast<int64_t>(width) * platform.screenHeight;
    SDL_Rect place{0, 0, width, height};
    if (widthFit < heightFit) {
        place.w = static_cast<int>(widthFit / platform.screenHeight);
        place.x = (width - place.w) / 2;
    } else {
        place.h = static_cast<int>(heightFit / platform.screenWidth);
        place.y = (height - place.h) / 2;
    }
    return place;
}

void ShowBackBuffer() {
    int outputWidth = 0;
    int outputHeight = 0;
    // The window's size, read while it is the target: a renderer may
    // answer with its target's.
    SDL_SetRenderTarget(platform.renderer, nullptr);
    SDL_GetRendererOutputSize(platform.renderer, &outputWidth, &outputHeight);
    const SDL_Rect place = PlacePicture(outputWidth, outputHeight);
    SDL_Texture* shown = PictureToShow(place);
    SDL_SetRenderTarget(platform.renderer, nullptr);
    SDL_SetRenderDrawColor(platform.renderer, 0, 0, 0, 255);
    if (place.w != outputWidth || place.h != outputHeight) {
        SDL_RenderClear(platform.renderer);
    }
    SDL_RenderCopy(platform.renderer, shown, nullptr, &place);
    SDL_RenderPresent(platform.renderer);
    SDL_SetRenderTarget(platform.renderer, platform.backBuffer);
}

int SetDrawTarget(int target) {
    if (!HoldWhileInactive()) {
        return -1;
    }
    if (target != kBackBufferTarget) {
        return -1;
    }
    platform.backBufferSelected = true;
    return 0;
}

// --- Test and benchmark hooks (platform/testing.h) -----------------------

int ReadBackBuffer(uint32_t* pixels) {
    if (!platform.started || pixels == nullptr) {
        return -1;
    }
    return SDL_RenderReadPixels(platform.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels,
                                platform.screenWidth * static_cast<int>(sizeof(uint32_t)));
}

int ReleaseLoadedAssets() {
    if (!platform.started) {
        return -1;
    }
    ReleaseSounds();
    ReleaseImages();
    return 0;
}

void RecordBackBufferSteps(std::vector<BackBufferStep>* steps) {
    platform.recordedSteps = steps;
}

void RecordStep(const BackBufferStep& step) {
    platform.recordedSteps->push_back(step);
}

void* BackBufferRenderer() {
    return platform.renderer;
}
