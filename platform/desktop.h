// What the platform asks of the system its window is on, beyond SDL: the
// video driver and what SDL reads as its video starts, why the video could
// not start, advice on rendering, the window manager, the desktop's scale,
// the pointer once it has left the window, and the start-failure box.
// Each system answers it in a file of its own:
//   Linux (X and Wayland)  platform/desktop_linux.cpp
//   Windows                platform/desktop_win32.cpp
//   the browser            platform/desktop_web.cpp
// The shared platform files call only these, and speak SDL for the rest.
#pragma once

struct SDL_Window;

// Chooses SDL's video driver and sets what SDL reads for the game's windows
// as its video starts (their class is the application's id), before
// SDL_Init. A driver named in SDL_VIDEODRIVER is kept. false when there is
// no desktop to open a window on at all.
bool PrepareVideo(const char* applicationId);

// Writes the one start-failure line for a video that would not start
// (PrepareVideo refused, or SDL_Init failed), in this system's terms.
void ReportVideoFailure();

// What the system says of the renderer to try for the window.
enum class RenderingAdvice {
    kNone,                // nothing to say: a graphics card's renderer first
    kSoftwareOnly,        // OpenGL could only run on the processor here: draw in software
    kCheckForSoftwareGl,  // a graphics card may be there, or OpenGL in software: check which
};
RenderingAdvice ReadRenderingAdvice(SDL_Window* window);

// false when nothing but the game itself gives its window the focus (an X
// display without a window manager).
bool HasWindowManager(SDL_Window* window);

// The scale the desktop asks for, in percent of the picture's own pixels
// (150 at 144 dots per inch), from 100 to 800; 100 when it does not say.
// In the page, the whole multiple its canvas is drawn at, in percent.
int ReadDesktopScalePercent(SDL_Window* window);

// false where the window is never fitted to the display: the page, which
// sizes the canvas on the page itself.
bool FitsWindowToDisplay();

// Starts following the pointer beyond the window's edge, where SDL stops
// reporting it; ForgetPointerOffWindow stops before the window goes.
void FollowPointerOffWindow(SDL_Window* window);
void ForgetPointerOffWindow();

// The pointer relative to the window's client area, negative or past its
// size when outside it. false when it cannot be read here, or the pointer
// is on another screen.
bool ReadPointerOffWindow(int* x, int* y);

// Shows the line that says why the game cannot start where the desktop
// expects a box for it (Windows, in the player's language); elsewhere the
// line on standard error, or the page, says it all, and nothing more is shown.
void ShowStartFailureBox(const char* line);

// Shows that none of the game's files was found in folder, and that the
// game plays on without its pictures and sounds, where the desktop expects
// a box for it (Windows, in the player's language; the box holds the game
// until it is dismissed); elsewhere the line on standard error says it.
void ShowMissingFilesBox(const char* folder);

// Gives the window the program's own icon where the system takes it from
// the window itself (Windows); elsewhere the desktop finds it by the
// application's id, and nothing is done.
void ShowProgramIcon(SDL_Window* window);
