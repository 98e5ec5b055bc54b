// Preview scenes: reads the pictures from an asset folder and puts them
// together the way the game draws them (centres, key, turned halves, the
// banner at rest and split), writing PNG pictures to look at while working
// on the art. Nothing here is part of the game or of the assets.
//
//   ./build/tools/preview_assets DATA /tmp/preview
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/art.h"
#include "tools/det_math.h"
#include "tools/picture.h"

namespace {

using namespace art;

constexpr int kMagnify = 8;  // for the petal frames

bool WritePng(const std::string& path, const Picture& picture, int scale = 1) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width * scale,
                                                          picture.height * scale);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height * scale; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < picture.width * scale; ++x) {
            const Rgb c = picture.At(x / scale, y / scale);
            row[x] = (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b;
        }
    }
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Keyed, nearest-neighbour, turned clockwise by angle, optionally mirrored.
void DrawTurned(Picture* target, const Picture& sprite, int cx, int cy, double angle, bool mirror) {
    const float a = static_cast<float>(angle);
    const double c = det::Cos(a);
    const double s = det::Sin(a);
    const int reach = sprite.width + sprite.height;
    for (int y = cy - reach; y <= cy + reach; ++y) {
        for (int x = cx - reach; x <= cx + reach; ++x) {
            if (!target->Inside(x, y)) {
                continue;
            }
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            double u = c * dx + s * dy + sprite.width / 2.0;
            const double v = -s * dx + c * dy + sprite.height / 2.0;
            if (mirror) {
                u = sprite.width - u;
            }
            const int su = static_cast<int>(std::floor(u));
            const int sv = static_cast<int>(std::floor(v));
            if (sprite.Inside(su, sv) && !IsKey(sprite.At(su, sv))) {
                target->At(x, y) = sprite.At(su, sv);
            }
        }
    }
}

struct Assets {
    Picture bg, tree, trail;
    Picture bushi[kSwordsmanFrameCount];
    Picture hana[kPetalFrameCount];
    Picture banner[kBannerFrameCount];
};

void Figures(Picture* out, const Assets& a, bool tree, bool swinging, bool trail) {
    if (tree) {
        DrawKeyed(out, a.tree, kTreeCentreX, kTreeCentreY);
    }
    DrawKeyed(out, a.bushi[kBodyFrame], kSwordsmanCentreX, kSwordsmanCentreY);
    DrawKeyed(out, a.bushi[swinging ? kSwordSwingingFrame : kSwordAtRestFrame], kSwordsmanCentreX,
              kSwordsmanCentreY);
    if (trail) {
        DrawKeyed(out, a.trail, kTrailCentreX, kTrailCentreY);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ASSET_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string in = std::string(argv[1]) + "/";
    const std::string out = std::string(argv[2]) + "/";
    Assets a;
    Picture sheet, hana, banner;
    if (!ReadBmp(in + "BG.bmp", &a.bg) || !ReadBmp(in + "sakura.bmp", &a.tree) ||
        !ReadBmp(in + "blur.bmp", &a.trail) || !ReadBmp(in + "bushi.bmp", &sheet) ||
        !ReadBmp(in + "hana.bmp", &hana) || !ReadBmp(in + "GAMEOVER.bmp", &banner)) {
        std::fprintf(stderr, "cannot read the pictures in %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < kSwordsmanFrameCount; ++i) {
        a.bushi[i] = Crop(sheet, 0, i * kSwordsmanFrameHeightPixels, kSwordsmanFrameWidthPixels,
                          kSwordsmanFrameHeightPixels);
    }
    for (int i = 0; i < kPetalFrameCount; ++i) {
        a.hana[i] =
            Crop(hana, i * kPetalFrameSidePixels, 0, kPetalFrameSidePixels, kPetalFrameSidePixels);
    }
    for (int i = 0; i < kBannerFrameCount; ++i) {
        a.banner[i] = Crop(banner, 0, i * kBannerFrameHeightPixels, kBannerWidthPixels,
                           kBannerFrameHeightPixels);
    }

    bool ok = true;
    // At rest, a petal coming down past the crown.
    Picture rest = a.bg;
    DrawTurned(&rest, a.hana[0], 150, 70, 0.0, true);
    DrawTurned(&rest, a.hana[0], 214, 170, 0.0, false);
    Figures(&rest, a, true, false, false);
    ok = WritePng(out + "rest.png", rest) && ok;

    // The swing with its trail over a petal in the band.
    Picture swing = a.bg;
    DrawTurned(&swing, a.hana[0], 208, 238, 0.0, true);
    Figures(&swing, a, true, true, true);
    ok = WritePng(out + "swing.png", swing) && ok;

    // The swing held after the trail, a cut petal's halves below the band.
    Picture cut = a.bg;
    const double turn = 125.0 / 10.0;
    DrawTurned(&cut, a.hana[1], 208 - 25, 258, -turn, false);
    DrawTurned(&cut, a.hana[1], 208 + 25, 258, turn, false);
    DrawTurned(&cut, a.hana[1], 160, 420, -20.0, false);
    DrawTurned(&cut, a.hana[1], 256, 420, 20.0, false);
    Figures(&cut, a, true, true, false);
    ok = WritePng(out + "cut.png", cut) && ok;

    // A decoy and a petal side by side, and the cut decoy; the easy screen has no tree.
    Picture decoy = a.bg;
    DrawTurned(&decoy, a.hana[3], 190, 150, 0.0, true);
    DrawTurned(&decoy, a.hana[0], 240, 150, 0.0, false);
    DrawTurned(&decoy, a.hana[3], 190, 330, 0.0, false);
    DrawTurned(&decoy, a.hana[0], 240, 330, 0.0, true);
    DrawTurned(&decoy, a.hana[4], 215, 250, 0.0, false);
    Figures(&decoy, a, false, false, false);
    ok = WritePng(out + "decoy_easy.png", decoy) && ok;

    // The banner at rest, then split apart.
    Picture over = a.bg;
    DrawTurned(&over, a.hana[4], 215, 250, 0.0, false);
    Figures(&over, a, true, false, false);
    Picture split = over;
    DrawKeyed(&over, a.banner[0], 320, 240);
    DrawKeyed(&over, a.banner[1], 320, 240);
    ok = WritePng(out + "banner.png", over) && ok;
    DrawKeyed(&split, a.banner[0], 320 + 2 * 45, 240);
    DrawKeyed(&split, a.banner[1], 320 - 2 * 45, 240);
    ok = WritePng(out + "banner_split.png", split) && ok;

    // Close-ups: the petal frames, each on a dark and on a light ground.
    Picture frames(kPetalFrameCount * kPetalFrameSidePixels, 2 * kPetalFrameSidePixels,
                   Rgb{64, 48, 80});
    for (int x = 0; x < frames.width; ++x) {
        for (int y = kPetalFrameSidePixels; y < frames.height; ++y) {
            frames.At(x, y) = Rgb{230, 150, 120};
        }
    }
    for (int i = 0; i < kPetalFrameCount; ++i) {
        DrawKeyed(&frames, a.hana[i], i * kPetalFrameSidePixels + 12, 12);
        DrawKeyed(&frames, a.hana[i], i * kPetalFrameSidePixels + 12, 36);
    }
    ok = WritePng(out + "petals.png", frames, kMagnify) && ok;
    ok = WritePng(out + "trail_alone.png", a.trail) && ok;
    ok = WritePng(out + "tree_alone.png", a.tree) && ok;
    ok = WritePng(out + "bushi_sheet.png", sheet) && ok;
    ok = WritePng(out + "banner_sheet.png", banner) && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write the previews in %s\n", argv[2]);
        return 1;
    }
    return 0;
}
