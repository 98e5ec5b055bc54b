// The operations the game calls: window and frame loop, images, text,
// sound, input and random numbers. The game sees only these plain
// functions; the real build links their SDL2 implementation, the rule tests
// link a fake that records every call.
//
// Handles are 32-bit signed integers, -1 after a failed load. Every
// operation that the frame loop calls first holds while the game's window is
// inactive or minimised, so nothing advances until it is active again.
#pragma once

#include <cstdint>

// --- The values the operations take -------------------------------------

constexpr int kWindowed = 1;           // SetWindowed: in a window
constexpr int kBackBufferTarget = -2;  // SetDrawTarget: the back buffer that PresentFrame shows
constexpr int kEscapeScanCode = 1;     // IsKeyDown: the Escape key
constexpr int kLeftButtonBit = 1;      // GetMouseButtons: the left button, or a finger
constexpr int kRightButtonBit = 2;     // GetMouseButtons: the right button
constexpr int kMiddleButtonBit = 4;    // GetMouseButtons: the middle button
constexpr int kTransparent = 1;        // DrawImageRotated: leave out pure black
constexpr int kOpaque = 0;             // DrawImageRotated: draw black pixels too
constexpr int kMirrored = 1;           // DrawImageRotated: flipped left to right
constexpr int kUnmirrored = 0;         // DrawImageRotated: as stored
constexpr int kPlayOnce = 1;           // StartSound: the one play type, once through
constexpr int kFromStart = 1;          // StartSound: from the sound's beginning
constexpr int kShareWithNoSound = -1;  // LoadSoundFile: buffers of its own only
constexpr int kDefaultCharset = -1;    // SetTextFace: the platform's own character set
constexpr int kDefaultTextSize = -1;   // SetTextSize: the default size, 16
constexpr int kNoLoadFlag = 0;         // LoadImageFrames, LoadImageFile: the one flag
constexpr int kFilled = 1;             // DrawRect: filled rather than outlined

// --- Window, screen and frame loop -------------------------------------

// kWindowed runs the game in a window (the only mode this platform offers).
int SetWindowed(int windowed);
// Size of the drawing surface and the window's client area; the colour depth
// and refresh rate change a display's mode only in full screen.
int SetScreenMode(int width, int height, int colourBits, int refreshRate);
// Caption of the window; may be called before or after PlatformInit.
int SetWindowTitle(const char* text);
// 0 silences the platform's diagnostics on standard error from then on.
int SetLogFileEnabled(int enabled);
// Opens the window and prepares drawing, sound and input; 0 on success. -1,
// with everything it set up undone, when another copy of the game runs or no
// window or renderer can be made. Seeds the random generator once.
int PlatformInit();
// Closes the window, releases every image and sound; 0.
int PlatformEnd();
// kBackBufferTarget selects the back buffer that PresentFrame shows. Until it is selected,
// drawing goes nowhere. Any other value is refused with -1.
int SetDrawTarget(int target);
// Fills the whole back buffer with black.
int ClearScreen();
// Shows the back buffer at the display's first refresh at or after the next
// tick of a 60 Hz clock: one call per sixtieth of a second on any display
// (at 60 Hz, one per refresh).
int PresentFrame();
// Handles pending window messages; 0, or -1 once the window has been closed
// (and every time after). Holds while the window is inactive or minimised.
int PumpMessages();

// --- Input --------------------------------------------------------------

// 1 while the key with this keyboard scan code (kEscapeScanCode for Escape)
// is held, or was pressed since the last PumpMessages; else 0.
int IsKeyDown(int keyCode);
// Buttons held (or pressed since the last PumpMessages) as a bit set of
// kLeftButtonBit, kRightButtonBit and kMiddleButtonBit. A finger on a touch
// screen is the left button.
int GetMouseButtons();
// Where the pointer is, in pixels from the client area's top-left; negative
// or beyond the size when it lies outside. A finger on a touch screen is the
// pointer. Always 0.
int GetMousePosition(int* x, int* y);

// --- Images -------------------------------------------------------------

// Cuts a BMP into a grid of width x height frames numbered row by row from
// the top-left and writes count handles; 0. -1 when the file cannot be read
// or decoded or a frame starts outside the picture: every handle written is
// then invalid. A frame reaching past the edge is cut short there.
int LoadImageFrames(const char* path, int count, int columns, int rows, int width,
                    int height, int* handles, int flag);
// Handle of an image holding the whole BMP, or -1.
int LoadImageFile(const char* path, int flag);
// Draws the image with its centre at (x, y), scaled, turned clockwise by
// angle radians, flipped left to right first when mirror is kMirrored;
// transparent kTransparent leaves out pure black. 0, or -1 without drawing for an invalid handle.
int DrawImageRotated(int x, int y, double scale, double angle, int image, int transparent,
                     int mirror);

// --- Sound --------------------------------------------------------------

// Loads a WAV file whole into memory with bufferCount play buffers (1 to 10)
// of its own; shareWith kShareWithNoSound shares with no other sound. A handle, or -1.
int LoadSoundFile(const char* path, int bufferCount, int shareWith);
// Plays the sound once from its start (playType kPlayOnce) on the next of its play
// buffers in turn, stopping that buffer's earlier play. 0, or -1 for an
// invalid handle.
int StartSound(int sound, int playType, int fromStart);
// 1 while any play of the sound sounds, 0 when none does, -1 for an invalid
// handle.
int IsSoundPlaying(int sound);

// --- Random numbers -----------------------------------------------------

// 0 to n inclusive from the next MT19937 output r: floor(r * (n + 1) / 2^32).
int RandomUpTo(int n);

// --- Text and rectangles ----------------------------------------------

// Names the text face; charset kDefaultCharset leaves the character set to
// the platform. Called before PlatformInit, which makes the face.
int SetTextFace(const char* face, int charset);
// Size of the text that follows, pixels for one line without its leading;
// kDefaultTextSize is the default, 16.
int SetTextSize(int size);
// Draws one line of UTF-8 text with its left edge at x, unsmoothed: each
// pixel of a character in the colour, everything else untouched.
int DrawTextAt(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour);
// Formats as printf does, then draws as DrawTextAt.
int DrawFormattedTextAt(int x, int y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The colour value of 8-bit red, green and blue components.
uint32_t MakeColour(int red, int green, int blue);
// filled kFilled fills columns x1 <= x < x2 and rows y1 <= y < y2 (corners in
// either order), opaque, clipped to the screen.
int DrawRect(int x1, int y1, int x2, int y2, uint32_t colour, int filled);
