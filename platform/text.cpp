// Text: the one text face, chosen through fontconfig and drawn unsmoothed
// with SDL_ttf, each character by itself.
//
// The face is chosen once, as the platform starts: one match for the family
// the game names, then Klee One, then Noto Serif CJK JP, every one bound
// strongly so that an installed face of the name asked for comes first, at
// weight 600 with Japanese coverage. The match counts only when the face
// holds fontconfig's Japanese orthography but for a few rare characters; a
// system without such a face draws no text. In the browser build the face
// is the one the site carries.
//
// Sizes follow the line rule: a size s is one line without its leading.
// Where the face, at a line height of s, has leading L out of a line height H
// (from its OS/2 metrics), it is used at line height trunc(s / (1 - L / H))
// and the line is drawn half the growth higher. One font serves every size:
// it is set to a string's size only when that string is rendered.
//
// Within a line each character stands on the baseline and advances by its
// own advance width. Each is rendered alone and placed at the sum of the
// advances before it, so the face's kerning pairs never apply. A string's
// characters are composed into one texture, kept in a fixed cache sized for
// the game's strings, so a string drawn again costs one copy and no font work.
#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kDefaultTextSizePixels = 16;  // until the first SetTextSize
constexpr int kMaxTextSize = 400;           // larger sizes are refused
constexpr int kMaxFontSizes = 16;           // sizes measured; further sizes draw nothing
constexpr int kMaxCachedStrings = 32;       // the title's 6 strings and the results' 18, with room
constexpr int kMaxLineCharacters = 256;     // characters drawn of one line; the rest are left out
constexpr size_t kMaxTextBytes = 1024;      // longer formatted texts are cut here

// Line metrics of the face in font units.
struct FaceMetrics {
    int unitsPerEm;
    int ascent;        // above the baseline (OS/2 Windows ascent)
    int descent;       // below the baseline, positive
    int externalGap;   // leading beyond the line, for the line rule
};

// One size of the face, measured.
struct SizeMetrics {
    int size;          // the size asked for, pixels
    int pixelsPerEm;   // the size the font is set to for it, by the line rule
    int lineTopShift;  // pixels the line is drawn above its position
    int baseline;      // pixels from the line's top to the baseline
    int fontAscent;    // the font's own ascent at pixelsPerEm, where it places a rendered character
};

// One rendered string.
struct CachedString {
    int size;              // the text size it was rendered at
    uint32_t colour;       // 0xRRGGBB
    std::string text;      // UTF-8
    SDL_Texture* texture;  // null for an empty entry
    int width;             // of the texture, pixels
    int height;
    int offsetY;           // from the position asked for to the texture's top
    uint64_t lastUse;      // for evicting the least recently used
};

// One character of a line being composed.
struct PlacedCharacter {
    SDL_Surface* surface;  // the character rendered alone
    int x;                 // its surface's left, from the first character's origin
    int y;                 // its surface's top, from the baseline
};

std::string faceName;        // the family the game asked for, UTF-8
std::string facePath;        // the chosen face's file; empty when none could be made
long faceIndex = 0;          // the face within its file (collections)
std::string faceFamily;      // the chosen face's family name
FaceMetrics metrics{};       // the chosen face's line metrics
bool ttfStarted = false;     // TTF_Init succeeded and TTF_Quit has not run
TTF_Font* faceFont = nullptr;  // the face, opened once, at whichever size it was last set to
bool fontRefused = false;    // the face could not be opened; not tried again
int fontPixelsPerEm = 0;     // the size faceFont is set to
SizeMetrics sizeMetrics[kMaxFontSizes];  // sizes measured so far
int sizeCount = 0;           // entries of sizeMetrics in use
CachedString strings[kMaxCachedStrings];  // rendered strings
int currentSize = kDefaultTextSizePixels;  // the size set last
const SizeMetrics* currentMetrics = nullptr;  // currentSize measured; null when it could not be
uint64_t drawCounter = 0;    // draws of cached strings, the clock of lastUse
int rasterisedStrings = 0;   // strings rendered since start-up

// Decodes the next UTF-8 character; 0xFFFD for a broken sequence.
uint32_t NextCodePoint(const unsigned char*& p) {
    const uint32_t lead = *p++;
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        return 0xfffd;
    }
    uint32_t code = extra == 0 ? lead : lead & (0x3fu >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((*p & 0xc0) != 0x80) {
            return 0xfffd;
        }
        code = (code << 6) | (*p++ & 0x3fu);
    }
    return code;
}

bool ReadFaceMetrics(const char* path, long index, FaceMetrics* out) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    if (FT_New_Face(library, path, index, &face) == 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        if (face->units_per_EM > 0 && os2 != nullptr && os2->version != 0xffff &&
            os2->usWinAscent + os2->usWinDescent > 0) {
            out->unitsPerEm = face->units_per_EM;
            out->ascent = os2->usWinAscent;
            out->descent = os2->usWinDescent;
            const int hheaHeight = hhea != nullptr ? hhea->Ascender - hhea->Descender : 0;
            const int gap = hhea != nullptr ? hhea->Line_Gap : 0;
            out->externalGap = SDL_max(0, gap - ((out->ascent + out->descent) - hheaHeight));
            ok = true;
        } else if (face->units_per_EM > 0 && face->ascender - face->descender > 0) {
            out->unitsPerEm = face->units_per_EM;
            out->ascent = face->ascender;
            out->descent = -face->descender;
            out->externalGap = 0;
            ok = true;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace

#ifdef __EMSCRIPTEN__
#include "platform/browser_web.h"

namespace {

// In a page the face is the one the site carries, kept where its line
// metrics can be read.
void ChooseFace(const std::string&) {
    facePath.clear();
    FaceMetrics found{};
    if (ReadFaceMetrics(kSiteFacePath, 0, &found)) {
        facePath = kSiteFacePath;
        faceIndex = 0;
        faceFamily = kSiteFaceFamily;
        metrics = found;
    }
}

}  // namespace
#else
#include <fontconfig/fontconfig.h>

namespace {

constexpr int kFaceWeight = 600;            // OpenType weight: semi-bold
// Characters of fontconfig's Japanese orthography (2,314 of them) a face may
// lack and still draw Japanese: Klee One lacks one rare kanji.
constexpr unsigned kMaxMissingJapaneseChars = 8;
// Families tried after the one the game names, in order.
const char* const kSubstituteFamilies[] = {"Klee One", "Noto Serif CJK JP"};

// true when the face holds fontconfig's Japanese orthography but for a few characters.
bool DrawsJapanese(FcPattern* font) {
    FcCharSet* charset = nullptr;
    const FcCharSet* japanese = FcLangGetCharSet(reinterpret_cast<const FcChar8*>("ja"));
    return japanese != nullptr &&
           FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetSubtractCount(japanese, charset) <= kMaxMissingJapaneseChars;
}

// Asks fontconfig for the best face for `name` and keeps it where it is a
// scalable Japanese face whose line metrics can be read.
void ChooseFace(const std::string& name) {
    facePath.clear();
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    for (const char* family : kSubstituteFamilies) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(kFaceWeight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    FaceMetrics found{};
    if (font != nullptr && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable &&
        DrawsJapanese(font)) {
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        if (ReadFaceMetrics(reinterpret_cast<const char*>(file), index, &found)) {
            facePath = reinterpret_cast<const char*>(file);
            faceIndex = index;
            faceFamily = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch
                             ? reinterpret_cast<const char*>(family)
                             : "";
            metrics = found;
        }
    }
    if (font != nullptr) {
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
}

}  // namespace
#endif

namespace {

int RoundToInt(double value) {
    return static_cast<int>(std::lround(value));
}

// Opens the face once, or sets it to pixelsPerEm; false when it cannot be opened.
bool SetFontPixels(int pixelsPerEm) {
    if (faceFont != nullptr) {
        if (pixelsPerEm != fontPixelsPerEm) {
            if (TTF_SetFontSizeDPI(faceFont, pixelsPerEm, 72, 72) != 0) {
                PlatformLog("cannot set the face to %d pixels: %s", pixelsPerEm, TTF_GetError());
                return false;
            }
            fontPixelsPerEm = pixelsPerEm;
        }
        return true;
    }
    if (fontRefused) {
        return false;
    }
    faceFont = TTF_OpenFontIndexDPI(facePath.c_str(), pixelsPerEm, faceIndex, 72, 72);
    if (faceFont == nullptr) {
        PlatformLog("cannot open %s: %s", facePath.c_str(), TTF_GetError());
        fontRefused = true;
        return false;
    }
    TTF_SetFontHinting(faceFont, TTF_HINTING_MONO);
    fontPixelsPerEm = pixelsPerEm;
    return true;
}

// The face measured for `size` by the line rule, or null.
const SizeMetrics* MetricsFor(int size) {
    for (int i = 0; i < sizeCount; ++i) {
        if (sizeMetrics[i].size == size) {
            return &sizeMetrics[i];
        }
    }
    if (facePath.empty() || sizeCount >= kMaxFontSizes) {
        return nullptr;
    }
    const int cellUnits = metrics.ascent + metrics.descent;
    // The face at a line height of `size`: its leading in whole pixels.
    const double scale = static_cast<double>(size) / cellUnits;
    const int lineHeight = RoundToInt(metrics.ascent * scale) + RoundToInt(metrics.descent * scale);
    const int leading = lineHeight - RoundToInt(metrics.unitsPerEm * scale) +
                        RoundToInt(metrics.externalGap * scale);
    int grownHeight = size;
    if (leading > 0 && lineHeight > leading) {
        const float ratio = static_cast<float>(leading) / static_cast<float>(lineHeight);
        grownHeight = static_cast<int>(static_cast<float>(size) / (1.0f - ratio));
    }
    const double grownScale = static_cast<double>(grownHeight) / cellUnits;
    const int pixelsPerEm = SDL_max(1, RoundToInt(metrics.unitsPerEm * grownScale));
    if (!SetFontPixels(pixelsPerEm)) {
        return nullptr;
    }
    sizeMetrics[sizeCount] = SizeMetrics{size, pixelsPerEm, (grownHeight - size) / 2,
                                         RoundToInt(metrics.ascent * grownScale),
                                         TTF_FontAscent(faceFont)};
    return &sizeMetrics[sizeCount++];
}

// Renders `text` one character at a time into `entry`'s texture: each
// character rendered alone, its origin at the sum of the advances before it
// and on one baseline. false when nothing could be made.
bool ComposeLine(const char* text, SDL_Color ink, CachedString* entry) {
    const int ascent = currentMetrics->fontAscent;
    PlacedCharacter placed[kMaxLineCharacters];
    int count = 0;
    int pen = 0;
    int left = 0;          // the line's left edge, from the first origin
    int right = 0;         // its right edge
    int above = ascent;    // rows above the baseline
    int below = 0;         // rows from the baseline down
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && count < kMaxLineCharacters) {
        const uint32_t code = NextCodePoint(p);
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics32(faceFont, code, &minX, &maxX, &minY, &maxY, &advance) != 0) {
            continue;
        }
        SDL_Surface* surface = TTF_RenderGlyph32_Solid(faceFont, code, ink);
        if (surface != nullptr) {
            // A character rendered alone has its origin this far into its
            // surface: right of any ink left of the origin, below any ink
            // above the ascent.
            const int originX = SDL_max(0, -minX);
            const int originY = SDL_max(ascent, maxY);
            placed[count++] = PlacedCharacter{surface, pen - originX, -originY};
            left = SDL_min(left, pen - originX);
            right = SDL_max(right, pen - originX + surface->w);
            above = SDL_max(above, originY);
            below = SDL_max(below, surface->h - originY);
        }
        pen += advance;
    }
    SDL_Surface* line = nullptr;
    if (count > 0) {
        line = SDL_CreateRGBSurfaceWithFormat(0, right - left, above + below, 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    }
    for (int i = 0; i < count; ++i) {
        if (line != nullptr) {
            SDL_Rect place{placed[i].x - left, placed[i].y + above, 0, 0};
            SDL_BlitSurface(placed[i].surface, nullptr, line, &place);
        }
        SDL_FreeSurface(placed[i].surface);
    }
    if (line == nullptr) {
        return false;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(platform.renderer, line);
    entry->width = line->w;
    entry->height = line->h;
    SDL_FreeSurface(line);
    if (texture == nullptr) {
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    entry->texture = texture;
    entry->offsetY = currentMetrics->baseline - currentMetrics->lineTopShift - above;
    return true;
}

void ForgetStrings() {
    for (CachedString& entry : strings) {
        if (entry.texture != nullptr) {
            SDL_DestroyTexture(entry.texture);
        }
        entry = CachedString{0, 0, std::string(), nullptr, 0, 0, 0, 0};
    }
}

// The rendered string for the current size and this colour, made on first use.
const CachedString* RenderedString(const char* text, uint32_t colour) {
    CachedString* oldest = &strings[0];
    for (CachedString& entry : strings) {
        if (entry.texture != nullptr && entry.size == currentSize && entry.colour == colour &&
            entry.text == text) {
            entry.lastUse = ++drawCounter;
            return &entry;
        }
        if (entry.texture == nullptr || (oldest->texture != nullptr && entry.lastUse < oldest->lastUse)) {
            oldest = &entry;
        }
    }
    if (!SetFontPixels(currentMetrics->pixelsPerEm)) {
        return nullptr;
    }
    if (oldest->texture != nullptr) {
        SDL_DestroyTexture(oldest->texture);
        oldest->texture = nullptr;
    }
    const SDL_Color ink{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                        static_cast<Uint8>(colour), 255};
    rasterisedStrings += 1;
    if (!ComposeLine(text, ink, oldest)) {
        return nullptr;
    }
    oldest->size = currentSize;
    oldest->colour = colour;
    oldest->text = text;
    oldest->lastUse = ++drawCounter;
    return oldest;
}

int DrawTextLine(int x, int y, const char* text, uint32_t colour) {
    if (!HoldWhileInactive() || text == nullptr) {
        return -1;
    }
    if (currentMetrics == nullptr || !platform.backBufferSelected || text[0] == '\0' ||
        x < -kFarOffScreenPixels || x > kFarOffScreenPixels || y < -kFarOffScreenPixels ||
        y > kFarOffScreenPixels) {
        return 0;
    }
    const CachedString* entry = RenderedString(text, colour & 0xffffffu);
    if (entry == nullptr) {
        return -1;
    }
    const SDL_Rect place{x, y + entry->offsetY, entry->width, entry->height};
    SDL_RenderCopy(platform.renderer, entry->texture, nullptr, &place);
    if (IsRecordingSteps()) {
        RecordStep({BackBufferStep::Copy, entry->texture, SDL_BLENDMODE_BLEND,
                    static_cast<float>(place.x), static_cast<float>(place.y),
                    static_cast<float>(place.w), static_cast<float>(place.h), 0.0, SDL_FLIP_NONE,
                    0});
    }
    return 0;
}

}  // namespace

void OpenTextFace() {
    if (TTF_Init() != 0) {
        PlatformLog("no text: %s", TTF_GetError());
        return;
    }
    ttfStarted = true;
    ChooseFace(faceName);
    if (facePath.empty()) {
        PlatformLog("no installed face draws Japanese; texts are not drawn");
    } else {
        PlatformLog("text face %s (%s)", faceFamily.c_str(), facePath.c_str());
    }
    currentSize = kDefaultTextSizePixels;
    currentMetrics = MetricsFor(currentSize);
}

void CloseTextFace() {
    ForgetStrings();
    if (faceFont != nullptr) {
        TTF_CloseFont(faceFont);
        faceFont = nullptr;
    }
    fontRefused = false;
    fontPixelsPerEm = 0;
    sizeCount = 0;
    currentMetrics = nullptr;
    facePath.clear();
    faceFamily.clear();
    faceIndex = 0;
    if (ttfStarted) {
        TTF_Quit();
        ttfStarted = false;
    }
}

int SetTextFace(const char* face, int) {
    faceName = face != nullptr ? face : "";
    return 0;
}

int SetTextSize(int size) {
    if (!HoldWhileInactive()) {
        return -1;
    }
    if (size == kDefaultTextSize) {
        size = kDefaultTextSizePixels;
    }
    if (size <= 0 || size > kMaxTextSize) {
        return -1;
    }
    if (size != currentSize || currentMetrics == nullptr) {
        currentSize = size;
        currentMetrics = MetricsFor(size);
    }
    return currentMetrics != nullptr ? 0 : -1;
}

int DrawTextAt(int x, int y, const char* text, uint32_t colour, uint32_t) {
    return DrawTextLine(x, y, text, colour);
}

int DrawFormattedTextAt(int x, int y, uint32_t colour, const char* format, ...) {
    if (format == nullptr) {
        return -1;
    }
    char line[kMaxTextBytes];
    va_list values;
    va_start(values, format);
    const int length = std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    if (length < 0) {
        return -1;
    }
    return DrawTextLine(x, y, line, colour);
}

// --- Test and benchmark hooks (platform/testing.h) -----------------------

const char* TextFacePath() {
    return facePath.c_str();
}

long TextFaceIndex() {
    return faceIndex;
}

const char* TextFaceFamily() {
    return faceFamily.c_str();
}

int RasterisedStringCount() {
    return rasterisedStrings;
}

int MeasuredSizeCount() {
    return sizeCount;
}
