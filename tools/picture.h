// Finished pictures: 8-bit RGB pixels, pure black being the game's colour
// key, with the BMP writer and reader and the few whole-picture operations
// the asset makers and checkers share (stacking frames, keyed copies).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;

    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kKey{0, 0, 0};  // pure black: left out when drawn with the key

inline bool IsKey(Rgb c) { return c == kKey; }

// The darkest a drawn pixel of a keyed picture may be: one with every channel
// below kDarkestInkLevel would read as a black fringe beside the key.
constexpr int kDarkestInkLevel = 8;
constexpr Rgb kDarkestInk{10, 8, 12};

// A patch of key enclosed by a keyed picture's drawing (not reaching the
// frame's border) with fewer pixels than this is a stray speck, not a gap
// meant to be seen through.
constexpr int kSmallestHolePixels = 12;

struct Picture {
    int width = 0;            // pixels
    int height = 0;           // pixels
    std::vector<Rgb> pixels;  // row by row from the top-left

    Picture() = default;
    Picture(int w, int h, Rgb fill)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// How a picture is stored as a BMP file. The default is the game's own:
// 24 bits a pixel, uncompressed, rows bottom-up, the 40-byte info header.
struct BmpFormat {
    enum Compression { Plain, RunLength, BitFields };

    int bitsPerPixel = 24;          // 1, 4 or 8 through the palette; 16 (5-5-5), 24 or 32
    bool topDown = false;           // rows stored from the top, as a negative height
    std::vector<Rgb> palette{};     // 1, 4 and 8 bits: each pixel's colour, found here first
    Compression compression = Plain;  // RunLength: 8 or 4 bits; BitFields: 16 (5-6-5) or 32
    uint32_t infoHeaderBytes = 40;  // 12 (the OS/2 header, 16-bit sides), 40, 108 or 124
};

// The bytes of the picture as a BMP file in that format, every row padded to
// four bytes; empty when the format cannot hold it (a colour missing from
// the palette, a depth or header it does not name, run-length rows
// top-down, sides too long for the OS/2 header).
std::vector<uint8_t> EncodeBmp(const Picture& picture, const BmpFormat& format = {});

// Writes the picture as a BMP file, by default in the game's own format.
// Returns false when the format cannot hold it or the file cannot be written.
bool WriteBmp(const std::string& path, const Picture& picture);
bool WriteBmp(const std::string& path, const Picture& picture, const BmpFormat& format);

// Reads what WriteBmp writes (24-bit, BI_RGB, either row order); false for
// anything else.
bool ReadBmp(const std::string& path, Picture* picture);

// Frames of equal size stacked top to bottom, or placed left to right.
Picture StackDown(const std::vector<Picture>& frames);
Picture StackAcross(const std::vector<Picture>& frames);

// The part of a picture at (left, top) of the given size.
Picture Crop(const Picture& picture, int left, int top, int width, int height);

// The enclosed patches of key of fewer than kSmallestHolePixels pixels in the
// frame at (left, top) of the given size, each as its list of pixel indices
// into the picture.
std::vector<std::vector<size_t>> SmallHoles(const Picture& picture, int left, int top, int width,
                                            int height);

// Copies the non-key pixels of sprite onto target with the sprite's centre
// at (centreX, centreY), the way the game draws an unturned image with the
// key: an even side s covers centre - s/2 to centre + s/2 - 1.
void DrawKeyed(Picture* target, const Picture& sprite, int centreX, int centreY);
