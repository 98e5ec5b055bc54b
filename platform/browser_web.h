// What the browser build's shared platform files call in place of what a
// desktop answers itself (platform/browser_web.cpp).
#pragma once

#include <cstdint>

// Waits until the monotonic clock is within half a step of deadlineNs, one
// animation frame of the page at a time, and always for at least one, so
// the page draws and takes input between passes; 0 waits for one frame.
void WaitForAnimationFrames(uint64_t deadlineNs);

// The face the site carries, in the in-memory file system, and its family.
constexpr const char* kSiteFacePath = "/face/KleeOne-SemiBold.ttf";
constexpr const char* kSiteFaceFamily = "Klee One";
