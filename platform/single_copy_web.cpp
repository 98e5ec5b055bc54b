// One copy of the game per browser profile, through the page's Web Locks:
// the running copy holds an exclusive lock named for the game until it ends
// or its tab closes, and a page that finds the lock taken does not start.
// It sets Module.copyRefused then, so that the page can say why. A browser
// without Web Locks runs the game unguarded. Pages cannot bring another tab
// forward, so there is never a request to raise the window.
#include <emscripten.h>

#include "platform/internal.h"

namespace {

// 1 once the lock is held, 0 when another page holds it. The lock's callback
// returns a promise that keeps it until Module.releaseCopyLock is called.
EM_ASYNC_JS(int, RequestCopyLock, (), {
    if (!navigator.locks) {
        return 1;
    }
    return await new Promise(function(resolve) {
        navigator.locks.request('solmeto', {ifAvailable: true}, function(lock) {
            if (!lock) {
                Module.copyRefused = true;
                resolve(0);
                return undefined;
            }
            resolve(1);
            return new Promise(function(release) { Module.releaseCopyLock = release; });
        });
    });
});

EM_JS(void, LetGoOfCopyLock, (), {
    if (Module.releaseCopyLock) {
        Module.releaseCopyLock();
        Module.releaseCopyLock = null;
    }
});

}  // namespace

bool TakeSingleCopyLock() {
    return RequestCopyLock() != 0;
}

void ReleaseSingleCopyLock() {
    LetGoOfCopyLock();
}

bool TakeRaiseRequest() {
    return false;
}
