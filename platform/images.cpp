// Images: BMP files decoded by SDL's own loader and cut into frames, one
// texture per frame, and the copy onto the back buffer, turned, mirrored,
// scaled and colour-keyed alike through SDL_RenderCopyExF.
//
// Pure black is the colour key. Each texture keeps black pixels at alpha 0
// and every other pixel at alpha 255, so a transparent copy blends them away
// and an opaque copy (no blending) draws them black. Sampling is nearest.
//
// A hostile file stays harmless: only a regular file of bounded size is
// opened; the sides its header names are checked before SDL sizes a picture
// from them (a few bytes of run-length data can name a huge one), and the
// decoded picture is checked again.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/regular_file.h"
#include "platform/testing.h"

namespace {

constexpr int kMaxFramesPerLoad = 1024;     // more frames than any picture sheet needs
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr double kMaxScale = 64.0;          // larger scales draw nothing
constexpr uint64_t kMaxPictureFileBytes = 64u << 20;  // larger files are refused unread
constexpr int64_t kMaxImageSidePixels = 8192;         // widest and tallest picture accepted
constexpr size_t kBmpHeadBytes = 26;        // file header, info header size, width, height
constexpr uint32_t kBmpCoreHeaderBytes = 12;  // the OS/2 header, with 16-bit sides
constexpr uint32_t kBmpInfoHeaderBytes = 40;  // the smallest of the Windows headers

struct Image {
    SDL_Texture* texture;   // null once released
    int width;              // pixels
    int height;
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

// A number of `bytes` bytes stored low byte first, as BMP headers store them.
uint32_t ReadLittle(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

// true for sides a decoded picture may have.
bool IsPictureSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSidePixels &&
           height <= kMaxImageSidePixels &&
           static_cast<uint64_t>(width * height) * sizeof(uint32_t) <= kMaxPictureBytes;
}

// true when the BMP header at the start of the file names sides SDL may
// make a picture of; the decoder itself judges the rest.
bool HeaderNamesAcceptableSides(int fd) {
    uint8_t head[kBmpHeadBytes];
    if (!PeekFileBytes(fd, 0, head, sizeof head) || head[0] != 'B' || head[1] != 'M') {
        return false;
    }
    const uint32_t headerBytes = ReadLittle(head + 14, 4);
    int64_t width = 0;
    int64_t height = 0;
    if (headerBytes == kBmpCoreHeaderBytes) {
        width = ReadLittle(head + 18, 2);
        height = ReadLittle(head + 20, 2);
    } else if (headerBytes >= kBmpInfoHeaderBytes) {
        width = static_cast<int32_t>(ReadLittle(head + 18, 4));
        height = static_cast<int32_t>(ReadLittle(head + 22, 4));
        height = height < 0 ? -height : height;  // a negative height stores the rows top-down
    } else {
        return false;
    }
    return IsPictureSize(width, height);
}

// A decoded picture, black keyed out, as 0xAARRGGBB pixels.
struct Picture {
    SDL_Surface* surface = nullptr;  // null until decoded
    int width = 0;                   // pixels
    int height = 0;

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { SDL_FreeSurface(surface); }
};

// Decodes the BMP file at path into the picture; false when it cannot be used.
bool LoadKeyedPicture(const char* path, Picture& picture) {
    if (!platform.started || path == nullptr) {
        return false;
    }
    NoteAssetLoad(path);
    uint64_t fileBytes = 0;
    const int fd = OpenRegularFile(path, kMaxPictureFileBytes, &fileBytes);
    if (fd < 0 || !HeaderNamesAcceptableSides(fd)) {
        if (fd >= 0) {
            CloseRegularFile(fd);
        }
        PlatformLog("cannot use the picture %s", path);
        return false;
    }
    SDL_RWops* source = StreamOverFile(fd);
    SDL_Surface* decoded = source != nullptr ? SDL_LoadBMP_RW(source, 1) : nullptr;
    if (decoded == nullptr || !IsPictureSize(decoded->w, decoded->h)) {
        PlatformLog("cannot decode the picture %s: %s", path, SDL_GetError());
        SDL_FreeSurface(decoded);
        return false;
    }
    picture.surface = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (picture.surface == nullptr) {
        return false;
    }
    picture.width = picture.surface->w;
    picture.height = picture.surface->h;
    for (int row = 0; row < picture.height; ++row) {
        auto* pixel = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture.surface->pixels) +
                                                  static_cast<size_t>(row) * picture.surface->pitch);
        for (int column = 0; column < picture.width; ++column) {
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
    const auto* first = static_cast<const uint8_t*>(picture.surface->pixels) +
                        static_cast<size_t>(part.y) * picture.surface->pitch +
                        static_cast<size_t>(part.x) * sizeof(uint32_t);
    SDL_UpdateTexture(texture, nullptr, first, picture.surface->pitch);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    images.push_back(Image{texture, part.w, part.h});
    return static_cast<int>(images.size()) - 1;
}

void ReleaseImage(int handle) {
    if (IsImage(handle)) {
        Image& image = images[static_cast<size_t>(handle)];
        SDL_DestroyTexture(image.texture);
        image.texture = nullptr;
    }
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
    const Image& picture = images[static_cast<size_t>(image)];
    const SDL_RendererFlip flip = mirror == kMirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    // The angle is taken in single precision, as the turn's sine and cosine are.
    const double degrees = static_cast<double>(static_cast<float>(angle)) * kDegreesPerRadian;
    const SDL_BlendMode blend =
        transparent == kTransparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    // The picture's middle pixel (half its sides, rounded down) lands on
    // (x, y); SDL turns the copy about the middle of where it lands.
    const float scaleF = static_cast<float>(scale);
    const SDL_FRect place{static_cast<float>(x) - static_cast<float>(picture.width / 2) * scaleF,
                          static_cast<float>(y) - static_cast<float>(picture.height / 2) * scaleF,
                          static_cast<float>(picture.width) * scaleF,
                          static_cast<float>(picture.height) * scaleF};
    SDL_SetTextureBlendMode(picture.texture, blend);
    SDL_RenderCopyExF(platform.renderer, picture.texture, nullptr, &place, degrees, nullptr, flip);
    if (IsRecordingSteps()) {
        RecordStep({BackBufferStep::Copy, picture.texture, blend, place.x, place.y, place.w, place.h,
                    degrees, flip, 0});
    }
    return 0;
}
