// What the fuzz targets share: the SDL platform started once, offscreen, and
// each input handed to the loaders as a file of its own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Starts the platform on the dummy video and audio drivers with the software
// renderer, the back buffer selected and diagnostics silenced unless
// SOLMETO_FUZZ_LOG is 1; exits the
// process when it cannot start.
void StartPlatformOffscreen();

// Puts the bytes into the input file and returns its path; the path stays
// the same for the whole run.
const char* WriteInputFile(const uint8_t* data, size_t size);

// Stops the process with a message, for libFuzzer to report as a crash.
[[noreturn]] void Broken(const char* what);

// Stops the process with the message what unless the back buffer's top-left
// width x height pixels hold the reference (0xRRGGBB, row by row), flipped
// left to right when mirrored, and the rest of the screen is black.
void ExpectScreenShows(const std::vector<uint32_t>& reference, int width, int height,
                       bool mirrored, const char* what);
