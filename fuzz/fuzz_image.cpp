// Each input is a picture file: loaded whole and cut into several grids of
// frames, each frame drawn plain and turned, then everything released again.
//
// Besides the sanitizers' findings, a load that breaks the promises of
// platform.h aborts: a picture must load exactly when SDL's BMP loader
// decodes it to sides within the limits (the sides its header names being
// within them too, since SDL sizes the picture from the header); a grid must
// load exactly when the whole picture does and every frame starts inside
// it; a refused load must leave every handle -1, a successful one only
// handles that draw. And what is drawn must be the picture: a picture that
// fits the screen, drawn plain and mirrored, and its frames of one grid laid
// side by side, must show on the back buffer pixel for pixel what SDL's
// decoder makes of the file, black keyed out.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kMaxFramesPerLoad = 1024;           // as the platform allows
constexpr int64_t kMaxSidePixels = 8192;          // as the platform allows
constexpr int32_t kMaxTurnedSide = 256;          // longer sides are only drawn plain:
                                                  // turning one is slow, not wrong
constexpr int64_t kMaxRecutPixels = 640 * 480;    // larger ones are cut in one grid only
constexpr int kScreenWidth = 640;                 // as the platform was started
constexpr int kScreenHeight = 480;

struct Grid {
    int count, columns, rows, width, height;
};

// The picture as SDL decodes it, and whether it loaded whole.
struct Picture {
    const char* path;
    bool loads;
    int32_t width;
    int32_t height;
    bool turned;  // small enough to be drawn turned and scaled too
};

void Draw(int handle, bool turned) {
    if (DrawImageRotated(320, 240, 1.0, 0.0, handle, kTransparent, kUnmirrored) != 0 ||
        DrawImageRotated(330, 250, 1.0, 0.0, handle, kTransparent, kMirrored) != 0) {
        Broken("a handle from a successful load does not draw");
    }
    if (turned) {
        DrawImageRotated(100, 380, 1.5, 0.7, handle, kOpaque, kMirrored);
        DrawImageRotated(600, 20, 0.25, -2.0, handle, kTransparent, kMirrored);
    }
}

bool IsPictureSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSidePixels && height <= kMaxSidePixels &&
           width * height * 4 <= static_cast<int64_t>(kMaxPictureBytes);
}

uint32_t Little(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

// true when the BMP header names sides within the limits: the 16-bit sides
// of the OS/2 header, or the 32-bit ones of the Windows headers, a negative
// height meaning rows stored top-down.
bool HeaderSidesFit(const uint8_t* data, size_t size) {
    if (size < 26) {
        return false;
    }
    const uint32_t header = Little(data + 14, 4);
    if (header == 12) {
        return IsPictureSize(Little(data + 18, 2), Little(data + 20, 2));
    }
    const int64_t height = static_cast<int32_t>(Little(data + 22, 4));
    return header >= 40 &&
           IsPictureSize(static_cast<int32_t>(Little(data + 18, 4)), height < 0 ? -height : height);
}

// Whether SDL's BMP loader decodes the picture within the limits, with its
// sides; and, for a picture that fits the screen, its pixels as 0xRRGGBB,
// row by row from the top.
bool DecodeReference(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                     std::vector<uint32_t>* pixels) {
    if (!HeaderSidesFit(data, size)) {
        return false;
    }
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    SDL_Surface* decoded = source != nullptr ? SDL_LoadBMP_RW(source, 1) : nullptr;
    if (decoded == nullptr || !IsPictureSize(decoded->w, decoded->h)) {
        SDL_FreeSurface(decoded);
        return false;
    }
    *width = decoded->w;
    *height = decoded->h;
    if (decoded->w > kScreenWidth || decoded->h > kScreenHeight) {
        SDL_FreeSurface(decoded);
        return true;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (argb == nullptr) {
        Broken("a decoded picture cannot be converted");
    }
    pixels->resize(static_cast<size_t>(argb->w) * argb->h);
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                            static_cast<size_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            (*pixels)[static_cast<size_t>(y) * argb->w + x] = row[x] & 0x00ffffffu;
        }
    }
    SDL_FreeSurface(argb);
    return true;
}

bool EveryFrameStartsInside(const Picture& picture, const Grid& grid) {
    if (grid.count <= 0 || grid.count > kMaxFramesPerLoad || grid.columns <= 0 ||
        grid.rows <= 0 || grid.width <= 0 || grid.height <= 0) {
        return false;
    }
    for (int i = 0; i < grid.count; ++i) {
        if (static_cast<int64_t>(i % grid.columns) * grid.width >= picture.width ||
            static_cast<int64_t>(i / grid.columns) * grid.height >= picture.height) {
            return false;
        }
    }
    return true;
}

void LoadGrid(const Picture& picture, const Grid& grid) {
    std::vector<int> handles(static_cast<size_t>(grid.count > 0 ? grid.count : 1), 12345);
    const int result = LoadImageFrames(picture.path, grid.count, grid.columns, grid.rows,
                                       grid.width, grid.height, handles.data(), 0);
    const bool expected = picture.loads && EveryFrameStartsInside(picture, grid);
    if ((result == 0) != expected) {
        Broken(expected ? "a grid of frames inside a picture that loads was refused"
                        : "a grid of frames loaded where it must be refused");
    }
    if (grid.count <= 0 || grid.count > kMaxFramesPerLoad) {
        return;  // no handles are written
    }
    for (int handle : handles) {
        if (result != 0) {
            if (handle != -1 ||
                DrawImageRotated(0, 0, 1.0, 0.0, handle, kTransparent, kUnmirrored) != -1) {
                Broken("a refused load left a handle that is not -1");
            }
        } else {
            Draw(handle, picture.turned);
        }
    }
}

// The whole picture drawn opaque with its top-left at the screen's, plain
// and mirrored, then its frames of a 3 x 2 grid (cut short at the right and
// bottom) each put back where it was cut from: all three show the reference.
void CheckPixels(const Picture& picture, int whole, const std::vector<uint32_t>& reference) {
    const int w = picture.width;
    const int h = picture.height;
    for (int mirror : {0, 1}) {
        ClearScreen();
        DrawImageRotated(w / 2, h / 2, 1.0, 0.0, whole, 0, mirror);
        ExpectScreenShows(reference, w, h, mirror == 1,
                          mirror == 1 ? "a mirrored picture differs from the decoded file"
                                      : "a picture differs from the decoded file");
    }
    const Grid grid{6, 3, 2, w / 3 + 1, h / 2 + 1};
    int handles[6];
    if (LoadImageFrames(picture.path, grid.count, grid.columns, grid.rows, grid.width,
                        grid.height, handles, 0) != 0) {
        return;  // a frame starts outside: the grid checks say whether rightly
    }
    ClearScreen();
    for (int i = 0; i < grid.count; ++i) {
        const int left = (i % grid.columns) * grid.width;
        const int top = (i / grid.columns) * grid.height;
        const int frameWidth = SDL_min(grid.width, w - left);
        const int frameHeight = SDL_min(grid.height, h - top);
        DrawImageRotated(left + frameWidth / 2, top + frameHeight / 2, 1.0, 0.0, handles[i], 0, 0);
    }
    ExpectScreenShows(reference, w, h, false, "frames put side by side differ from the picture");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartPlatformOffscreen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Picture picture{WriteInputFile(data, size), false, 0, 0, false};
    std::vector<uint32_t> reference;
    const bool decodes = DecodeReference(data, size, &picture.width, &picture.height, &reference);
    const int64_t pixels = static_cast<int64_t>(picture.width) * picture.height;
    picture.turned = decodes && picture.width <= kMaxTurnedSide && picture.height <= kMaxTurnedSide;
    ClearScreen();

    const int whole = LoadImageFile(picture.path, 0);
    picture.loads = whole != -1;
    if (picture.loads != decodes) {
        Broken(decodes ? "a picture SDL decodes within the limits was refused"
                       : "a picture SDL does not decode within the limits loaded");
    }
    if (picture.loads) {
        if (picture.width <= kScreenWidth && picture.height <= kScreenHeight) {
            CheckPixels(picture, whole, reference);
            ClearScreen();
        }
        Draw(whole, picture.turned);
    }

    // Two frames of the largest side: the first reaches past every edge, the
    // second always starts outside the picture.
    LoadGrid(picture, {2, 2, 1, 8192, 8192});
    // A few bytes of run-length data can make a picture of 2048 x 2048: a
    // picture of more pixels than the screen is decoded twice, not a dozen
    // times, to keep the pace up.
    if (decodes && pixels > kMaxRecutPixels) {
        ReleaseLoadedAssets();
        return 0;
    }
    // Fixed grids: one frame, sheets of small frames, one frame larger than
    // any picture, counts and sides out of range.
    const Grid fixed[] = {
        {1, 1, 1, 1, 1},  {5, 5, 1, 24, 24}, {6, 2, 3, 10, 6}, {64, 8, 8, 1, 1},
        {1, 1, 1, 1 << 20, 1 << 20},         {0, 1, 1, 1, 1},  {kMaxFramesPerLoad + 1, 1, 1, 1, 1},
        {3, 0, 1, 4, 4},  {3, 3, 1, -4, 4},
    };
    for (const Grid& grid : fixed) {
        LoadGrid(picture, grid);
    }
    if (decodes) {
        // Grids fitted to the picture: cut short at the right and bottom
        // edges, in halves, and one row too many.
        const int w = picture.width;
        const int h = picture.height;
        LoadGrid(picture, {6, 3, 2, w / 3 + 1, h / 2 + 1});
        LoadGrid(picture, {4, 2, 2, (w + 1) / 2, (h + 1) / 2});
        LoadGrid(picture, {2, 1, 2, w, h});
    }

    ReleaseLoadedAssets();
    return 0;
}
