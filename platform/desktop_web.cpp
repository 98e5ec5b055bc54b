// The desktop in the browser (platform/desktop.h), answered for a canvas:
// software drawing, the browser as window manager, the page's own scaling,
// and the pointer read from the whole document, so that it is known off the
// canvas too. It owns the document's pointer listener.
#include "platform/desktop.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdlib>

#include "platform/internal.h"

namespace {

// The whole multiple page.js asks the canvas to be drawn at, from 1 to 8.
EM_JS(int, ReadPageMultiple, (), {
    const multiple = Module.pageMultiple | 0;
    return Math.min(Math.max(multiple, 1), 8);
});

// Follows the pointer over the whole document, in page coordinates.
EM_JS(void, ListenToDocumentPointer, (), {
    if (Module.pagePointerListener) {
        return;
    }
    Module.pagePointerListener = function(event) {
        Module.pagePointer = {x: event.clientX, y: event.clientY};
    };
    document.addEventListener('pointermove', Module.pagePointerListener, true);
    document.addEventListener('pointerdown', Module.pagePointerListener, true);
});

EM_JS(void, StopListeningToDocumentPointer, (), {
    if (Module.pagePointerListener) {
        document.removeEventListener('pointermove', Module.pagePointerListener, true);
        document.removeEventListener('pointerdown', Module.pagePointerListener, true);
        Module.pagePointerListener = null;
    }
    Module.pagePointer = null;
});

// The last pointer position seen, in the canvas's own pixels (its width and
// height, not its size on the page); 0 when none has been seen.
EM_JS(int, ReadDocumentPointer, (int* x, int* y), {
    const canvas = Module.canvas;
    const pointer = Module.pagePointer;
    if (!canvas || !pointer) {
        return 0;
    }
    const box = canvas.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) {
        return 0;
    }
    HEAP32[x >> 2] = Math.floor((pointer.x - box.left) * canvas.width / box.width);
    HEAP32[y >> 2] = Math.floor((pointer.y - box.top) * canvas.height / box.height);
    return 1;
});

}  // namespace

// SDL's emscripten video is the only one there is. The canvas keeps the
// picture's own size in pixels: at a device pixel ratio above 1 SDL's
// software drawing fills only part of a canvas enlarged for the ratio, so
// the page scales the canvas instead, by whole device pixels where it can.
bool PrepareVideo(const char*) {
    setenv("SDL_VIDEODRIVER", "emscripten", 0);
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
    return true;
}

// SDL's reason; the page shows the line.
void ReportVideoFailure() {
    ReportStartFailure("cannot open a window: %s", SDL_GetError());
}

// The canvas is drawn in software: WebGL where it runs on the processor
// costs several times as much and shows the same pixels.
RenderingAdvice ReadRenderingAdvice(SDL_Window*) {
    return RenderingAdvice::kSoftwareOnly;
}

// The browser gives the page the focus when it is clicked.
bool HasWindowManager(SDL_Window*) {
    return true;
}

// The whole multiple of the picture the page asks the canvas to hold
// (Module.pageMultiple, page.js); the page scales the canvas on the page.
int ReadDesktopScalePercent(SDL_Window*) {
    return ReadPageMultiple() * 100;
}

bool FitsWindowToDisplay() {
    return false;
}

void FollowPointerOffWindow(SDL_Window*) {
    ListenToDocumentPointer();
}

void ForgetPointerOffWindow() {
    StopListeningToDocumentPointer();
}

bool ReadPointerOffWindow(int* x, int* y) {
    return ReadDocumentPointer(x, y) != 0;
}

// The page says itself when the game could not start.
void ShowStartFailureBox(const char*) {}

void ShowMissingFilesBox(const char*) {}

void ShowProgramIcon(SDL_Window*) {}
