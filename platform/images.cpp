// Images: BMP files cut into frames, one texture per frame, and the turned,
// mirrored, colour-keyed copy onto the back buffer.
//
// Pure black is the colour key. Each texture keeps black pixels at alpha 0
// and every other pixel at alpha 255, so a transparent copy blends them away
// and an opaque copy (no blending) draws them black. Sampling is nearest.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/asset_files.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace {

constexpr int kMaxFramesPerLoad = 1024;     // more frames than any picture sheet needs
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr double kMaxScale = 64.0;          // larger scales draw nothing

struct Image {
    SDL_Texture* texture;  // null once released
    int width;             // pixels
    int height;
};

std::vector<Image> images;  // image handle = index

bool IsImage(int handle) {
    return handle >= 0 && handle < static_cast<int>(images.size()) &&
           images[static_cast<size_t>(handle)].texture != nullptr;
}

// Decodes a BMP file into 32-bit pixels with black keyed out, or null.
SDL_Surface* LoadKeyedPicture(const char* path) {
    if (!platform.started || path == nullptr) {
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
    if (!ReadAssetFile(path, bytes) || !CheckBmp(bytes, &width, &height)) {
        PlatformLog("cannot use the picture %s", path);
        return nullptr;
    }
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* decoded = source != nullptr ? IMG_LoadTyped_RW(source, 1, "BMP") : nullptr;
    if (decoded == nullptr) {
        PlatformLog("cannot decode the picture %s: %s", path, SDL_GetError());
        return nullptr;
    }
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (picture == nullptr || picture->w != width || picture->h != height) {
        SDL_FreeSurface(picture);
        return nullptr;
    }
    for (int row = 0; row < picture->h; ++row) {
        auto* pixel = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture->pixels) +
                                                  static_cast<size_t>(row) * picture->pitch);
        for (int column = 0; column < picture->w; ++column) {
            const uint32_t rgb = pixel[column] & 0x00ffffffu;
            pixel[column] = rgb == 0 ? 0u : (rgb | 0xff000000u);
        }
    }
    return picture;
}

// A texture of the picture's rectangle (already inside it), or -1.
int MakeImage(SDL_Surface* picture, const SDL_Rect& part) {
    SDL_Texture* texture = SDL_CreateTexture(platform.renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, part.w, part.h);
    if (texture == nullptr) {
        PlatformLog("cannot make a %d x %d texture: %s", part.w, part.h, SDL_GetError());
        return -1;
    }
    const auto* first = static_cast<const uint8_t*>(picture->pixels) +
                        static_cast<size_t>(part.y) * picture->pitch +
                        static_cast<size_t>(part.x) * sizeof(uint32_t);
    SDL_UpdateTexture(texture, nullptr, first, picture->pitch);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    images.push_back(Image{texture, part.w, part.h});
    return static_cast<int>(images.size()) - 1;
}

void ReleaseImage(int handle) {
    if (IsImage(handle)) {
        SDL_DestroyTexture(images[static_cast<size_t>(handle)].texture);
        images[static_cast<size_t>(handle)].texture = nullptr;
    }
}

}  // namespace

void ReleaseImages() {
    for (Image& image : images) {
        if (image.texture != nullptr) {
            SDL_DestroyTexture(image.texture);
        }
    }
    images.clear();
}

int LoadImageFrames(const char* path, int count, int columns, int rows, int width, int height,
                    int* handles, int) {
    if (handles == nullptr || count <= 0 || count > kMaxFramesPerLoad) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        handles[i] = -1;
    }
    if (columns <= 0 || rows <= 0 || width <= 0 || height <= 0) {
        return -1;
    }
    SDL_Surface* picture = LoadKeyedPicture(path);
    if (picture == nullptr) {
        return -1;
    }
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) {
        const int64_t left = static_cast<int64_t>(i % columns) * width;
        const int64_t top = static_cast<int64_t>(i / columns) * height;
        if (left >= picture->w || top >= picture->h) {
            PlatformLog("frame %d of %s starts outside the picture", i, path);
            whole = false;
            break;
        }
        const SDL_Rect part{static_cast<int>(left), static_cast<int>(top),
                            static_cast<int>(SDL_min(static_cast<int64_t>(width), picture->w - left)),
                            static_cast<int>(SDL_min(static_cast<int64_t>(height), picture->h - top))};
        handles[i] = MakeImage(picture, part);
        whole = handles[i] != -1;
    }
    SDL_FreeSurface(picture);
    if (!whole) {
        for (int i = 0; i < count; ++i) {
            ReleaseImage(handles[i]);
            handles[i] = -1;
        }
        return -1;
    }
    return 0;
}

int LoadImageFile(const char* path, int) {
    SDL_Surface* picture = LoadKeyedPicture(path);
    if (picture == nullptr) {
        return -1;
    }
    const int handle = MakeImage(picture, SDL_Rect{0, 0, picture->w, picture->h});
    SDL_FreeSurface(picture);
    return handle;
}

int DrawImageRotated(int x, int y, double scale, double angle, int image, int transparent,
                     int mirror) {
    if (!HoldWhileInactive() || !IsImage(image)) {
        return -1;
    }
    if (!platform.backBufferSelected || !std::isfinite(angle) || !(scale > 0.0) ||
        scale > kMaxScale || x < -kFarOffScreenPixels || x > kFarOffScreenPixels ||
        y < -kFarOffScreenPixels || y > kFarOffScreenPixels) {
        return 0;  // nothing of it can land on the screen
    }
    const Image& picture = images[static_cast<size_t>(image)];
    SDL_SetTextureBlendMode(picture.texture,
                            transparent == 1 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    const SDL_RendererFlip flip = mirror == 1 ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    // The angle is taken in single precision, as the turn's sine and cosine are.
    const double degrees = static_cast<double>(static_cast<float>(angle)) * kDegreesPerRadian;
    if (scale == 1.0) {
        const SDL_Rect place{x - picture.width / 2, y - picture.height / 2, picture.width,
                             picture.height};
        SDL_RenderCopyEx(platform.renderer, picture.texture, nullptr, &place, degrees, nullptr,
                         flip);
    } else {
        const float width = static_cast<float>(picture.width * scale);
        const float height = static_cast<float>(picture.height * scale);
        const SDL_FRect place{static_cast<float>(x) - width / 2, static_cast<float>(y) - height / 2,
                              width, height};
        SDL_RenderCopyExF(platform.renderer, picture.texture, nullptr, &place, degrees, nullptr,
                          flip);
    }
    return 0;
}
