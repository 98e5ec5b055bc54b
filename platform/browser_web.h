// What the browser build's shared platform files call in place of what a
// desktop answers itself (platform/browser_web.cpp).
#pragma once

#include <cstdint>

// Counts a pass for the page (Module.passCount), as it starts.
void CountPassForPage();
// Waits for the page's next animation frame; the page draws and takes input
// only while the game waits.
void AwaitAnimationFrame();

// The face the site carries, in the in-memory file system, and its family.
constexpr const char* kSiteFacePath = "/face/KleeOne-SemiBold.ttf";
constexpr const char* kSiteFaceFamily = "Klee One";
