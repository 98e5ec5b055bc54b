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
#include "platform/testing.h"

namespace {

constexpr int kMaxFramesPerLoad = 1024;     // more frames than any picture sheet needs
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr double kMaxScale = 64.0;          // larger scales draw nothing

struct Image {
    SDL_Texture* texture;   // null once released
    int width;              // pixels
    int height;
    SDL_Texture* mirrored;  // the picture flipped left to right, made on first need
};

std::vector<Image> images;  // image handle = index

bool IsImage(int handle) {
    return handle >= 0 && handle < static_cast<int>(images.size()) &&
           images[static_cast<size_t>(handle)].texture != nullptr;
}

// The keyed pixel: black becomes clear, everything else opaque.
uint32_t KeyedPixel(uint32_t rgb) {
    return rgb | (rgb == 0 ? 0u : 0xff000000u);
}

// A decoded picture, black keyed out. The common case, an uncompressed
// 24-bit BMP with a full header, stays in its file's bytes and is decoded
// row by row straight into each frame's texture: no picture-sized buffer is
// made for it, which on a machine where fresh memory is dear is most of the
// loading time. Any other BMP goes through the general decoder into a
// 32-bit surface.
struct Picture {
    MappedAssetFile mapped;          // the file, mapped
    std::vector<uint8_t> read;       // the file, read where it cannot be mapped
    AssetBytes bytes;                // whichever of the two holds it
    int width = 0;                   // pixels
    int height = 0;
    const uint8_t* rows = nullptr;   // a plain BMP's first stored row
    size_t rowBytes = 0;             // a plain BMP's stored row, padded to 4 bytes
    bool topDown = false;            // a plain BMP's rows are stored from the top
    SDL_Surface* surface = nullptr;  // the general decoder's keyed pixels

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { SDL_FreeSurface(surface); }
};

// Takes the bytes as a plain BMP when the checked layout says they are one;
// the check made sure the rows lie whole inside the bytes.
bool TakePlainBmp(Picture& picture, const BmpLayout& layout) {
    if (!IsPlainBmp(layout)) {
        return false;
    }
    picture.topDown = layout.topDown;
    picture.rowBytes = static_cast<size_t>(layout.rowBytes);
    picture.rows = picture.bytes.data() + layout.pixelOffset;
    return true;
}

// Keyed pixels of a plain BMP's row, from column `left` on.
void DecodePlainRow(const Picture& picture, int row, int left, int count, uint32_t* to) {
    const size_t stored = static_cast<size_t>(picture.topDown ? row : picture.height - 1 - row);
    const uint8_t* from = picture.rows + picture.rowBytes * stored + static_cast<size_t>(left) * 3;
    // Stored blue, green, red: read as a little-endian word, the low three
    // bytes are 0xRRGGBB. The last pixel is read as three bytes, since a word
    // there could reach past the end of the file.
    int column = 0;
    for (; column + 1 < count; ++column, from += 3) {
        to[column] = KeyedPixel(ReadLittle32(from) & 0x00ffffffu);
    }
    to[column] = KeyedPixel(ReadLittle24(from));
}

// Reads and decodes a BMP file; false when it cannot be used.
bool LoadKeyedPicture(const char* path, Picture& picture) {
    if (!platform.started || path == nullptr) {
        return false;
    }
    BmpLayout layout;
    if (MapAssetFile(path, picture.mapped)) {
        picture.bytes = picture.mapped.Bytes();
    } else if (ReadAssetFile(path, picture.read)) {
        picture.bytes = picture.read;
    }
    if (picture.bytes.empty() || !CheckBmp(picture.bytes, &layout)) {
        PlatformLog("cannot use the picture %s", path);
        return false;
    }
    picture.width = layout.width;
    picture.height = layout.height;
    if (TakePlainBmp(picture, layout)) {
        return true;
    }
    SDL_RWops* source =
        SDL_RWFromConstMem(picture.bytes.data(), static_cast<int>(picture.bytes.size()));
    SDL_Surface* decoded = source != nullptr ? IMG_LoadTyped_RW(source, 1, "BMP") : nullptr;
    if (decoded == nullptr) {
        PlatformLog("cannot decode the picture %s: %s", path, SDL_GetError());
        return false;
    }
    picture.surface = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (picture.surface == nullptr || picture.surface->w != layout.width ||
        picture.surface->h != layout.height) {
        return false;
    }
    for (int row = 0; row < layout.height; ++row) {
        auto* pixel = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture.surface->pixels) +
                                                  static_cast<size_t>(row) * picture.surface->pitch);
        for (int column = 0; column < layout.width; ++column) {
            pixel[column] = KeyedPixel(pixel[column] & 0x00ffffffu);
        }
    }
    return true;
}

// A texture of the picture's rectangle (already inside it), or -1.
int MakeImage(const Picture& picture, const SDL_Rect& part) {
    SDL_Texture* texture = SDL_CreateTexture(platform.renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, part.w, part.h);
    if (texture == nullptr) {
        PlatformLog("cannot make a %d x %d texture: %s", part.w, part.h, SDL_GetError());
        return -1;
    }
    if (picture.surface != nullptr) {
        const auto* first = static_cast<const uint8_t*>(picture.surface->pixels) +
                            static_cast<size_t>(part.y) * picture.surface->pitch +
                            static_cast<size_t>(part.x) * sizeof(uint32_t);
        SDL_UpdateTexture(texture, nullptr, first, picture.surface->pitch);
    } else {
        static std::vector<uint32_t> row;  // one row at a time, kept between loads
        row.resize(static_cast<size_t>(part.w));
        for (int y = 0; y < part.h; ++y) {
            DecodePlainRow(picture, part.y + y, part.x, part.w, row.data());
            const SDL_Rect line{0, y, part.w, 1};
            SDL_UpdateTexture(texture, &line, row.data(), part.w * static_cast<int>(sizeof(uint32_t)));
        }
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    images.push_back(Image{texture, part.w, part.h, nullptr});
    return static_cast<int>(images.size()) - 1;
}

void ReleaseImage(int handle) {
    if (IsImage(handle)) {
        Image& image = images[static_cast<size_t>(handle)];
        SDL_DestroyTexture(image.texture);
        image.texture = nullptr;
        if (image.mirrored != nullptr) {
            SDL_DestroyTexture(image.mirrored);
            image.mirrored = nullptr;
        }
    }
}

// The picture flipped left to right, drawn once into a texture of its own:
// an unturned mirrored copy is then a plain copy, where a flipped copy would
// make the software renderer build a flipped picture on every draw. Null
// when the texture cannot be made.
SDL_Texture* MirroredTexture(Image& picture) {
    if (picture.mirrored != nullptr) {
        return picture.mirrored;
    }
    SDL_Texture* made = SDL_CreateTexture(platform.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, picture.width, picture.height);
    if (made == nullptr) {
        return nullptr;
    }
    SDL_Texture* target = SDL_GetRenderTarget(platform.renderer);
    SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(platform.renderer, made);
    SDL_RenderCopyEx(platform.renderer, picture.texture, nullptr, nullptr, 0.0, nullptr,
                     SDL_FLIP_HORIZONTAL);
    SDL_SetRenderTarget(platform.renderer, target);
    SDL_SetTextureScaleMode(made, SDL_ScaleModeNearest);
    picture.mirrored = made;
    return made;
}

}  // namespace

void ReleaseImages() {
    for (size_t handle = 0; handle < images.size(); ++handle) {
        ReleaseImage(static_cast<int>(handle));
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
    Picture picture;
    if (!LoadKeyedPicture(path, picture)) {
        return -1;
    }
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) {
        const int64_t left = static_cast<int64_t>(i % columns) * width;
        const int64_t top = static_cast<int64_t>(i / columns) * height;
        if (left >= picture.width || top >= picture.height) {
            PlatformLog("frame %d of %s starts outside the picture", i, path);
            whole = false;
            break;
        }
        const SDL_Rect part{static_cast<int>(left), static_cast<int>(top),
                            static_cast<int>(SDL_min(static_cast<int64_t>(width), picture.width - left)),
                            static_cast<int>(SDL_min(static_cast<int64_t>(height), picture.height - top))};
        handles[i] = MakeImage(picture, part);
        whole = handles[i] != -1;
    }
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
    Picture picture;
    if (!LoadKeyedPicture(path, picture)) {
        return -1;
    }
    return MakeImage(picture, SDL_Rect{0, 0, picture.width, picture.height});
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
    Image& picture = images[static_cast<size_t>(image)];
    SDL_RendererFlip flip = mirror == kMirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    // The angle is taken in single precision, as the turn's sine and cosine are.
    const double degrees = static_cast<double>(static_cast<float>(angle)) * kDegreesPerRadian;
    SDL_Texture* texture = picture.texture;
    if (flip == SDL_FLIP_HORIZONTAL && degrees == 0.0) {
        if (SDL_Texture* mirrored = MirroredTexture(picture)) {
            texture = mirrored;
            flip = SDL_FLIP_NONE;
        }
    }
    const SDL_BlendMode blend =
        transparent == kTransparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    SDL_SetTextureBlendMode(texture, blend);
    if (scale == 1.0) {
        const SDL_Rect place{x - picture.width / 2, y - picture.height / 2, picture.width,
                             picture.height};
        SDL_RenderCopyEx(platform.renderer, texture, nullptr, &place, degrees, nullptr, flip);
        if (IsRecordingSteps()) {
            RecordStep({BackBufferStep::Copy, texture, blend, place.x, place.y, place.w, place.h,
                        degrees, flip, 0});
        }
    } else {
        const float width = static_cast<float>(picture.width * scale);
        const float height = static_cast<float>(picture.height * scale);
        const SDL_FRect place{static_cast<float>(x) - width / 2, static_cast<float>(y) - height / 2,
                              width, height};
        SDL_RenderCopyExF(platform.renderer, texture, nullptr, &place, degrees, nullptr, flip);
    }
    return 0;
}
