// What the SDL platform's parts share: the window, renderer and back buffer,
// the settings recorded before start-up, and the operations one part offers
// the others. Each file keeps the state only it uses to itself. Only
// platform/*.cpp and the tests of the platform's insides include this.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

struct BackBufferStep;  // one drawing step, as platform/testing.h describes it

// Positions farther than this from the screen draw nothing (and overflow nothing).
constexpr int64_t kFarOffScreenPixels = 1 << 20;

struct PlatformState {
    // Settings recorded before PlatformInit.
    int screenWidth = 640;        // drawing surface and client area, pixels
    int screenHeight = 480;       // as screenWidth

    // Running platform.
    bool started = false;         // PlatformInit succeeded and PlatformEnd has not run
    SDL_Window* window = nullptr;          // the game's one window
    SDL_Renderer* renderer = nullptr;      // draws into the back buffer and the window
    SDL_Texture* backBuffer = nullptr;     // what PresentFrame shows
    bool backBufferSelected = false;       // drawing goes to the back buffer
    bool active = true;           // the window has the focus and is shown and not minimised
    bool closed = false;          // the window was closed; PumpMessages says -1 from now on
    int assetLoads = 0;           // asset files the game has asked to load since start-up
    int assetFilesFound = 0;      // of them, those whose path named anything at all
    std::string assetFolder;      // the folder the first of them was looked for in
    bool assetsChecked = false;   // the player has been told, or had nothing to be told

    // Test and benchmark hooks.
    std::vector<BackBufferStep>* recordedSteps = nullptr;  // the benchmark's steps, or null
};

extern PlatformState platform;

// The game's application id: its window class, menu entry and icon name.
constexpr const char* kApplicationId = "io.github.solmeto.Solmeto";

// Silences SDL's own messages unless logging is enabled; before SDL starts.
void StartLogging();
// Writes one diagnostic line to standard error while logging is enabled.
void PlatformLog(const char* format, ...) SDL_PRINTF_VARARG_FUNC(1);
// Writes the one line that says why the platform cannot start, whether or
// not logging is enabled.
void ReportStartFailure(const char* format, ...) SDL_PRINTF_VARARG_FUNC(1);
// Says on standard error, and nowhere else, that another copy runs.
void ReportAlreadyRunning();
// Notes an asset file the game asks to load, before it is opened.
void NoteAssetLoad(const char* path);
// Once the game has asked for its files, at the next PumpMessages: when not
// one of them was found, tells the player which folder was looked in
// (a line on standard error, and ShowMissingFilesBox), and the game plays
// on without them. A single
// missing or spoilt file is not told.
void CheckAssetsOnce();

// The single-copy lock: false when another copy of the game holds it, after
// asking that copy to bring its window to the front. A lock that cannot be
// made at all (a foreign or planted file) lets the game run unguarded.
bool TakeSingleCopyLock();
void ReleaseSingleCopyLock();
// true once after a second copy asked for the window to come to the front.
bool TakeRaiseRequest();

// Window messages (messages.cpp): StartMessages tells, once SDL's video
// has started, whether the window's focus matters on its driver.
void StartMessages();
// Returns at once while the window is active; otherwise handles window
// messages, with every sound paused, until it is active again or closed.
// false once the window is closed.
bool HoldWhileInactive();
// Centres the window again while the window manager's frame around it is
// still changing, for the first passes after it shows (window.cpp).
void FollowWindowFrame();
// Sizes the window for the scale of the display it has moved to, where that
// differs (a monitor of another DPI on Windows), keeping its place.
void FollowDesktopScale();

// true while a benchmark collects the drawing steps made into the back
// buffer. A draw tests it first and builds its step only then, so drawing
// costs nothing more when no benchmark runs.
inline bool IsRecordingSteps() {
    return platform.recordedSteps != nullptr;
}
// Adds a drawing step to the benchmark's list; only while IsRecordingSteps.
void RecordStep(const BackBufferStep& step);

// Where the picture goes in an area of this size (the window's, in its own
// units or in pixels): whole where the area is the picture's size, else
// the largest rectangle of the picture's shape, centred.
SDL_Rect PlacePicture(int width, int height);
// Shows the back buffer in the window, into the place above, the rest
// black; waits for the vertical blank where the renderer does.
void ShowBackBuffer();
// Pacing (frame_pacing.cpp): StartPacing reads the display's refresh and
// starts a new grid as the window first shows; RestartFramePacing starts a
// new one after a hold, when time spent held is no frame to make up;
// ReadRefreshPeriod follows the window to another display; WaitForInputRead
// starts a pass, sleeping until its input is to be read.
void StartPacing();
void RestartFramePacing();
void ReadRefreshPeriod();
void WaitForInputRead();

// Input: StartInput follows the window once it is made; events are noted
// one by one; presses seen since the last PumpMessages are forgotten as the
// next one starts.
void StartInput();
void StopInput();
void NoteInputEvent(const SDL_Event& event);
void ForgetPressesSincePump();

// Images and sound, set up and torn down with the platform.
void ReleaseImages();
void OpenSound();
void CloseSound();
// Halts and frees every sound and its play buffers; the device stays open.
void ReleaseSounds();
void PauseSounds();
void ResumeSounds();
// Chooses and opens the text face the game named, as the platform starts;
// closes it as the platform ends.
void OpenTextFace();
void CloseTextFace();
