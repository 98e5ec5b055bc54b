// Each input is a picture file: loaded whole and cut into several grids of
// frames, each frame drawn plain and turned, then everything released again.
//
// Besides the sanitizers' findings, a load that breaks the promises of
// platform.h aborts: a picture the header checks refused must not load; a
// grid must load exactly when the whole picture does and every frame starts
// inside it; a refused load must leave every handle -1, a successful one only
// handles that draw. And what is drawn must be the picture: a picture that
// fits the screen, drawn plain and mirrored, and its frames of one grid laid
// side by side, must show on the back buffer pixel for pixel what SDL_image's
// own decoder makes of the file, black keyed out.
#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/asset_files.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kMaxFramesPerLoad = 1024;           // as the platform allows
constexpr int32_t kMaxTurnedSide = 256;          // longer sides are only drawn plain:
                                                  // turning one is slow, not wrong
constexpr int64_t kMaxRecutPixels = 1024 * 1024;  // larger ones are cut in one grid only
constexpr int kScreenWidth = 640;                 // as the platform was started
constexpr int kScreenHeight = 480;

struct Grid {
    int count, columns, rows, width, height;
};

// The picture as the header checks saw it, and whether it loaded whole.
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

// The picture as SDL_image decodes it: 0xRRGGBB a pixel, row by row from
// the top; empty when it does not decode to the size the header names.
std::vector<uint32_t> ReferencePixels(const uint8_t* data, size_t size, int width, int height) {
    std::vector<uint32_t> pixels;
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    SDL_Surface* decoded = source != nullptr ? IMG_LoadTyped_RW(source, 1, "BMP") : nullptr;
    SDL_Surface* argb =
        decoded != nullptr ? SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(decoded);
    if (argb != nullptr && argb->w == width && argb->h == height) {
        pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                                static_cast<size_t>(y) * argb->pitch);
            for (int x = 0; x < width; ++x) {
                pixels[static_cast<size_t>(y) * width + x] = row[x] & 0x00ffffffu;
            }
        }
    }
    SDL_FreeSurface(argb);
    return pixels;
}

// The back buffer's top-left width x height pixels hold the reference, flipped
// left to right when mirrored; the rest of the screen is black.
void ExpectScreenShows(const std::vector<uint32_t>& reference, int width, int height,
                       bool mirrored, const char* what) {
    static std::vector<uint32_t> screen(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    if (ReadBackBuffer(screen.data()) != 0) {
        Broken("the back buffer cannot be read");
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            uint32_t expected = 0;
            if (x < width && y < height) {
                const int column = mirrored ? width - 1 - x : x;
                expected = reference[static_cast<size_t>(y) * width + column];
            }
            if ((screen[static_cast<size_t>(y) * kScreenWidth + x] & 0x00ffffffu) != expected) {
                Broken(what);
            }
        }
    }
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
void CheckPixels(const Picture& picture, int whole, const uint8_t* data, size_t size) {
    const int w = picture.width;
    const int h = picture.height;
    const std::vector<uint32_t> reference = ReferencePixels(data, size, w, h);
    if (reference.empty()) {
        return;  // only the platform's own decoder takes it: nothing to compare with
    }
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
    BmpLayout layout;
    const bool checked = CheckBmp(std::vector<uint8_t>(data, data + size), &layout);
    picture.width = layout.width;
    picture.height = layout.height;
    const int64_t pixels = static_cast<int64_t>(picture.width) * picture.height;
    picture.turned = checked && picture.width <= kMaxTurnedSide && picture.height <= kMaxTurnedSide;
    ClearScreen();

    const int whole = LoadImageFile(picture.path, 0);
    picture.loads = whole != -1;
    if (picture.loads) {
        if (!checked) {
            Broken("a picture refused by the header checks loaded");
        }
        if (picture.width <= kScreenWidth && picture.height <= kScreenHeight) {
            CheckPixels(picture, whole, data, size);
            ClearScreen();
        }
        Draw(whole, picture.turned);
    }

    // Two frames of the largest side: the first reaches past every edge, the
    // second always starts outside the picture.
    LoadGrid(picture, {2, 2, 1, 8192, 8192});
    // A few bytes of run-length data can make a picture of 8192 x 8192: such
    // a picture is decoded twice, not a dozen times, to keep the pace up.
    if (checked && pixels > kMaxRecutPixels) {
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
    if (checked) {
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
