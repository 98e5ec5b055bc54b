// The SDL text and rectangle layer offscreen with the installed face: where a
// line's ink may lie by the size rule, unsmoothed pixels, the cache, and the
// highlight box. The line box is worked out here from the face's own OS/2
// table, read with FreeType.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/game_characters.h"
#include "tests/offscreen.h"

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr uint32_t kYellow = 0xffff00, kBlue = 0x0000ff, kGrey = 0x808080;
const char* const kLongText = "難易度を選びクリック";
const char* const kGameFace = "HG教科書体";  // the face the game names

// The characters of a UTF-8 text, each as its own string.
std::vector<std::string> CharactersOf(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

// The code point of one UTF-8 character.
char32_t CodePointOf(const std::string& character) {
    const auto* p = reinterpret_cast<const unsigned char*>(character.c_str());
    char32_t code = character.size() == 1 ? p[0] : p[0] & (0x7f >> character.size());
    for (size_t k = 1; k < character.size(); ++k) {
        code = (code << 6) | (p[k] & 0x3f);
    }
    return code;
}

// The line a size gives: its top relative to the position, and its height.
struct LineBox {
    int top;
    int height;
};

// The size rule from the face's OS/2 metrics: at a line height of s the face
// has leading L of line height H; it is used at trunc(s / (1 - L / H)), drawn
// half the growth higher.
LineBox ExpectedLine(int size) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, TextFacePath(), TextFaceIndex(), &face), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    EXPECT_NE(os2, nullptr);
    const double cell = os2->usWinAscent + os2->usWinDescent;
    const double scale = size / cell;
    const long height = std::lround(os2->usWinAscent * scale) + std::lround(os2->usWinDescent * scale);
    const long leading = height - std::lround(face->units_per_EM * scale);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (leading <= 0) {
        return {0, size};
    }
    const int grown = static_cast<int>(static_cast<float>(size) /
                                       (1.0f - static_cast<float>(leading) / static_cast<float>(height)));
    return {-((grown - size) / 2), grown};
}

// The advance widths, in whole pixels, of each character of a UTF-8 text at
// the pixels per em that the size rule gives for `size`, hinted for 1-bit
// glyphs as the face is drawn.
std::vector<int> AdvancesOf(const std::string& text, int size) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, TextFacePath(), TextFaceIndex(), &face), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double cell = os2->usWinAscent + os2->usWinDescent;
    const long pixelsPerEm = std::lround(face->units_per_EM * ExpectedLine(size).height / cell);
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelsPerEm)), 0);
    std::vector<int> advances;
    for (const std::string& character : CharactersOf(text)) {
        EXPECT_EQ(FT_Load_Char(face, CodePointOf(character), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO), 0);
        advances.push_back(static_cast<int>((face->glyph->metrics.horiAdvance + 63) / 64));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return advances;
}

class TextLayerTest : public OffscreenTest {
protected:
    static void SetUpTestSuite() {
        SetTextFace(kGameFace, kDefaultCharset);
        OffscreenTest::SetUpTestSuite();
        std::printf("text face: %s (%s)\n", TextFaceFamily(), TextFacePath());
    }

    void SetUp() override {
        if (TextFacePath()[0] == '\0') {
            GTEST_SKIP() << "no installed face draws Japanese";
        }
        ClearScreen();
    }
};

TEST_F(TextLayerTest, InkStaysInsideTheLineBoxOfItsSize) {
    for (int size : {20, 40, 80}) {
        ClearScreen();
        SetTextSize(size);
        const int x = 20;
        const int y = 200;
        EXPECT_EQ(DrawTextAt(x, y, size == 80 ? "ソルメト" : kLongText, kYellow, 0), 0);
        Read();
        const LineBox line = ExpectedLine(size);
        const std::vector<int> ink = Bounds(kYellow);
        ASSERT_LE(ink[0], ink[2]) << "no ink at size " << size;
        EXPECT_GE(ink[1], y + line.top) << "size " << size;
        EXPECT_LT(ink[3], y + line.top + line.height) << "size " << size;
        EXPECT_GE(ink[0], x) << "size " << size;
        // The characters fill most of their size: a 40-pixel line's ink is
        // more than 30 pixels tall, and it grows with the size.
        EXPECT_GT(ink[3] - ink[1] + 1, size * 3 / 4) << "size " << size;
        EXPECT_LE(ink[3] - ink[1] + 1, line.height) << "size " << size;
    }
}

TEST_F(TextLayerTest, EachCharacterAdvancesByItsOwnWidth) {
    // Texts of the game at the sizes it draws them. The face kerns pairs in
    // all but two of them (ダメ, だね, the kana after パー, ーム), and
    // kerning must not apply.
    struct Case {
        int size;
        const char* text;
    };
    const Case cases[] = {
        {40, "「全然ダメ」"},
        {40, "「パーフェクト！」"},
        {40, "「まだまだだね」"},
        {20, "制作：ソルメト開発チーム"},
        {40, "「まあ頑張った方だよ」"},
        {80, "ソルメト"},
    };
    const int x = 15;
    const int y = 200;
    for (const Case& c : cases) {
        SetTextSize(c.size);
        ClearScreen();
        ASSERT_EQ(DrawTextAt(x, y, c.text, kYellow, 0), 0);
        Read();
        const std::vector<uint32_t> line = pixels;
        // Each character alone, at the sum of the advances before it.
        ClearScreen();
        const std::vector<std::string> characters = CharactersOf(c.text);
        const std::vector<int> advances = AdvancesOf(c.text, c.size);
        int pen = x;
        for (size_t i = 0; i < characters.size(); ++i) {
            ASSERT_EQ(DrawTextAt(pen, y, characters[i].c_str(), kYellow, 0), 0);
            pen += advances[i];
        }
        Read();
        EXPECT_GT(Count(kYellow), 100) << c.text;
        int differing = 0;
        int firstColumn = kWidth;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != line[i]) {
                differing += 1;
                firstColumn = std::min(firstColumn, static_cast<int>(i % kWidth));
            }
        }
        EXPECT_EQ(differing, 0) << c.text << " at size " << c.size
                                << ": pixels differ from column " << firstColumn;
    }
}

TEST_F(TextLayerTest, TheFaceHoldsEveryCharacterOfTheGame) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, TextFacePath(), TextFaceIndex(), &face), 0);
    int held = 0;
    for (const std::string& character : CharactersOf(kGameCharacters)) {
        const char32_t code = CodePointOf(character);
        const bool has = FT_Get_Char_Index(face, code) != 0;
        held += has;
        EXPECT_TRUE(has) << character << " (U+" << std::hex << static_cast<unsigned>(code) << ")";
    }
    EXPECT_GT(held, 50);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(TextLayerTest, TextPixelsAreTheColourOrLeftAlone) {
    DrawRect(0, 0, kWidth, kHeight, kBlue, 1);
    SetTextSize(40);
    DrawTextAt(10, 320, kLongText, kYellow, 0);
    SetTextSize(20);
    DrawTextAt(10, 460, "制作：ソルメト開発チーム", kYellow, 0);
    Read();
    const int yellow = Count(kYellow);
    EXPECT_GT(yellow, 1000);
    EXPECT_EQ(Count(kBlue) + yellow, kWidth * kHeight);  // no edge, no smoothing, no box
}

TEST_F(TextLayerTest, WhatFallsOffTheScreenIsNotDrawn) {
    SetTextSize(40);
    EXPECT_EQ(DrawTextAt(600, 460, kLongText, kYellow, 0), 0);
    EXPECT_EQ(DrawTextAt(-2000000, 5, kLongText, kYellow, 0), 0);
    EXPECT_EQ(DrawTextAt(2147483647, -2147483647 - 1, kLongText, kYellow, 0), 0);
    EXPECT_EQ(DrawTextAt(10, 10, "", kYellow, 0), 0);
    Read();
    const std::vector<int> ink = Bounds(kYellow);
    EXPECT_GE(ink[0], 600);
    EXPECT_GT(ink[1], 400);
}

TEST_F(TextLayerTest, FormattedTextDrawsLikeTheSameTextDrawnPlain) {
    SetTextSize(40);
    DrawFormattedTextAt(30, 210, kYellow, "%d枚", 3);
    Read();
    const std::vector<uint32_t> formatted = pixels;
    ClearScreen();
    DrawTextAt(30, 210, "3枚", kYellow, 0);
    Read();
    EXPECT_EQ(pixels, formatted);
    EXPECT_GT(Count(kYellow), 100);
}

TEST_F(TextLayerTest, StringsAreRasterisedOnceAndSizesMeasuredOnce) {
    const auto frame = [] {
        SetTextSize(80);
        DrawTextAt(10, 180, "ソルメト", 0xffffff, 0);
        SetTextSize(40);
        DrawTextAt(10, 280, kLongText, 0xffffff, 0);
        DrawTextAt(10, 320, "易しい", 0xffffff, 0);
        SetTextSize(20);
        DrawTextAt(10, 460, "制作：ソルメト開発チーム", 0xffff00, 0);
    };
    frame();
    const int rendered = RasterisedStringCount();
    const int measured = MeasuredSizeCount();
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_EQ(RasterisedStringCount(), rendered);
    EXPECT_EQ(MeasuredSizeCount(), measured);
    // A new colour or text is a new string.
    SetTextSize(40);
    DrawTextAt(10, 320, "易しい", 0xff0000, 0);
    EXPECT_EQ(RasterisedStringCount(), rendered + 1);
}

TEST_F(TextLayerTest, AStringPushedOutOfTheCacheIsRenderedAgainTheSame) {
    // More strings than the cache keeps, each in a colour of its own; the
    // least recently drawn goes first.
    constexpr int kStrings = 40;
    constexpr uint32_t kFirst = 0x102030;
    SetTextSize(40);
    DrawTextAt(20, 100, kLongText, kFirst, 0);
    Read();
    const std::vector<uint32_t> first = pixels;
    const int rendered = RasterisedStringCount();
    for (int i = 1; i < kStrings; ++i) {
        DrawTextAt(20, 300, "普通", kFirst + static_cast<uint32_t>(i), 0);
    }
    EXPECT_EQ(RasterisedStringCount(), rendered + kStrings - 1);
    DrawTextAt(20, 300, "普通", kFirst + kStrings - 1, 0);  // the latest is still kept
    EXPECT_EQ(RasterisedStringCount(), rendered + kStrings - 1);
    ClearScreen();
    DrawTextAt(20, 100, kLongText, kFirst, 0);  // the first was pushed out
    EXPECT_EQ(RasterisedStringCount(), rendered + kStrings);
    Read();
    EXPECT_EQ(pixels, first);
}

TEST_F(TextLayerTest, AStringDrawsTheSameWhicheverSizesWereRenderedBetween) {
    // One font serves every size, set to a string's size when it is rendered.
    constexpr uint32_t kFirst = 0x010203, kAgain = 0x010204, kOther = 0x040506;
    SetTextSize(52);
    DrawTextAt(20, 100, kLongText, kFirst, 0);
    Read();
    const std::vector<uint32_t> first = pixels;
    for (const int size : {13, 31, 80}) {
        SetTextSize(size);
        DrawTextAt(0, 0, "易しい普通", kOther, 0);
    }
    ClearScreen();
    SetTextSize(52);
    DrawTextAt(20, 100, kLongText, kAgain, 0);  // a new colour: rendered again
    Read();
    int ink = 0;
    int moved = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const bool before = (first[i] & 0xffffff) == kFirst;
        ink += before;
        moved += before != ((pixels[i] & 0xffffff) == kAgain);
    }
    EXPECT_GT(ink, 300);
    EXPECT_EQ(moved, 0);
}

TEST_F(TextLayerTest, SizesAskedForAreKeptAndTheDefaultIsSixteen) {
    EXPECT_EQ(SetTextSize(-1), 0);
    DrawTextAt(100, 100, "易しい", kYellow, 0);
    Read();
    const std::vector<int> small = Bounds(kYellow);
    EXPECT_LE(small[3] - small[1] + 1, ExpectedLine(16).height);
    EXPECT_GT(small[3] - small[1] + 1, 8);
    EXPECT_EQ(SetTextSize(0), -1);
    EXPECT_EQ(SetTextSize(100000), -1);
}

TEST_F(TextLayerTest, FilledRectanglesCoverTheirHalfOpenArea) {
    // The highlight box for the second row.
    DrawRect(0, 360, 300, 400, kGrey, 1);
    Read();
    EXPECT_EQ(Bounds(kGrey), (std::vector<int>{0, 360, 299, 399}));
    EXPECT_EQ(Count(kGrey), 300 * 40);

    struct Case {
        int x1, y1, x2, y2;
        int count;
        std::vector<int> bounds;
    };
    const Case cases[] = {
        {300, 400, 0, 360, 300 * 40, {0, 360, 299, 399}},  // corners swapped
        {-50, -50, 10, 20, 10 * 20, {0, 0, 9, 19}},        // clipped at the top-left
        {630, 470, 5000, 5000, 10 * 10, {630, 470, 639, 479}},
        {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, kWidth * kHeight,
         {0, 0, 639, 479}},
        {10, 10, 10, 50, 0, {kWidth, kHeight, -1, -1}},    // empty
        {700, 10, 800, 50, 0, {kWidth, kHeight, -1, -1}},  // wholly off the screen
    };
    for (const Case& c : cases) {
        ClearScreen();
        EXPECT_EQ(DrawRect(c.x1, c.y1, c.x2, c.y2, kGrey, 1), 0);
        Read();
        EXPECT_EQ(Count(kGrey), c.count) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(Bounds(kGrey), c.bounds) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(TextLayerTest, ColoursAreTheirComponents) {
    EXPECT_EQ(MakeColour(255, 255, 255), 0xffffffu);
    EXPECT_EQ(MakeColour(128, 128, 128), 0x808080u);
    EXPECT_EQ(MakeColour(255, 255, 0), 0xffff00u);
    EXPECT_EQ(MakeColour(300, -5, 7), 0xff0007u);
}

}  // namespace

namespace {

// Registered a second time with a font configuration that has no fonts at
// all (SOLMETO_EXPECT_NO_FACE set): texts are then left out and nothing fails.
TEST(NoFaceTest, WithoutAFaceTextsAreLeftOutAndDrawingGoesOn) {
    if (std::getenv("SOLMETO_EXPECT_NO_FACE") == nullptr) {
        GTEST_SKIP() << "runs under a font configuration without fonts";
    }
    SetTextFace(kGameFace, kDefaultCharset);
    StartPlatformForTests("test");
    EXPECT_STREQ(TextFacePath(), "");
    EXPECT_EQ(SetTextSize(40), -1);
    EXPECT_EQ(DrawTextAt(10, 10, "易しい", 0xffffff, 0), 0);
    EXPECT_EQ(DrawFormattedTextAt(10, 10, 0xffffff, "%d枚", 3), 0);
    EXPECT_EQ(DrawRect(0, 0, 10, 10, 0x808080, 1), 0);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    ASSERT_EQ(ReadBackBuffer(pixels.data()), 0);
    int grey = 0;
    int other = 0;
    for (uint32_t p : pixels) {
        grey += (p & 0xffffff) == 0x808080;
        other += (p & 0xffffff) != 0x808080 && (p & 0xffffff) != 0;
    }
    EXPECT_EQ(grey, 100);  // rectangles still draw
    EXPECT_EQ(other, 0);
    PlatformEnd();
}

}  // namespace
