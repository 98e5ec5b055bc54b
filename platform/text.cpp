// Text: the one text face, chosen through fontconfig and drawn unsmoothed
// with SDL_ttf.
//
// The face named by the game is asked for at weight 600 with Japanese
// coverage. A rule loaded here lets pen-written substitutes follow the named
// face, so a system that has the named face still gets it first. A face that
// lacks any character of the game's texts counts as absent.
//
// Sizes follow the line rule: a size s is one line without its leading.
// Where the face, at a line height of s, has leading L out of a line height H
// (from its OS/2 metrics), it is used at line height trunc(s / (1 - L / H))
// and the line is drawn half the growth higher. One font serves every size:
// it is set to a string's size only when that string is rendered, and the
// rendered strings are kept, so a string drawn again costs one copy and no
// font work. A font per size would load the face's tables and its shaping
// set-up once for every size, a third of the first title's text time.
//
// Choosing the face (fontconfig's set-up above all) takes a tenth of the
// start-up, so it runs on a thread of its own from the moment the window and
// renderer are made, while the window is shown and the game loads its
// pictures and sounds (earlier it would only slow the window's own start-up,
// which keeps both processors and the display server busy); the first text
// operation takes the face up. The face's file is mapped once and the font
// is opened from that memory: reading it through a file handle costs a seek
// and a read for each glyph, a quarter of the first title's rasterising. The
// default size is measured only when a text is drawn before any size is set.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/text_coverage.h"

namespace {

constexpr int kDefaultTextSizePixels = 16;  // until the first SetTextSize
constexpr int kMaxTextSize = 400;         // larger sizes are refused
constexpr int kFaceWeight = 600;          // OpenType weight: semi-bold
constexpr size_t kMaxFontSizes = 16;      // sizes measured; further sizes draw nothing
constexpr size_t kMaxCachedStrings = 128; // rendered strings kept
constexpr size_t kMaxTextBytes = 1024;    // longer texts are cut here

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
    int fontAscent;    // the font's own ascent at pixelsPerEm, where it places a rendered line
};

// One rendered string.
struct CachedString {
    int size;
    uint32_t colour;
    std::string text;
    SDL_Texture* texture;  // null for an empty entry
    int width;
    int height;
    int offsetY;           // from the position asked for to the texture's top
    uint64_t lastUse;      // for evicting the least recently used
};

std::thread faceChooser;     // chooses the face while the game loads; joined before first use
bool faceToOpen = false;     // the face is being chosen and is not open yet
std::string facePath;        // the chosen face's file; empty when none could be made
long faceIndex = 0;          // the face within its file (collections)
const uint8_t* faceBytes = nullptr;  // the face's file, mapped; null where it could not be
size_t faceByteCount = 0;    // length of that mapping
std::string faceFamily;      // the chosen face's family name
FaceMetrics metrics{};
TTF_Font* faceFont = nullptr;  // the face, opened once, at whichever size it was last set to
bool fontRefused = false;    // the face could not be opened; not tried again
int fontPixelsPerEm = 0;     // the size faceFont is set to
std::vector<SizeMetrics> sizeMetrics;  // sizes measured so far, reserved once
std::vector<CachedString> strings;   // rendered strings, reserved once
int currentSize = kDefaultTextSizePixels;
const SizeMetrics* currentMetrics = nullptr;  // currentSize measured; null until it could be
bool defaultSizePending = false;  // currentSize is the default, measured on the first draw
uint64_t drawCounter = 0;
int rasterisedStrings = 0;  // strings rendered since start-up
bool ttfStarted = false;

std::string EscapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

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

bool CoversGameTexts(FcCharSet* charset) {
    const auto* p = reinterpret_cast<const unsigned char*>(kTextCoverageSample);
    while (*p != 0) {
        const uint32_t code = NextCodePoint(p);
        if (code > ' ' && !FcCharSetHasChar(charset, code)) {
            return false;
        }
    }
    return true;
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

// Maps the chosen face's file read-only, as FreeType itself would; where it
// cannot, the font is opened from the file by name.
void MapFaceFile() {
    const int fd = open(facePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= INT_MAX) {
        const size_t size = static_cast<size_t>(info.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            faceBytes = static_cast<const uint8_t*>(mapped);
            faceByteCount = size;
        }
    }
    close(fd);
}

void UnmapFaceFile() {
    if (faceBytes != nullptr) {
        munmap(const_cast<uint8_t*>(faceBytes), faceByteCount);
        faceBytes = nullptr;
        faceByteCount = 0;
    }
}

// Asks fontconfig for the named face and takes the first candidate, best
// first, that holds every character of the game's texts and opens.
void ChooseFace(const std::string& name) {
    facePath.clear();
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return;
    }
    const std::string rule =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
        "<alias binding=\"strong\"><family>" + EscapeXml(name) + "</family><accept>"
        "<family>Klee One</family><family>Noto Serif CJK JP</family>"
        "</accept></alias></fontconfig>";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse);

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(kFaceWeight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* candidates = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; candidates != nullptr && i < candidates->nfont && facePath.empty(); ++i) {
        FcPattern* font = candidates->fonts[i];
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        FcCharSet* charset = nullptr;
        int index = 0;
        FcBool scalable = FcFalse;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
            (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) ||
            !CoversGameTexts(charset)) {
            continue;
        }
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FaceMetrics found{};
        if (!ReadFaceMetrics(reinterpret_cast<const char*>(file), index, &found)) {
            continue;
        }
        facePath = reinterpret_cast<const char*>(file);
        faceIndex = index;
        faceFamily = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch
                         ? reinterpret_cast<const char*>(family)
                         : "";
        metrics = found;
    }
    if (candidates != nullptr) {
        FcFontSetDestroy(candidates);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (!facePath.empty()) {
        MapFaceFile();
    }
}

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
    faceFont = faceBytes != nullptr
               ? TTF_OpenFontIndexDPIRW(SDL_RWFromConstMem(faceBytes, static_cast<int>(faceByteCount)),
                                        1, pixelsPerEm, faceIndex, 72, 72)
               : TTF_OpenFontIndexDPI(facePath.c_str(), pixelsPerEm, faceIndex, 72, 72);
    if (faceFont == nullptr) {
        PlatformLog("cannot open %s: %s", facePath.c_str(), TTF_GetError());
        fontRefused = true;
        return false;
    }
    TTF_SetFontHinting(faceFont, TTF_HINTING_MONO);
    TTF_SetFontKerning(faceFont, 0);  // each character advances by its own width
    fontPixelsPerEm = pixelsPerEm;
    return true;
}

// The face measured for `size` by the line rule, or null.
const SizeMetrics* MetricsFor(int size) {
    for (const SizeMetrics& measured : sizeMetrics) {
        if (measured.size == size) {
            return &measured;
        }
    }
    if (facePath.empty() || sizeMetrics.size() >= kMaxFontSizes) {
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
    sizeMetrics.push_back(SizeMetrics{size, pixelsPerEm, (grownHeight - size) / 2,
                               RoundToInt(metrics.ascent * grownScale), TTF_FontAscent(faceFont)});
    return &sizeMetrics.back();
}

void ForgetStrings() {
    for (CachedString& entry : strings) {
        if (entry.texture != nullptr) {
            SDL_DestroyTexture(entry.texture);
            entry.texture = nullptr;
        }
    }
}

// The rendered string for the current size and this colour, made on first use.
const CachedString* RenderedString(const char* text, uint32_t colour) {
    CachedString* oldest = &strings.front();
    for (CachedString& entry : strings) {
        if (entry.texture != nullptr && entry.size == currentSize && entry.colour == colour &&
            entry.text == text) {
            entry.lastUse = ++drawCounter;
            return &entry;
        }
        if (entry.texture == nullptr || entry.lastUse < oldest->lastUse) {
            oldest = &entry;
        }
    }
    const SDL_Color ink{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                        static_cast<Uint8>(colour), 255};
    if (!SetFontPixels(currentMetrics->pixelsPerEm)) {
        return nullptr;
    }
    SDL_Surface* surface = TTF_RenderUTF8_Solid(faceFont, text, ink);
    rasterisedStrings += 1;
    if (surface == nullptr) {
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(platform.renderer, surface);
    const int width = surface->w;
    const int height = surface->h;
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    if (oldest->texture != nullptr) {
        SDL_DestroyTexture(oldest->texture);
    }
    oldest->size = currentSize;
    oldest->colour = colour;
    oldest->text = text;
    oldest->texture = texture;
    oldest->width = width;
    oldest->height = height;
    oldest->offsetY = currentMetrics->baseline - currentMetrics->fontAscent - currentMetrics->lineTopShift;
    oldest->lastUse = ++drawCounter;
    return oldest;
}

int DrawTextLine(int x, int y, const char* text, uint32_t colour) {
    if (!HoldWhileInactive() || text == nullptr) {
        return -1;
    }
    OpenTextFace();
    if (defaultSizePending) {
        defaultSizePending = false;
        currentMetrics = MetricsFor(currentSize);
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
        RecordStep({BackBufferStep::Copy, entry->texture, SDL_BLENDMODE_BLEND, place.x, place.y,
                    place.w, place.h, 0.0, SDL_FLIP_NONE, 0});
    }
    return 0;
}

}  // namespace

void StartChoosingTextFace() {
    if (!faceToOpen) {
        faceChooser = std::thread(ChooseFace, platform.textFace);
        faceToOpen = true;
    }
}

void OpenTextFace() {
    if (!faceToOpen) {
        return;
    }
    faceToOpen = false;
    faceChooser.join();
    if (TTF_Init() != 0) {
        PlatformLog("no text: %s", TTF_GetError());
        return;
    }
    ttfStarted = true;
    if (facePath.empty()) {
        PlatformLog("no installed face holds the game's texts; texts are not drawn");
    } else {
        PlatformLog("text face %s (%s)", faceFamily.c_str(), facePath.c_str());
    }
    strings.assign(kMaxCachedStrings, CachedString{0, 0, std::string(), nullptr, 0, 0, 0, 0});
    for (CachedString& entry : strings) {
        entry.text.reserve(64);
    }
    sizeMetrics.reserve(kMaxFontSizes);
    currentSize = kDefaultTextSizePixels;
    currentMetrics = nullptr;
    defaultSizePending = true;
}

void CloseTextFace() {
    if (faceToOpen) {
        faceToOpen = false;
        faceChooser.join();  // the face was never used
    }
    ForgetStrings();
    strings.clear();
    if (faceFont != nullptr) {
        TTF_CloseFont(faceFont);
        faceFont = nullptr;
    }
    fontRefused = false;
    fontPixelsPerEm = 0;
    sizeMetrics.clear();
    currentMetrics = nullptr;
    defaultSizePending = false;
    UnmapFaceFile();
    facePath.clear();
    if (ttfStarted) {
        TTF_Quit();
        ttfStarted = false;
    }
}

int SetTextFace(const char* face, int) {
    platform.textFace = face != nullptr ? face : "";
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
    OpenTextFace();
    defaultSizePending = false;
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
    OpenTextFace();
    return facePath.c_str();
}

long TextFaceIndex() {
    OpenTextFace();
    return faceIndex;
}

const char* TextFaceFamily() {
    OpenTextFace();
    return faceFamily.c_str();
}

int RasterisedStringCount() {
    return rasterisedStrings;
}

int MeasuredSizeCount() {
    OpenTextFace();
    return static_cast<int>(sizeMetrics.size());
}
