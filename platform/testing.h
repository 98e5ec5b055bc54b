// Test access to the SDL platform: what the back buffer holds.
#pragma once

#include <cstdint>

// Copies the back buffer as 0xAARRGGBB words, row by row; 0, or -1 before
// the platform has started.
int ReadBackBuffer(uint32_t* pixels);

// The text face in use: its file, its index in that file and its family;
// an empty path when no face could be made.
const char* TextFacePath();
long TextFaceIndex();
const char* TextFaceFamily();
// How many strings have been rasterised and how many sizes of the face
// opened since start-up.
int RasterisedStringCount();
int OpenedFontCount();
