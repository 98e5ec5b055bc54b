// Window messages and the hold: what PumpMessages reads from SDL's queue
// (closing, exposure, a change of display, input for input.cpp), whether the
// window is active, a second copy's request for the window, and the hold
// that keeps the game still while the window is inactive or minimised. It
// owns whether the focus matters at all.
#include <SDL.h>

#include <cstring>

#include "platform/desktop.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace {

constexpr int kHoldWaitMs = 200;  // longest wait for a message while held

bool focusMatters = true;  // false for drivers without a desktop (dummy, offscreen)

void UpdateActive() {
    if (!focusMatters) {
        platform.active = true;
        return;
    }
    const Uint32 flags = SDL_GetWindowFlags(platform.window);
    platform.active = (flags & SDL_WINDOW_INPUT_FOCUS) != 0 &&
                      (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

// Without a window manager nothing gives a held window the focus back when
// it is clicked: it takes the focus itself.
void TakeFocusOnClick(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN &&
        event.button.windowID == SDL_GetWindowID(platform.window) &&
        !HasWindowManager(platform.window)) {
        SDL_RaiseWindow(platform.window);
        SDL_SetWindowInputFocus(platform.window);
    }
}

void HandleEvent(const SDL_Event& event, bool holding) {
    if (holding) {
        TakeFocusOnClick(event);
    }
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
                ReadRefreshPeriod();  // the window moved to another display
                FollowDesktopScale();
            }
            break;
        default:
            NoteInputEvent(event);
            break;
    }
}

void DrainEvents(bool holding) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleEvent(event, holding);
    }
}

// A second copy of the game asked for this window: it comes to the front,
// out of the task bar if it was minimised, and takes the focus. A window
// manager gives the focus when asked to raise; without one the window takes
// it itself.
void AnswerRaiseRequest() {
    if (!TakeRaiseRequest()) {
        return;
    }
    if ((SDL_GetWindowFlags(platform.window) & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(platform.window);
    }
    SDL_RaiseWindow(platform.window);
    if (!HasWindowManager(platform.window)) {
        SDL_SetWindowInputFocus(platform.window);
    }
}

}  // namespace

void StartMessages() {
    const char* driver = SDL_GetCurrentVideoDriver();
    focusMatters = driver == nullptr ||
                   (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0);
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
        AnswerRaiseRequest();
        UpdateActive();
    }
    ResumeSounds();
    RestartFramePacing();  // time spent held is no frame to make up
    return !platform.closed;
}

int PumpMessages() {
    if (!platform.started || platform.closed) {
        return -1;
    }
    CheckAssetsOnce();
    WaitForInputRead();
    ForgetPressesSincePump();
    DrainEvents(false);
    AnswerRaiseRequest();
    UpdateActive();
    FollowWindowFrame();
    HoldWhileInactive();
    return platform.closed ? -1 : 0;
}
