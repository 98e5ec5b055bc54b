// The window and the frame loop over SDL2: start-up and shutdown, the
// single-copy lock, window messages and the hold while the window is
// inactive, presenting and pacing, and keyboard and mouse buttons.
//
// A pass of the loop lasts one refresh. Where presenting waits for the
// vertical blank the pass is already that long; where it returns at once
// (Xvfb, software surfaces, drivers ignoring the swap interval) the interval
// since the last pass is short and PresentFrame sleeps to the next refresh of
// a steady grid, so passes keep the display's rate without drifting from it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/testing.h"

PlatformState platform;

namespace {

constexpr int kFallbackRefreshHz = 60;            // when the display does not say
constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kPacingToleranceNs = 250000;    // passes this much short of a refresh still count as waited
constexpr unsigned long kPacingTimerSlackNs = 1000;   // how late the pacing sleep may wake
constexpr int kHoldWaitMs = 200;                   // longest wait for a message while held
constexpr int kPlacementCheckPasses = 120;         // follow the frame's size for two seconds
constexpr int kMaxScreenSidePixels = 8192;         // larger drawing surfaces are refused
constexpr uint32_t kSeedBitsMask = 0x7fffffffu;    // the seed takes the clock's low 31 bits

// Keyboard scan codes (set 1, as the game's key codes are) to SDL's.
constexpr SDL_Scancode kScanCodes[] = {
    SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_1, SDL_SCANCODE_2,
    SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6,
    SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0,
    SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB,
    SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
    SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I,
    SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_RETURN, SDL_SCANCODE_LCTRL, SDL_SCANCODE_A, SDL_SCANCODE_S,
    SDL_SCANCODE_D, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
    SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_SEMICOLON,
    SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_GRAVE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_BACKSLASH,
    SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
    SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M, SDL_SCANCODE_COMMA,
    SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_KP_MULTIPLY,
    SDL_SCANCODE_LALT, SDL_SCANCODE_SPACE, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_F1,
    SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4, SDL_SCANCODE_F5,
    SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9,
    SDL_SCANCODE_F10, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_KP_7,
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_4,
    SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_1,
    SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_PERIOD,
    SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_F11,
    SDL_SCANCODE_F12,
};
constexpr int kScanCodeCount = static_cast<int>(sizeof(kScanCodes) / sizeof(kScanCodes[0]));

Display* x11Display = nullptr;  // SDL's own connection, where the window lives on X11
Window x11Window = 0;           // the game's window there
bool fingerDown = false;        // a finger is on a touch screen
float fingerX = 0.0f;           // its place across the window, 0 to 1
float fingerY = 0.0f;

// On X11 the pointer is asked of the server itself: SDL's own idea of it
// stops at the window's edge and goes stale after pointer warps.
void FindX11Window() {
    x11Display = nullptr;
    x11Window = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(platform.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        x11Display = info.info.x11.display;
        x11Window = info.info.x11.window;
    }
}

// --- The single-copy lock ----------------------------------------------

bool IsOwnDirectory(const char* path) {
    struct stat info {};
    return path != nullptr && path[0] == '/' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid();
}

// The per-user runtime directory where there is one, else the temporary one.
std::string LockFilePath() {
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    if (IsOwnDirectory(runtime)) {
        return std::string(runtime) + "/solmeto.lock";
    }
    const char* temporary = SDL_getenv("TMPDIR");
    std::string directory = "/tmp";
    struct stat info {};
    if (temporary != nullptr && temporary[0] == '/' && stat(temporary, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        directory = temporary;
    }
    return directory + "/solmeto-" + std::to_string(getuid()) + ".lock";
}

// false when another copy holds the lock. A lock that cannot be made at all
// (read-only or foreign file) lets the game run unguarded rather than not at all.
bool TakeSingleCopyLock() {
    const std::string path = LockFilePath();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        PlatformLog("cannot open the lock file %s: %s", path.c_str(), std::strerror(errno));
        return true;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        PlatformLog("the lock file %s is not this user's own file", path.c_str());
        close(fd);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (!held) {
            PlatformLog("cannot lock %s: %s", path.c_str(), std::strerror(errno));
        }
        close(fd);
        return !held;
    }
    platform.lockFd = fd;
    return true;
}

void ReleaseSingleCopyLock() {
    if (platform.lockFd >= 0) {
        close(platform.lockFd);  // the file stays, so no other copy ever races its creation
        platform.lockFd = -1;
    }
}

// --- Window placement ----------------------------------------------------

// Puts the window, frame included, in the middle of the first display.
void CentreWindow(int left, int right, int top, int bottom) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        return;
    }
    const int outerWidth = platform.screenWidth + left + right;
    const int outerHeight = platform.screenHeight + top + bottom;
    // On a display smaller than the window the caption stays on the screen.
    const int outerX = bounds.x + SDL_max(0, (bounds.w - outerWidth) / 2);
    const int outerY = bounds.y + SDL_max(0, (bounds.h - outerHeight) / 2);
    SDL_SetWindowPosition(platform.window, outerX + left, outerY + top);
    platform.placedBorderLeft = left;
    platform.placedBorderRight = right;
    platform.placedBorderTop = top;
    platform.placedBorderBottom = bottom;
}

// The window manager may tell the frame's size only after the window shows.
void FollowWindowFrame() {
    if (platform.placementChecksLeft <= 0) {
        return;
    }
    platform.placementChecksLeft -= 1;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(platform.window, &top, &left, &bottom, &right) != 0) {
        return;
    }
    if (left != platform.placedBorderLeft || right != platform.placedBorderRight ||
        top != platform.placedBorderTop || bottom != platform.placedBorderBottom) {
        CentreWindow(left, right, top, bottom);
    }
}

void ReadRefreshPeriod() {
    SDL_DisplayMode mode{};
    int index = SDL_GetWindowDisplayIndex(platform.window);
    int hz = 0;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) {
        hz = mode.refresh_rate;
    }
    if (hz <= 0) {
        hz = kFallbackRefreshHz;
    }
    platform.refreshPeriodNs = kNsPerSecond / static_cast<uint64_t>(hz);
}

// --- Messages and the hold -------------------------------------------------

void UpdateActive() {
    if (!platform.focusMatters) {
        platform.active = true;
        return;
    }
    const Uint32 flags = SDL_GetWindowFlags(platform.window);
    platform.active = (flags & SDL_WINDOW_INPUT_FOCUS) != 0 &&
                      (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

// Shows the back buffer, letterboxed when the window is not at its own size.
void ShowBackBuffer() {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_SetRenderTarget(platform.renderer, nullptr);
    SDL_SetRenderDrawColor(platform.renderer, 0, 0, 0, 255);
    SDL_GetRendererOutputSize(platform.renderer, &outputWidth, &outputHeight);
    if (outputWidth == platform.screenWidth && outputHeight == platform.screenHeight) {
        SDL_RenderCopy(platform.renderer, platform.backBuffer, nullptr, nullptr);
    } else {
        SDL_RenderClear(platform.renderer);
        const int64_t widthFit = static_cast<int64_t>(outputHeight) * platform.screenWidth;
        const int64_t heightFit = static_cast<int64_t>(outputWidth) * platform.screenHeight;
        SDL_Rect place{0, 0, outputWidth, outputHeight};
        if (widthFit < heightFit) {
            place.w = static_cast<int>(widthFit / platform.screenHeight);
            place.x = (outputWidth - place.w) / 2;
        } else {
            place.h = static_cast<int>(heightFit / platform.screenWidth);
            place.y = (outputHeight - place.h) / 2;
        }
        SDL_RenderCopy(platform.renderer, platform.backBuffer, nullptr, &place);
    }
    SDL_RenderPresent(platform.renderer);
    SDL_SetRenderTarget(platform.renderer, platform.backBuffer);
}

int ButtonBit(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return kLeftButtonBit;
        case SDL_BUTTON_RIGHT:
            return kRightButtonBit;
        case SDL_BUTTON_MIDDLE:
            return kMiddleButtonBit;
        default:
            return 0;
    }
}

void HandleEvent(const SDL_Event& event, bool holding) {
    switch (event.type) {
        case SDL_QUIT:
            platform.closed = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                platform.closed = true;
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED && holding) {
                ShowBackBuffer();  // a held window keeps its last picture
            } else if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                ReadRefreshPeriod();
            }
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.scancode > SDL_SCANCODE_UNKNOWN &&
                event.key.keysym.scancode < SDL_NUM_SCANCODES) {
                platform.keysPressedSincePump[event.key.keysym.scancode] = true;
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
            fingerDown = true;
            fingerX = event.tfinger.x;
            fingerY = event.tfinger.y;
            break;
        case SDL_FINGERUP:
            fingerDown = SDL_GetNumTouchFingers(event.tfinger.touchId) > 0;
            break;
        case SDL_MOUSEBUTTONDOWN:
            platform.buttonsPressedSincePump |= static_cast<uint32_t>(ButtonBit(event.button.button));
            break;
        default:
            break;
    }
}

void DrainEvents(bool holding) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleEvent(event, holding);
    }
}

// --- Logging ---------------------------------------------------------------

void SilenceSdlLog(void*, int, SDL_LogPriority, const char*) {}

void TearDown() {
    CloseSound();
    CloseTextFace();
    ReleaseImages();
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
    if (platform.cursor != nullptr) {
        SDL_FreeCursor(platform.cursor);
        platform.cursor = nullptr;
    }
    SDL_EnableScreenSaver();
    SDL_Quit();
    ReleaseSingleCopyLock();
    platform.started = false;
    platform.backBufferSelected = false;
    x11Display = nullptr;
    x11Window = 0;
    fingerDown = false;
}

SDL_Window* MakeWindow() {
    return SDL_CreateWindow(platform.caption.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                            SDL_WINDOWPOS_CENTERED_DISPLAY(0), platform.screenWidth,
                            platform.screenHeight, SDL_WINDOW_HIDDEN);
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

// false when the window is on an X server that offers no direct rendering
// (no DRI3, DRI2 or NVIDIA GLX extension, as on Xvfb or a remote display):
// OpenGL there can only run on the processor, and finding that out by making
// a context costs a fifth of a second.
bool MayHaveGraphicsCard(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) {
            return true;
        }
    }
    return false;
}

// Makes the window and its renderer: a graphics card's, waiting for the
// vertical blank, where there is one; else software drawing.
bool MakeWindowAndRenderer() {
    const bool driverNamed = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    platform.window = MakeWindow();
    if (platform.window == nullptr) {
        PlatformLog("no window: %s", SDL_GetError());
        return false;
    }
    if (!driverNamed && !MayHaveGraphicsCard(platform.window)) {
        PlatformLog("no direct rendering on this display; drawing in software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
        platform.renderer = SDL_CreateRenderer(
            platform.window, -1,
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    }
    if (platform.renderer != nullptr && !driverNamed && RendererIsSoftwareGl(platform.renderer)) {
        PlatformLog("OpenGL runs in software here; drawing in software instead");
        SDL_DestroyRenderer(platform.renderer);
        platform.renderer = nullptr;
        SDL_DestroyWindow(platform.window);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        platform.window = MakeWindow();
        if (platform.window == nullptr) {
            PlatformLog("no window: %s", SDL_GetError());
            return false;
        }
    }
    if (platform.renderer == nullptr) {
        platform.renderer = SDL_CreateRenderer(platform.window, -1,
                                               SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (platform.renderer == nullptr) {
        PlatformLog("no renderer: %s", SDL_GetError());
        return false;
    }
    platform.backBuffer =
        SDL_CreateTexture(platform.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                          platform.screenWidth, platform.screenHeight);
    if (platform.backBuffer == nullptr) {
        PlatformLog("no back buffer: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace

uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

void PlatformLog(const char* format, ...) {
    if (!platform.logEnabled) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::fputs("solmeto: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

bool HoldWhileInactive() {
    if (!platform.started || platform.closed) {
        return false;
    }
    if (platform.active) {
        return true;
    }
    PauseSounds();
    while (!platform.closed && !platform.active) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kHoldWaitMs)) {
            HandleEvent(event, true);
            DrainEvents(true);
        }
        UpdateActive();
    }
    ResumeSounds();
    platform.lastFrameEndNs = 0;  // time spent held is no frame to make up
    return !platform.closed;
}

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
    platform.caption = text != nullptr ? text : "";
    if (platform.window != nullptr) {
        SDL_SetWindowTitle(platform.window, platform.caption.c_str());
    }
    return 0;
}

int SetLogFileEnabled(int enabled) {
    platform.logEnabled = enabled != 0;
    return 0;
}

int PlatformInit() {
    if (platform.started) {
        return -1;
    }
    if (!TakeSingleCopyLock()) {
        return -1;
    }
    if (!platform.logEnabled) {
        SDL_LogSetOutputFunction(SilenceSdlLog, nullptr);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, platform.caption.c_str());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        PlatformLog("no video: %s", SDL_GetError());
        ReleaseSingleCopyLock();
        return -1;
    }
    platform.started = true;
    platform.closed = false;
    platform.active = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    platform.focusMatters = driver == nullptr ||
                            (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0);

    if (!MakeWindowAndRenderer()) {
        TearDown();
        return -1;
    }
    SDL_SetTextureBlendMode(platform.backBuffer, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(platform.renderer, platform.backBuffer);
    SDL_SetRenderDrawColor(platform.renderer, 0, 0, 0, 255);
    SDL_RenderClear(platform.renderer);

    platform.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (platform.cursor != nullptr) {
        SDL_SetCursor(platform.cursor);
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_DisableScreenSaver();

    CentreWindow(0, 0, 0, 0);
    SDL_ShowWindow(platform.window);
    SDL_RaiseWindow(platform.window);
    platform.placementChecksLeft = kPlacementCheckPasses;
    FollowWindowFrame();
    ShowBackBuffer();

    ReadRefreshPeriod();
    platform.lastFrameEndNs = 0;
    // Wake from the pacing sleep within microseconds, not the default 50.
    prctl(PR_SET_TIMERSLACK, kPacingTimerSlackNs);
    platform.backBufferSelected = false;  // the caller selects the back buffer itself

    OpenSound();
    OpenTextFace();
    FindX11Window();

    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const uint64_t milliseconds =
        static_cast<uint64_t>(wall.tv_sec) * 1000u + static_cast<uint64_t>(wall.tv_nsec) / 1000000u;
    SeedRandom(static_cast<uint32_t>(milliseconds) & kSeedBitsMask);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(platform.renderer, &info);
    PlatformLog("video %s, renderer %s, refresh every %llu ns", driver != nullptr ? driver : "?",
                info.name != nullptr ? info.name : "?",
                static_cast<unsigned long long>(platform.refreshPeriodNs));
    return 0;
}

int PlatformEnd() {
    if (!platform.started) {
        return -1;
    }
    TearDown();
    return 0;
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

int ClearScreen() {
    if (!HoldWhileInactive() || !platform.backBufferSelected) {
        return -1;
    }
    SDL_SetRenderDrawColor(platform.renderer, 0, 0, 0, 255);
    SDL_RenderClear(platform.renderer);
    if (IsRecordingSteps()) {
        RecordStep({BackBufferStep::Clear, nullptr, SDL_BLENDMODE_NONE, 0, 0, 0, 0, 0.0, 0, 0});
    }
    return 0;
}

int PresentFrame() {
    if (!HoldWhileInactive()) {
        return -1;
    }
    ShowBackBuffer();
    const uint64_t now = NowNs();
    if (platform.pacingOn && platform.lastFrameEndNs != 0 &&
        now - platform.lastFrameEndNs + kPacingToleranceNs < platform.refreshPeriodNs) {
        // Presenting did not wait for the display: wait for the next refresh
        // of a steady grid here, as a display's vertical blank would.
        const uint64_t deadline = platform.refreshGridNs + platform.refreshPeriodNs;
        const timespec until{static_cast<time_t>(deadline / kNsPerSecond),
                             static_cast<long>(deadline % kNsPerSecond)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        platform.refreshGridNs = deadline;
        platform.lastFrameEndNs = NowNs();
    } else {
        // Presenting waited, or the pass took a whole refresh: the grid starts here.
        platform.refreshGridNs = now;
        platform.lastFrameEndNs = now;
    }
    return 0;
}

int PumpMessages() {
    if (!platform.started || platform.closed) {
        return -1;
    }
    platform.buttonsPressedSincePump = 0;
    std::memset(platform.keysPressedSincePump, 0, sizeof(platform.keysPressedSincePump));
    DrainEvents(false);
    UpdateActive();
    FollowWindowFrame();
    HoldWhileInactive();
    return platform.closed ? -1 : 0;
}

int IsKeyDown(int keyCode) {
    if (!HoldWhileInactive() || keyCode <= 0 || keyCode >= kScanCodeCount) {
        return 0;
    }
    const SDL_Scancode code = kScanCodes[keyCode];
    if (code == SDL_SCANCODE_UNKNOWN) {
        return 0;
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return (keys[code] != 0 || platform.keysPressedSincePump[code]) ? 1 : 0;
}

int GetMouseButtons() {
    if (!HoldWhileInactive()) {
        return 0;
    }
    const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    int buttons = 0;
    if (held & SDL_BUTTON_LMASK) {
        buttons |= kLeftButtonBit;
    }
    if (held & SDL_BUTTON_RMASK) {
        buttons |= kRightButtonBit;
    }
    if (held & SDL_BUTTON_MMASK) {
        buttons |= kMiddleButtonBit;
    }
    return buttons | static_cast<int>(platform.buttonsPressedSincePump);
}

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

int GetMousePosition(int* x, int* y) {
    int pointerX = 0;
    int pointerY = 0;
    if (HoldWhileInactive()) {
        if (fingerDown) {
            pointerX = static_cast<int>(fingerX * static_cast<float>(platform.screenWidth));
            pointerY = static_cast<int>(fingerY * static_cast<float>(platform.screenHeight));
        } else if (SDL_GetMouseFocus() == platform.window) {
            // Over the window SDL follows the pointer from its motion
            // events, with no round trip to the X server.
            SDL_GetMouseState(&pointerX, &pointerY);
        } else {
            // Outside it, only the server knows where the pointer is.
            Window root = 0;
            Window child = 0;
            int rootX = 0;
            int rootY = 0;
            unsigned int mask = 0;
            if (x11Display == nullptr ||
                !XQueryPointer(x11Display, x11Window, &root, &child, &rootX, &rootY, &pointerX,
                               &pointerY, &mask)) {
                int windowX = 0;
                int windowY = 0;
                SDL_GetGlobalMouseState(&pointerX, &pointerY);
                SDL_GetWindowPosition(platform.window, &windowX, &windowY);
                pointerX -= windowX;
                pointerY -= windowY;
            }
        }
    }
    if (x != nullptr) {
        *x = pointerX;
    }
    if (y != nullptr) {
        *y = pointerY;
    }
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

void SetPacing(bool on) {
    platform.pacingOn = on;
}

uint64_t RefreshPeriodNs() {
    return platform.refreshPeriodNs;
}
