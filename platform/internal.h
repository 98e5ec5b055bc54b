// What the SDL platform's parts share: the window, renderer and back buffer,
// the settings recorded before start-up, and the hold while the window is
// inactive. Only platform/*.cpp include this.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_pacing.h"

struct BackBufferStep;  // one drawing step, as platform/testing.h describes it

// Positions farther than this from the screen draw nothing (and overflow nothing).
constexpr int64_t kFarOffScreenPixels = 1 << 20;

struct PlatformState {
    // Settings recorded before PlatformInit.
    int screenWidth = 640;        // drawing surface and client area, pixels
    int screenHeight = 480;
    bool logEnabled = true;       // diagnostics go to standard error
    std::string caption;          // window caption, UTF-8
    std::string textFace;         // face name asked for by the game, UTF-8

    // Running platform.
    bool started = false;         // PlatformInit succeeded and PlatformEnd has not run
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* backBuffer = nullptr;     // what PresentFrame shows
    SDL_Cursor* cursor = nullptr;          // the arrow shown over the window
    bool backBufferSelected = false;       // drawing goes to the back buffer
    bool focusMatters = true;     // false for drivers without a desktop (dummy, offscreen)
    bool active = true;           // the window has the focus and is shown and not minimised
    bool closed = false;          // the window was closed; PumpMessages says -1 from now on
    int lockFd = -1;              // the single-copy lock, held open for the whole run

    // Frame pacing.
    bool pacingOn = true;         // PresentFrame keeps passes to 60 a second
    uint64_t refreshPeriodNs = 0; // one refresh of the window's display; 0 when it does not say
    PacingState pacing;           // the 60 Hz grid and what presenting was seen to do
    uint64_t lastPresentNs = 0;   // when a frame was last handed to the display

    // Window placement: centred again once the window manager's frame is known.
    int placedBorderLeft = 0;     // frame sizes used for the last centring
    int placedBorderRight = 0;
    int placedBorderTop = 0;
    int placedBorderBottom = 0;
    int placementChecksLeft = 0;  // passes during which frame changes are still followed

    // Presses seen since the last PumpMessages, so that a tap between two
    // frames still counts as held once.
    uint32_t buttonsPressedSincePump = 0;  // GetMouseButtons bits
    bool keysPressedSincePump[SDL_NUM_SCANCODES] = {};

    // Test and benchmark hooks.
    std::vector<BackBufferStep>* recordedSteps = nullptr;  // the benchmark's steps, or null
};

extern PlatformState platform;

// The game's application id: its window class, menu entry and icon name.
constexpr const char* kApplicationId = "io.github.solmeto.Solmeto";

// Writes one diagnostic line to standard error while logging is enabled.
void PlatformLog(const char* format, ...) SDL_PRINTF_VARARG_FUNC(1);
// Writes the one line that says why the platform cannot start, whether or
// not logging is enabled.
void ReportStartFailure(const char* format, ...) SDL_PRINTF_VARARG_FUNC(1);

// The single-copy lock: false when another copy of the game holds it, after
// asking that copy's window to come to the front. A lock that cannot be made
// at all (a foreign or planted file) lets the game run unguarded.
bool TakeSingleCopyLock();
void ReleaseSingleCopyLock();

// Returns at once while the window is active; otherwise handles window
// messages, with every sound paused, until it is active again or closed.
// false once the window is closed.
bool HoldWhileInactive();

// true while a benchmark collects the drawing steps made into the back
// buffer. A draw tests it first and builds its step only then, so drawing
// costs nothing more when no benchmark runs.
inline bool IsRecordingSteps() {
    return platform.recordedSteps != nullptr;
}
// Adds a drawing step to the benchmark's list; only while IsRecordingSteps.
void RecordStep(const BackBufferStep& step);

// Monotonic clock in nanoseconds.
uint64_t NowNs();

// Shows the back buffer in the window, letterboxed when the window is not at
// its own size; waits for the vertical blank where the renderer does.
void ShowBackBuffer();
// Reads the refresh period of the display that shows the window.
void ReadRefreshPeriod();

// Input: StartInput finds the window's X11 connection, if any; events are
// noted one by one; presses seen since the last PumpMessages are forgotten
// as the next one starts.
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
// Starts choosing the text face on a thread of its own. OpenTextFace waits
// for it and opens the face, the first time a text operation needs it.
void StartChoosingTextFace();
void OpenTextFace();
void CloseTextFace();
