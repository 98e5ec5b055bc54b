// What the platform asks of an X display beyond SDL (platform/x11.cpp).
// Each operation does nothing, or answers as if there were no X display,
// when the window is elsewhere (Wayland, offscreen, dummy).
#pragma once

struct SDL_Window;

// Sets what SDL reads for its X windows when its video starts: the window's
// class (unless the environment already names one) and that the desktop's
// compositor keeps running while the game shows.
void PrepareXVideo(const char* windowClass);

// What the window's X server says of rendering on a graphics card.
enum class XRendering {
    kNotOnX,    // the window is not on an X display: X has nothing to say
    kIndirect,  // the server offers no direct rendering: OpenGL can only run on the processor
    kDirect,    // the server offers direct rendering, on a graphics card or in software
};
XRendering ReadXRendering(SDL_Window* window);

// false when the window is on an X display without a window manager: there
// nothing but the game itself gives its window the focus.
bool HasWindowManager(SDL_Window* window);

// The whole multiple of its pixels the window's X desktop asks for: GDK_SCALE
// where it is set, else Xft.dpi in the server's resource database over 96;
// 1 when neither says, or off an X display.
int ReadDesktopScale(SDL_Window* window);

// Finds the window's X connection, so that the pointer can be read off the
// window; ForgetServerPointer forgets it before the window goes.
void FollowServerPointer(SDL_Window* window);
void ForgetServerPointer();

// The pointer relative to the window's client area, negative or past its
// size when outside it. false when the window is not on an X display or the
// pointer is on another screen.
bool ReadServerPointer(int* x, int* y);
