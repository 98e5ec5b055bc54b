// Keyboard, mouse and touch input: the keys and buttons held or pressed
// since the last PumpMessages, and where the pointer is. Window messages are
// handed here one by one by NoteInputEvent.
//
// Off the window, on an X display, the pointer is asked of the X server
// itself (platform/x11.cpp): SDL's own idea of it stops at the window's edge
// and goes stale after pointer warps, while the title screen's rows follow
// the pointer beyond the window, where its position reads negative or past
// the window's size.
#include <SDL.h>

#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/x11.h"

namespace {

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

// Presses seen since the last PumpMessages, so that a tap between two
// frames still counts as held once.
uint32_t buttonsPressedSincePump = 0;              // GetMouseButtons bits
bool keysPressedSincePump[SDL_NUM_SCANCODES] = {};  // by SDL scan code
bool fingerDown = false;        // a finger is on a touch screen
float fingerX = 0.0f;           // its place across the window, 0 to 1
float fingerY = 0.0f;

}  // namespace

void StartInput() {
    FollowServerPointer(platform.window);
}

void StopInput() {
    ForgetServerPointer();
    fingerDown = false;
}

void ForgetPressesSincePump() {
    buttonsPressedSincePump = 0;
    std::memset(keysPressedSincePump, 0, sizeof(keysPressedSincePump));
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
            if (event.key.keysym.scancode > SDL_SCANCODE_UNKNOWN &&
                event.key.keysym.scancode < SDL_NUM_SCANCODES) {
                keysPressedSincePump[event.key.keysym.scancode] = true;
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
            buttonsPressedSincePump |= static_cast<uint32_t>(ButtonBit(event.button.button));
            break;
        default:
            break;
    }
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
    return (keys[code] != 0 || keysPressedSincePump[code]) ? 1 : 0;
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
    return buttons | static_cast<int>(buttonsPressedSincePump);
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
        if (fingerDown) {
            pointerX = static_cast<int>(fingerX * static_cast<float>(windowWidth));
            pointerY = static_cast<int>(fingerY * static_cast<float>(windowHeight));
        } else if (SDL_GetMouseFocus() == platform.window) {
            // Over the window SDL follows the pointer from its motion
            // events, with no round trip to the X server.
            SDL_GetMouseState(&pointerX, &pointerY);
        } else {
            // Outside it, only the server knows where the pointer is.
            if (!ReadServerPointer(&pointerX, &pointerY)) {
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

