// What the browser build's shared files ask of the page (platform/browser_web.h):
// the wait between passes, which is for the page's animation frames (the
// page only draws and takes input while the game waits, and a timed sleep
// there spins instead of yielding), and the page's count of passes
// (Module.passCount, with Module.firstFrameMs when the first frame had been
// handed over), which the page's tests read; at each pass, the canvas
// follows the multiple of the picture the page asks for.
#include "platform/browser_web.h"

#include <emscripten.h>

#include "platform/internal.h"

namespace {

// Counts the pass and notes when the second one began, which is when the
// first frame had been shown.
EM_JS(void, CountPageFramePass, (), {
    Module.passCount = (Module.passCount || 0) + 1;
    if (Module.passCount === 2) {
        Module.firstFrameMs = performance.now();
    }
});

EM_ASYNC_JS(void, AwaitPageFrame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});

}  // namespace

// The page may have asked for another multiple since the last pass (a
// resized browser window): the canvas follows.
void CountPassForPage() {
    CountPageFramePass();
    if (platform.started) {
        FollowDesktopScale();
    }
}

void AwaitAnimationFrame() {
    AwaitPageFrame();
}
