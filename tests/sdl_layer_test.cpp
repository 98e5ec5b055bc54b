// The SDL platform drawing onto its back buffer offscreen (the dummy video
// driver and the software renderer, or OpenGL on a virtual display when the
// test is so registered), checked pixel by pixel: placement,
// mirroring, the clockwise turn, the colour key, frame grids, invalid handles
// and refused files. Sounds play on the dummy audio driver.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/offscreen.h"
#include "tools/file_bytes.h"
#include "tools/picture.h"

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kHalfTurn = 3.141592653589793;

std::string Fixture(const std::string& name) {
    return fixtureDir + "/" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Rgb ToRgb(uint32_t rgb) {
    return Rgb{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
               static_cast<uint8_t>(rgb)};
}

// A BMP of 24-bit (palette empty) or 8-bit pixels, written by the asset
// tools' writer; colour(x, y) is 0xRRGGBB, or a palette index for 8-bit
// pictures. Rows are stored bottom-up, or top-down with a negative height.
std::vector<uint8_t> MakeBmp(int w, int h, const std::function<uint32_t(int, int)>& colour,
                             const std::vector<uint32_t>& palette = {}, bool topDown = false) {
    Picture picture(w, h, kKey);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            picture.At(x, y) = ToRgb(palette.empty() ? c : palette[c]);
        }
    }
    BmpFormat format{.bitsPerPixel = palette.empty() ? 24 : 8, .topDown = topDown};
    for (uint32_t rgb : palette) {
        format.palette.push_back(ToRgb(rgb));
    }
    return EncodeBmp(picture, format);
}

std::string WriteFixtureBmp(const std::string& name, int w, int h,
                            const std::function<uint32_t(int, int)>& colour) {
    WriteFile(Fixture(name), MakeBmp(w, h, colour));
    return Fixture(name);
}

int LoadSolid(const std::string& name, int w, int h, uint32_t rgb) {
    return LoadImageFile(WriteFixtureBmp(name, w, h, [rgb](int, int) { return rgb; }).c_str(), 0);
}

// A mono 16-bit PCM WAV of `frames` silent-but-nonzero samples at 22050 Hz.
std::vector<uint8_t> MakeWav(uint32_t frames, uint32_t rate = 22050) {
    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    Put32(b, 36 + frames * 2);
    for (char c : std::string("WAVEfmt ")) {
        b.push_back(static_cast<uint8_t>(c));
    }
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, rate);
    Put32(b, rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    for (char c : std::string("data")) {
        b.push_back(static_cast<uint8_t>(c));
    }
    Put32(b, frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        Put16(b, (i % 64) * 100);
    }
    return b;
}

class SdlLayerTest : public OffscreenTest {
protected:
    void SetUp() override { ClearScreen(); }
};

TEST_F(SdlLayerTest, ImageCentredOnThePointCoversItsOwnSize) {
    const int image = LoadSolid("red24.bmp", 24, 24, kRed);
    ASSERT_GE(image, 0);
    for (double angle : {0.0, kQuarterTurn, kHalfTurn, -kQuarterTurn}) {
        for (int mirror : {0, 1}) {
            ClearScreen();
            EXPECT_EQ(DrawImageRotated(100, 200, 1.0, angle, image, 1, mirror), 0);
            Read();
            EXPECT_EQ(Bounds(kRed), (std::vector<int>{88, 188, 111, 211}))
                << "angle " << angle << " mirror " << mirror;
            EXPECT_EQ(Count(kRed), 24 * 24);
        }
    }
}

TEST_F(SdlLayerTest, MirrorFlipsLeftToRightBeforeTheTurn) {
    // Left half red, right half green; a blue mark in the top-left corner.
    const std::string path = WriteFixtureBmp("halves.bmp", 24, 24, [](int x, int y) {
        if (x < 4 && y < 4) return kBlue;
        return x < 12 ? kRed : kGreen;
    });
    const int image = LoadImageFile(path.c_str(), 0);
    ASSERT_GE(image, 0);

    // Unturned, the halves' edges are exact.
    DrawImageRotated(100, 100, 1.0, 0.0, image, 0, 0);
    Read();
    EXPECT_EQ(Bounds(kRed), (std::vector<int>{88, 88, 99, 111}));
    EXPECT_EQ(Bounds(kBlue), (std::vector<int>{88, 88, 91, 91}));
    ClearScreen();
    DrawImageRotated(100, 100, 1.0, 0.0, image, 0, 1);
    Read();
    EXPECT_EQ(Bounds(kRed), (std::vector<int>{100, 88, 111, 111}));
    EXPECT_EQ(Bounds(kBlue), (std::vector<int>{108, 88, 111, 91}));

    // Turned, the angle is taken in single precision, so a quarter turn is not
    // exactly 90 degrees: sample well inside each part instead of at its edges.
    struct Case {
        double angle;
        int mirror;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;  // quarter centres
        int markX, markY;                                     // where the blue mark lands
    };
    const Case cases[] = {
        // A positive angle turns clockwise: the left half goes to the top.
        {kQuarterTurn, 0, kRed, kRed, kGreen, kGreen, 109, 90},
        // Mirrored first, then turned: the red half (now right) goes to the bottom.
        {kQuarterTurn, 1, kGreen, kGreen, kRed, kRed, 109, 109},
        {-kQuarterTurn, 0, kGreen, kGreen, kRed, kRed, 90, 109},
        {kHalfTurn, 0, kGreen, kRed, kGreen, kRed, 109, 109},
        {kHalfTurn, 1, kRed, kGreen, kRed, kGreen, 90, 109},
    };
    for (const Case& c : cases) {
        ClearScreen();
        DrawImageRotated(100, 100, 1.0, c.angle, image, 0, c.mirror);
        Read();
        const std::string label = "angle " + std::to_string(c.angle) + " mirror " + std::to_string(c.mirror);
        EXPECT_EQ(At(94, 95), c.topLeft) << label;
        EXPECT_EQ(At(105, 95), c.topRight) << label;
        EXPECT_EQ(At(94, 105), c.bottomLeft) << label;
        EXPECT_EQ(At(105, 105), c.bottomRight) << label;
        EXPECT_EQ(At(c.markX, c.markY), kBlue) << label;
        EXPECT_GE(Count(kBlue), 12) << label;  // the mark may lose an edge row
        EXPECT_LE(Count(kBlue), 16) << label;
    }
}

TEST_F(SdlLayerTest, ArbitraryAnglesTurnClockwiseAndSampleNearest) {
    // A bar along the top edge; turned by 1 radian clockwise its pixels lie
    // right of and below where the top-centre would be.
    const std::string path =
        WriteFixtureBmp("bar.bmp", 40, 40, [](int, int y) { return y < 4 ? kRed : kGreen; });
    const int image = LoadImageFile(path.c_str(), 0);
    ClearScreen();
    DrawImageRotated(320, 240, 1.0, 1.0, image, 1, 0);
    Read();
    const std::vector<int> red = Bounds(kRed);
    // The bar's middle, 18 pixels above the centre before the turn, ends up at
    // (320 + 18 sin 1, 240 - 18 cos 1) = (335.1, 230.3).
    EXPECT_GT(red[0], 320);
    EXPECT_LT(red[1], 240);
    EXPECT_GT(red[2], 335);
    // Nearest sampling: only the picture's own colours appear.
    for (uint32_t p : pixels) {
        const uint32_t rgb = p & 0xffffff;
        EXPECT_TRUE(rgb == 0 || rgb == kRed || rgb == kGreen) << std::hex << rgb;
        if (rgb != 0 && rgb != kRed && rgb != kGreen) break;
    }
}

TEST_F(SdlLayerTest, TransparentCopyLeavesOutPureBlackOnly) {
    const int under = LoadSolid("white.bmp", 40, 40, kWhite);
    // Black ring around a near-black (1,0,0) centre, which is not the key.
    const std::string path = WriteFixtureBmp("ring.bmp", 20, 20, [](int x, int y) -> uint32_t {
        const bool centre = x >= 5 && x < 15 && y >= 5 && y < 15;
        return centre ? 0x010000u : 0u;
    });
    const int ring = LoadImageFile(path.c_str(), 0);
    ASSERT_GE(ring, 0);
    DrawImageRotated(300, 300, 1.0, 0.0, under, 0, 0);
    DrawImageRotated(300, 300, 1.0, 0.0, ring, 1, 0);
    Read();
    EXPECT_EQ(Count(kWhite), 40 * 40 - 10 * 10);
    EXPECT_EQ(Count(0x010000), 100);

    DrawImageRotated(300, 300, 1.0, 0.0, ring, 0, 0);
    Read();
    EXPECT_EQ(Count(kWhite), 40 * 40 - 20 * 20);  // opaque: the black ring is drawn
    EXPECT_EQ(At(290, 290), 0u);

    // Turned copies leave out black too.
    DrawImageRotated(300, 300, 1.0, 0.0, under, 0, 0);
    DrawImageRotated(300, 300, 1.0, 0.7, ring, 1, 0);
    Read();
    EXPECT_EQ(Count(0), kWidth * kHeight - 40 * 40);
}

TEST_F(SdlLayerTest, PalettedPicturesKeyTheColourBlackNotIndexZero) {
    // Index 0 is red, index 3 is black.
    const std::vector<uint32_t> palette{0xff0000, 0x00ff00, 0x0000ff, 0x000000};
    WriteFile(Fixture("paletted.bmp"),
              MakeBmp(8, 8, [](int x, int) { return x < 4 ? 0u : 3u; }, palette));
    const int image = LoadImageFile(Fixture("paletted.bmp").c_str(), 0);
    ASSERT_GE(image, 0);
    const int under = LoadSolid("white8.bmp", 8, 8, kWhite);
    DrawImageRotated(50, 50, 1.0, 0.0, under, 0, 0);
    DrawImageRotated(50, 50, 1.0, 0.0, image, 1, 0);
    Read();
    EXPECT_EQ(Bounds(kRed), (std::vector<int>{46, 46, 49, 53}));
    EXPECT_EQ(Bounds(kWhite), (std::vector<int>{50, 46, 53, 53}));
}

// Every pixel where it belongs, whichever way the rows are stored: 24-bit
// bottom-up and top-down, with row padding, and 8-bit through a palette.
TEST_F(SdlLayerTest, RowOrderPaddingAndDepthDecodeAlike) {
    constexpr int kW = 5;  // 15 bytes a row at 24 bits: one byte of padding
    constexpr int kH = 3;
    std::vector<uint32_t> palette;
    for (int i = 0; i < kW * kH; ++i) {
        palette.push_back(0x102030u * static_cast<uint32_t>(i + 1) & 0xffffffu);
    }
    const auto colour = [&](int x, int y) { return palette[static_cast<size_t>(y * kW + x)]; };
    const auto index = [](int x, int y) { return static_cast<uint32_t>(y * kW + x); };
    struct Layout {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Layout layouts[] = {
        {"bottom-up.bmp", MakeBmp(kW, kH, colour)},
        {"top-down.bmp", MakeBmp(kW, kH, colour, {}, true)},
        {"paletted-5x3.bmp", MakeBmp(kW, kH, index, palette)},
    };
    for (const Layout& layout : layouts) {
        ClearScreen();
        WriteFile(Fixture(layout.name), layout.bytes);
        const int image = LoadImageFile(Fixture(layout.name).c_str(), 0);
        ASSERT_GE(image, 0) << layout.name;
        // Odd sizes: the centre (20, 20) puts the top-left at (18, 19).
        DrawImageRotated(20, 20, 1.0, 0.0, image, 0, 0);
        Read();
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                EXPECT_EQ(At(18 + x, 19 + y) & 0xffffffu, colour(x, y))
                    << layout.name << " pixel (" << x << "," << y << ")";
            }
        }
    }
}

// Every layout the asset tools' BMP writer stores decodes to the same
// pixels: each depth, header, run-length and bit-field form, either row
// order, with odd sides so that rows are padded and pixels packed.
TEST_F(SdlLayerTest, EveryStoredLayoutDecodesToTheSamePixels) {
    const std::vector<Rgb> six{{0, 0, 0},     {255, 0, 0},     {0, 255, 0},
                               {0, 0, 255},   {255, 255, 255}, {255, 255, 0}};
    const std::vector<Rgb> two{{0, 0, 0}, {255, 255, 255}};
    using F = BmpFormat;
    const struct {
        const char* name;
        BmpFormat format;
        int tolerance = 0;  // levels a channel may differ by
    } cases[] = {
        {"pal1.bmp", {.bitsPerPixel = 1, .palette = two}},
        {"pal4.bmp", {.bitsPerPixel = 4, .palette = six}},
        {"pal8.bmp", {.bitsPerPixel = 8, .palette = six}},
        {"pal8-top-down.bmp", {.bitsPerPixel = 8, .topDown = true, .palette = six}},
        {"pal8-os2.bmp", {.bitsPerPixel = 8, .palette = six, .infoHeaderBytes = 12}},
        {"rle8.bmp", {.bitsPerPixel = 8, .palette = six, .compression = F::RunLength}},
        {"rle4.bmp", {.bitsPerPixel = 4, .palette = six, .compression = F::RunLength}},
        {"rgb16.bmp", {.bitsPerPixel = 16}},
        // SDL widens the six bits of a full green to 254.
        {"fields16.bmp", {.bitsPerPixel = 16, .compression = F::BitFields}, 1},
        {"rgb24-top-down.bmp", {.topDown = true}},
        {"rgb24-v5.bmp", {.infoHeaderBytes = 124}},
        {"rgb32.bmp", {.bitsPerPixel = 32}},
        {"fields32-v4.bmp", {.bitsPerPixel = 32, .compression = F::BitFields, .infoHeaderBytes = 108}},
    };
    constexpr int kW = 13;
    constexpr int kH = 7;
    for (const auto& c : cases) {
        const std::vector<Rgb>& colours = c.format.bitsPerPixel == 1 ? two : six;
        // Runs of three on the left, every pixel different on the right.
        Picture picture(kW, kH, kKey);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int index = x < 6 ? x / 3 + y : x + 2 * y;
                picture.At(x, y) = colours[static_cast<size_t>(index) % colours.size()];
            }
        }
        const std::vector<uint8_t> bytes = EncodeBmp(picture, c.format);
        ASSERT_FALSE(bytes.empty()) << c.name;
        WriteFile(Fixture(c.name), bytes);
        const int image = LoadImageFile(Fixture(c.name).c_str(), 0);
        ASSERT_GE(image, 0) << c.name;
        ClearScreen();
        DrawImageRotated(20, 20, 1.0, 0.0, image, 0, 0);  // top-left at (14, 17)
        Read();
        int wrong = 0;
        int coloured = 0;  // pixels of the picture that are not black
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const Rgb want = picture.At(x, y);
                const uint32_t got = At(14 + x, 17 + y);
                const int levels[3][2] = {{want.r, static_cast<int>(got >> 16)},
                                          {want.g, static_cast<int>(got >> 8 & 0xff)},
                                          {want.b, static_cast<int>(got & 0xff)}};
                for (const auto& level : levels) {
                    wrong += std::abs(level[0] - level[1]) > c.tolerance;
                }
                coloured += !IsKey(want);
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(kWidth * kHeight - Count(0), coloured) << c.name << ": drawn outside";
    }
}

TEST_F(SdlLayerTest, FrameSheetsAreCutRowByRowAndShortAtTheEdge) {
    const uint32_t colours[] = {0x110000, 0x220000, 0x330000, 0x440000, 0x550000, 0x660000};
    struct Case {
        int sheetWidth;
        int result;
        int lastFrameWidth;  // 0 when the set fails
    };
    for (const Case& c : {Case{120, 0, 24}, Case{130, 0, 24}, Case{100, 0, 4}, Case{97, 0, 1},
                          Case{96, -1, 0}}) {
        const std::string name = "petals" + std::to_string(c.sheetWidth) + ".bmp";
        const std::string path =
            WriteFixtureBmp(name, c.sheetWidth, 24, [&](int x, int) { return colours[x / 24]; });
        int handles[5] = {7, 7, 7, 7, 7};
        ASSERT_EQ(LoadImageFrames(path.c_str(), 5, 5, 1, 24, 24, handles, 0), c.result)
            << c.sheetWidth;
        if (c.result != 0) {
            for (int h : handles) {
                EXPECT_EQ(h, -1);
                EXPECT_EQ(DrawImageRotated(100, 100, 1.0, 0.0, h, 1, 0), -1);
            }
            continue;
        }
        for (int i = 0; i < 5; ++i) {
            ClearScreen();
            ASSERT_EQ(DrawImageRotated(200, 200, 1.0, 0.0, handles[i], 1, 0), 0);
            Read();
            const int w = i < 4 ? 24 : c.lastFrameWidth;
            EXPECT_EQ(Bounds(colours[i]), (std::vector<int>{200 - w / 2, 188, 200 - w / 2 + w - 1, 211}))
                << "sheet " << c.sheetWidth << " frame " << i;
            EXPECT_EQ(Count(colours[i]), w * 24);
        }
    }
}

TEST_F(SdlLayerTest, GridsNumberFramesRowByRowFromTheTopLeft) {
    // A 2 x 3 grid of 10 x 6 frames, each filled with its own number.
    const std::string path = WriteFixtureBmp("grid.bmp", 20, 18, [](int x, int y) {
        return static_cast<uint32_t>(0x100000 * (1 + (y / 6) * 2 + x / 10));
    });
    int handles[7];
    ASSERT_EQ(LoadImageFrames(path.c_str(), 6, 2, 3, 10, 6, handles, 0), 0);
    for (int i = 0; i < 6; ++i) {
        ClearScreen();
        DrawImageRotated(50, 50, 1.0, 0.0, handles[i], 0, 0);
        Read();
        EXPECT_EQ(Count(static_cast<uint32_t>(0x100000 * (1 + i))), 60) << "frame " << i;
    }
    // A frame starting below the picture fails the whole set.
    EXPECT_EQ(LoadImageFrames(path.c_str(), 7, 2, 4, 10, 6, handles, 0), -1);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(handles[i], -1);
    }
}

TEST_F(SdlLayerTest, InvalidHandlesDrawNothingAndSayMinusOne) {
    for (int handle : {-1, -2, 9999, 1 << 30}) {
        EXPECT_EQ(DrawImageRotated(320, 240, 1.0, 0.0, handle, 0, 0), -1) << handle;
    }
    Read();
    EXPECT_EQ(Count(0), kWidth * kHeight);
}

TEST_F(SdlLayerTest, ImagesOffTheScreenOrFarAwayDrawNothingAndNeverCrash) {
    const int image = LoadSolid("red10.bmp", 10, 10, kRed);
    for (int x : {-100, 700, 1 << 30, -(1 << 30), 2147483647, -2147483647 - 1}) {
        EXPECT_EQ(DrawImageRotated(x, x, 1.0, 0.5, image, 1, 0), 0);
    }
    Read();
    EXPECT_EQ(Count(kRed), 0);
    // Cut by the screen's edge: only the part on it shows.
    DrawImageRotated(0, 479, 1.0, 0.0, image, 1, 0);
    Read();
    EXPECT_EQ(Count(kRed), 5 * 6);
    EXPECT_EQ(DrawImageRotated(0, 0, 1.0, NAN, image, 1, 0), 0);
}

TEST_F(SdlLayerTest, BadPictureFilesGiveMinusOne) {
    const std::vector<uint8_t> good = MakeBmp(16, 16, [](int, int) { return kRed; });
    std::vector<uint8_t> truncated(good.begin(), good.end() - 40);
    std::vector<uint8_t> huge = good;
    huge[18] = 0xa0;  // width 100000 and more, in a file of a few hundred bytes
    huge[19] = 0x86;
    huge[20] = 0x01;
    std::vector<uint8_t> wide = MakeBmp(9000, 1, [](int, int) { return kRed; });
    std::vector<uint8_t> zeroHeight = good;
    zeroHeight[22] = zeroHeight[23] = 0;
    std::vector<uint8_t> badOffset = good;
    badOffset[10] = 0xff;
    badOffset[11] = 0xff;
    badOffset[12] = 0xff;
    const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    const std::vector<uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"empty.bmp", {}},       {"truncated.bmp", truncated}, {"huge.bmp", huge},
        {"wide.bmp", wide},      {"zero.bmp", zeroHeight},     {"offset.bmp", badOffset},
        {"png.bmp", png},        {"text.bmp", text},
        // Cut inside the file header, and inside the info header's sides.
        {"head.bmp", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"info.bmp", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
        {"header-only.bmp", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
    };
    for (const auto& f : files) {
        WriteFile(Fixture(f.name), f.bytes);
        EXPECT_EQ(LoadImageFile(Fixture(f.name).c_str(), 0), -1) << f.name;
        int handles[3] = {1, 1, 1};
        EXPECT_EQ(LoadImageFrames(Fixture(f.name).c_str(), 3, 3, 1, 4, 4, handles, 0), -1) << f.name;
        EXPECT_EQ(handles[0], -1);
    }
    EXPECT_EQ(LoadImageFile(Fixture("missing.bmp").c_str(), 0), -1);
    EXPECT_EQ(LoadImageFile(fixtureDir.c_str(), 0), -1);  // a folder
    EXPECT_EQ(LoadImageFile(nullptr, 0), -1);

    // A top-down picture (negative height) is a sound file and loads.
    std::vector<uint8_t> topDown = good;
    topDown[22] = topDown[23] = topDown[24] = topDown[25] = 0xff;
    topDown[22] = static_cast<uint8_t>(-16);
    WriteFile(Fixture("topdown.bmp"), topDown);
    EXPECT_GE(LoadImageFile(Fixture("topdown.bmp").c_str(), 0), 0);
}

TEST_F(SdlLayerTest, SoundsPlayOnThreeBuffersInTurn) {
    WriteFile(Fixture("beep.wav"), MakeWav(22050));  // one second
    const int sound = LoadSoundFile(Fixture("beep.wav").c_str(), 3, -1);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(StartSound(sound, 1, 1), 0);  // a fourth start takes the oldest buffer
    }
    EXPECT_EQ(IsSoundPlaying(sound), 1);
    EXPECT_EQ(StartSound(-1, 1, 1), -1);
    EXPECT_EQ(StartSound(12345, 1, 1), -1);
    EXPECT_EQ(IsSoundPlaying(-1), -1);
    EXPECT_EQ(IsSoundPlaying(12345), -1);

    WriteFile(Fixture("click.wav"), MakeWav(100));
    const int click = LoadSoundFile(Fixture("click.wav").c_str(), 3, -1);
    ASSERT_GE(click, 0);
    StartSound(click, 1, 1);
    for (int i = 0; i < 100 && IsSoundPlaying(click) == 1; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(IsSoundPlaying(click), 0);  // a finished play no longer counts
}

TEST_F(SdlLayerTest, BadSoundFilesGiveMinusOne) {
    const std::vector<uint8_t> good = MakeWav(1000);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 100);
    std::vector<uint8_t> slowRate = MakeWav(1000, 1);
    std::vector<uint8_t> longClaim = good;
    longClaim[40] = longClaim[41] = longClaim[42] = longClaim[43] = 0xff;  // data claims 4 GB
    std::vector<uint8_t> noChannels = good;
    noChannels[22] = 0;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"empty.wav", {}},
        {"truncated.wav", truncated},
        {"slow.wav", slowRate},
        {"claim.wav", longClaim},
        {"mute.wav", noChannels},
        {"picture.wav", MakeBmp(4, 4, [](int, int) { return kRed; })},
        {"header.wav", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
    };
    for (const auto& f : files) {
        WriteFile(Fixture(f.name), f.bytes);
        EXPECT_EQ(LoadSoundFile(Fixture(f.name).c_str(), 3, -1), -1) << f.name;
    }
    EXPECT_EQ(LoadSoundFile(Fixture("missing.wav").c_str(), 3, -1), -1);
    EXPECT_EQ(LoadSoundFile(fixtureDir.c_str(), 3, -1), -1);
    WriteFile(Fixture("fine.wav"), good);
    EXPECT_EQ(LoadSoundFile(Fixture("fine.wav").c_str(), 11, -1), -1);  // at most ten buffers
    EXPECT_GE(LoadSoundFile(Fixture("fine.wav").c_str(), 10, -1), 0);
}

// What is not a regular file is refused before anything is read from it:
// a FIFO without a writer must not hang the load, a device must not be
// read without end.
TEST_F(SdlLayerTest, PathsThatAreNoRegularFileAreRefusedUnread) {
    const std::string fifo = Fixture("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), Fixture("fifo-link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", Fixture("zero-link").c_str()), 0);
    ASSERT_EQ(symlink(fixtureDir.c_str(), Fixture("folder-link").c_str()), 0);
    const std::string paths[] = {
        Fixture("missing"), fixtureDir, fifo, Fixture("fifo-link"), "/dev/zero",
        Fixture("zero-link"), Fixture("folder-link"),
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(LoadImageFile(path.c_str(), 0), -1) << path;
        int handles[2] = {7, 7};
        EXPECT_EQ(LoadImageFrames(path.c_str(), 2, 2, 1, 4, 4, handles, 0), -1) << path;
        EXPECT_EQ(handles[0], -1) << path;
        EXPECT_EQ(handles[1], -1) << path;
        EXPECT_EQ(LoadSoundFile(path.c_str(), 3, -1), -1) << path;
    }
}

// A run-length BMP of a few bytes can name a huge picture: the sides and the
// bytes they take are judged from the header before SDL makes the picture.
TEST_F(SdlLayerTest, PicturesNamingTooManyPixelsAreRefused) {
    Picture strip(16, 2, kKey);
    const BmpFormat runLength{.bitsPerPixel = 8, .palette = {kKey, Rgb{255, 0, 0}},
                              .compression = BmpFormat::RunLength};
    const std::vector<uint8_t> small = EncodeBmp(strip, runLength);
    ASSERT_FALSE(small.empty());
    const auto withSides = [&](int32_t width, int32_t height) {
        std::vector<uint8_t> bytes = small;
        for (int i = 0; i < 4; ++i) {
            bytes[18 + i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * i));
            bytes[22 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"rle-16x2.bmp", small, true},
        {"rle-600x400.bmp", withSides(600, 400), true},   // what the data leaves out is key
        {"rle-4096x1024.bmp", withSides(4096, 1024), true},   // 16 MiB decoded: the most
        {"rle-4096x1025.bmp", withSides(4096, 1025), false},  // just over
        {"rle-8192x8192.bmp", withSides(8192, 8192), false},  // 256 MiB
        {"rle-8193x1.bmp", withSides(8193, 1), false},        // one side too long
        {"rle-1x-8193.bmp", withSides(1, -8193), false},      // top-down, too tall
        {"rle-huge.bmp", withSides(0x7fffffff, 0x7fffffff), false},
        {"rle-zero.bmp", withSides(16, 0), false},
    };
    for (const auto& c : cases) {
        WriteFile(Fixture(c.name), c.bytes);
        const int image = LoadImageFile(Fixture(c.name).c_str(), 0);
        EXPECT_EQ(image != -1, c.loads) << c.name;
    }
    // The OS/2 header's 16-bit sides are judged as the 32-bit ones are.
    const std::vector<uint8_t> core =
        EncodeBmp(strip, BmpFormat{.bitsPerPixel = 8, .palette = {kKey, Rgb{255, 0, 0}},
                                   .infoHeaderBytes = 12});
    ASSERT_FALSE(core.empty());
    WriteFile(Fixture("core.bmp"), core);
    EXPECT_GE(LoadImageFile(Fixture("core.bmp").c_str(), 0), 0);
    std::vector<uint8_t> wideCore = core;
    wideCore[18] = wideCore[19] = 0xff;  // 65535 pixels wide
    WriteFile(Fixture("core-wide.bmp"), wideCore);
    EXPECT_EQ(LoadImageFile(Fixture("core-wide.bmp").c_str(), 0), -1);
}

// A slow sound grows when resampled to the device's rate: the bytes it will
// take are judged from what SDL decoded, before it is converted.
TEST_F(SdlLayerTest, SoundsAreJudgedByTheBytesTheyTakeOnceConverted) {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    const uint64_t frameBytes = static_cast<uint64_t>(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
    // 1000 Hz mono 16-bit to the device: each frame grows rate / 1000 times
    // in count and frameBytes / 2 times in size.
    const uint32_t overFrames =
        static_cast<uint32_t>(kMaxSoundBytes / frameBytes * 1000 / static_cast<uint64_t>(rate)) + 1000;
    const struct {
        const char* name;
        uint32_t frames;
        uint32_t rateHz;
        bool loads;
    } cases[] = {
        {"second.wav", 1000, 1000, true},
        {"slowest.wav", 2000, 1000, true},
        {"swelling.wav", overFrames, 1000, false},
        {"too-slow.wav", 1000, 999, false},
        {"too-fast.wav", 1000, 384001, false},
    };
    for (const auto& c : cases) {
        WriteFile(Fixture(c.name), MakeWav(c.frames, c.rateHz));
        const int sound = LoadSoundFile(Fixture(c.name).c_str(), 1, -1);
        EXPECT_EQ(sound != -1, c.loads) << c.name;
        if (sound != -1) {
            const uint64_t expected =
                (static_cast<uint64_t>(c.frames) * static_cast<uint64_t>(rate) + c.rateHz - 1) /
                c.rateHz * frameBytes;
            EXPECT_LE(SoundBytes(sound), expected) << c.name;
            EXPECT_GE(SoundBytes(sound), expected * 99 / 100) << c.name;
            EXPECT_EQ(SoundBytes(sound) % frameBytes, 0u) << c.name;
        }
    }
    ReleaseLoadedAssets();
}

TEST_F(SdlLayerTest, ClearScreenFillsTheBackBufferWithBlack) {
    const int image = LoadSolid("screen.bmp", 640, 480, kWhite);
    DrawImageRotated(320, 240, 1.0, 0.0, image, 0, 0);
    Read();
    EXPECT_EQ(Count(kWhite), kWidth * kHeight);  // a 640 x 480 picture covers the screen
    ClearScreen();
    Read();
    EXPECT_EQ(Count(0), kWidth * kHeight);
    EXPECT_EQ(SetDrawTarget(0), -1);
}

}  // namespace

// --- The buttons, read once a frame -----------------------------------------------

namespace {

void PushButton(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// What each frame reads of the left button, the events of each frame's
// string pushed before its PumpMessages: d a press, u a release. (No real
// button is held here: between its events the left button reads up.)
std::string ReadLeftButtonFrames(const std::vector<std::string>& frames) {
    std::string read;
    for (const std::string& events : frames) {
        for (char event : events) {
            PushButton(event == 'd' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
        }
        EXPECT_EQ(PumpMessages(), 0);
        const int first = GetMouseButtons();
        EXPECT_EQ(GetMouseButtons(), first) << "a second read in the same frame differs";
        read += (first & kLeftButtonBit) != 0 ? 'd' : 'u';
    }
    return read;
}

}  // namespace

TEST_F(SdlLayerTest, EveryPressReadsAsHeldOnAFrameOfItsOwnAfterAFrameUp) {
    struct Case {
        const char* what;
        std::vector<std::string> frames;  // each frame's events
        const char* read;                 // the left button, frame by frame
    };
    const Case cases[] = {
        {"a tap between two frames is held once", {"du", "", ""}, "duu"},
        {"two presses in the frames after each other", {"d", "d", ""}, "ddu"},
        {"a release and a new press between two frames", {"d", "ud", "", ""}, "dudu"},
        {"a release and a new tap between two frames", {"d", "udu", "", ""}, "dudu"},
        {"a release, a tap and a new press between two frames", {"d", "udud", "", ""}, "dudu"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ReadLeftButtonFrames({"u", ""}), "uu") << "before: " << c.what;
        EXPECT_EQ(ReadLeftButtonFrames(c.frames), c.read) << c.what;
    }
}
