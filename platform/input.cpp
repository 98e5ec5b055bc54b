// The input the game reads: Escape, the three mouse buttons and the
// pointer, each held now or pressed since the last PumpMessages, the buttons
// read once a frame. Window messages are handed here one by one by
// NoteInputEvent. On a touch screen SDL moves its mouse with the first
// finger and holds the left button while it is down, so a finger is read
// as the mouse: the finger events' own places are not, because SDL's
// renderer measures them against the render target, which is the back
// buffer and not the window whenever the window is scaled.
//
// Off the window the pointer is asked of the system itself (an X server,
// Windows, the page: platform/desktop.h): SDL's own idea of it stops at the
// window's edge and goes stale after pointer warps, while the title
// screen's rows follow the pointer beyond the window, where its position
// reads negative or past the window's size.
#include <SDL.h>

#include "platform/desktop.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace {

// Presses seen since the last PumpMessages, so that a tap between two
// frames still counts as held once.
uint32_t buttonsPressedSincePump = 0;  // GetMouseButtons bits
// A button the last frame read as held, let go and pressed again before the
// next: that frame reads it up, so that the game sees the release, and the
// new press comes a frame later. Without this a quick second click would
// read as one long press.
uint32_t buttonsReleasedSincePump = 0;  // let go since the last PumpMessages
uint32_t buttonsReadLastFrame = 0;      // what the frame before this one read
uint32_t buttonsPressedNextFrame = 0;   // presses held back for the next frame
bool buttonsReadThisFrame = false;      // this frame's reading is taken ...
uint32_t buttonsThisFrame = 0;          // ... and is this
bool escapePressedSincePump = false;   // Escape went down, even if it is up again

}  // namespace

void StartInput() {
    FollowPointerOffWindow(platform.window);
}

void StopInput() {
    ForgetPointerOffWindow();
    buttonsReadLastFrame = 0;
    buttonsPressedNextFrame = 0;
    buttonsReadThisFrame = false;
}

void ForgetPressesSincePump() {
    if (buttonsReadThisFrame) {
        buttonsReadLastFrame = buttonsThisFrame;
    }
    buttonsReadThisFrame = false;
    buttonsPressedSincePump = buttonsPressedNextFrame;
    buttonsPressedNextFrame = 0;
    buttonsReleasedSincePump = 0;
    escapePressedSincePump = false;
}

namespace {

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

}  // namespace

void NoteInputEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            escapePressedSincePump |= event.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
            break;
        case SDL_MOUSEBUTTONDOWN:
            buttonsPressedSincePump |= static_cast<uint32_t>(ButtonBit(event.button.button));
            break;
        case SDL_MOUSEBUTTONUP:
            buttonsReleasedSincePump |= static_cast<uint32_t>(ButtonBit(event.button.button));
            break;
        default:
            break;
    }
}

// Escape is the one key the game asks for; every other key reads as up.
int IsKeyDown(int keyCode) {
    if (!HoldWhileInactive() || keyCode != kEscapeScanCode) {
        return 0;
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return (keys[SDL_SCANCODE_ESCAPE] != 0 || escapePressedSincePump) ? 1 : 0;
}

int GetMouseButtons() {
    if (!HoldWhileInactive()) {
        return 0;
    }
    if (buttonsReadThisFrame) {
        return static_cast<int>(buttonsThisFrame);
    }
    const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    uint32_t buttons = buttonsPressedSincePump;
    if (held & SDL_BUTTON_LMASK) {
        buttons |= kLeftButtonBit;
    }
    if (held & SDL_BUTTON_RMASK) {
        buttons |= kRightButtonBit;
    }
    if (held & SDL_BUTTON_MMASK) {
        buttons |= kMiddleButtonBit;
    }
    const uint32_t pressedAgain = buttons & buttonsReadLastFrame & buttonsReleasedSincePump;
    buttonsPressedNextFrame |= pressedAgain;
    buttonsThisFrame = buttons & ~pressedAgain;
    buttonsReadThisFrame = true;
    return static_cast<int>(buttonsThisFrame);
}

namespace {

// A position in the window's own units as a pixel of the picture, through
// the place the picture is drawn at when the window is not at the picture's
// size (scaled for a small or dense screen, enlarged by a window manager):
// outside the picture reads as outside the window does.
void MapToPicture(int windowWidth, int windowHeight, int* x, int* y) {
    const SDL_Rect place = PlacePicture(windowWidth, windowHeight);
    if (place.w == platform.screenWidth && place.h == platform.screenHeight) {
        *x -= place.x;
        *y -= place.y;
        return;
    }
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    *x = static_cast<int>(floorDiv(static_cast<int64_t>(*x - place.x) * platform.screenWidth,
                                   SDL_max(1, place.w)));
    *y = static_cast<int>(floorDiv(static_cast<int64_t>(*y - place.y) * platform.screenHeight,
                                   SDL_max(1, place.h)));
}

}  // namespace

int GetMousePosition(int* x, int* y) {
    int pointerX = 0;
    int pointerY = 0;
    if (HoldWhileInactive()) {
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(platform.window, &windowWidth, &windowHeight);
        if (SDL_GetMouseFocus() == platform.window) {
            // Over the window SDL follows the pointer (or the finger) from
            // its motion events, with no round trip to the system.
            SDL_GetMouseState(&pointerX, &pointerY);
        } else {
            // Outside it, only the system knows where the pointer is.
            if (!ReadPointerOffWindow(&pointerX, &pointerY)) {
                int windowX = 0;
                int windowY = 0;
                SDL_GetGlobalMouseState(&pointerX, &pointerY);
                SDL_GetWindowPosition(platform.window, &windowX, &windowY);
                pointerX -= windowX;
                pointerY -= windowY;
            }
        }
        MapToPicture(windowWidth, windowHeight, &pointerX, &pointerY);
    }
    if (x != nullptr) {
        *x = pointerX;
    }
    if (y != nullptr) {
        *y = pointerY;
    }
    return 0;
}

