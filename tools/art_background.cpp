// The background: a clear dusk after sunset. A sky from deep indigo to a warm
// glow on the horizon with a few early stars and a rising moon, long thin
// clouds, a far snow-capped cone and low ranges in the haze, a still lake that
// mirrors them, and the dark near shore on which the tree and the swordsman
// stand. Drawn opaque; it holds no pure black.
#include <algorithm>
#include <cmath>

#include "tools/art.h"
#include "tools/det_math.h"
#include "tools/paint.h"
#include "tools/prng.h"

namespace art {
namespace {

constexpr int kW = kScreenWidthPixels;
constexpr int kH = kScreenHeightPixels;

constexpr double kHorizonY = 352.0;   // where the lake meets the far shore
constexpr double kShoreTopY = 414.0;  // the near shore's mean edge

constexpr double kMoonX = 350.0;
constexpr double kMoonY = 66.0;
constexpr double kMoonRadius = 21.0;
constexpr double kMoonGlowRadius = 70.0;  // pixels for the glow to fall by e

constexpr double kConeX = 238.0;  // the snow-capped cone's summit
constexpr double kConeTopY = 262.0;
constexpr double kConeFlatHalf = 9.0;  // half the width of its flat top

struct Stop {
    double y;
    Rgb colour;
};

// The sky from the zenith down to the horizon.
constexpr Stop kSkyStops[] = {
    {0.0, {20, 19, 50}},          {80.0, {38, 32, 78}},     {160.0, {80, 52, 106}},
    {230.0, {142, 80, 118}},      {290.0, {192, 106, 110}}, {330.0, {216, 136, 114}},
    {kHorizonY, {228, 162, 126}},
};

constexpr Rgb kMoonLight{252, 244, 226};
constexpr Rgb kMoonGlow{190, 176, 206};
constexpr Rgb kCloudLit{206, 150, 170};
constexpr Rgb kCloudDark{92, 60, 102};
constexpr Rgb kConeColour{128, 96, 142};
constexpr Rgb kConeSnow{224, 182, 196};
constexpr Rgb kFarRange{108, 78, 122};
constexpr Rgb kNearRange{66, 48, 84};
constexpr Rgb kHaze{214, 144, 134};
constexpr Rgb kShoreTop{52, 38, 58};
constexpr Rgb kShoreBottom{26, 19, 32};
constexpr Rgb kShoreRim{96, 68, 92};
constexpr Rgb kGrass{22, 16, 28};
constexpr Rgb kFallenPetal{214, 150, 178};
constexpr Rgb kFallenPetalShade{150, 96, 128};

// Ordered-dither offsets in [-0.5, 0.5): keeps the long gradients free of bands.
double Dither(int x, int y) {
    constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
}

struct Colour {
    double r, g, b;
};

Colour ToColour(Rgb c) {
    return Colour{static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)};
}

Colour MixColour(Colour a, Colour b, double t) {
    return Colour{det::Lerp(a.r, b.r, t), det::Lerp(a.g, b.g, t), det::Lerp(a.b, b.b, t)};
}

Rgb Quantise(Colour c, int x, int y) {
    const double d = Dither(x, y);
    auto q = [&](double v) {
        return static_cast<uint8_t>(det::Clamp(std::floor(v + 0.5 + d), 0.0, 255.0));
    };
    return Rgb{q(c.r), q(c.g), q(c.b)};
}

Colour SkyAt(double y) {
    const size_t n = sizeof kSkyStops / sizeof kSkyStops[0];
    if (y <= kSkyStops[0].y) {
        return ToColour(kSkyStops[0].colour);
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (y <= kSkyStops[i + 1].y) {
            const double t = det::SmoothStep(kSkyStops[i].y, kSkyStops[i + 1].y, y);
            const double linear = (y - kSkyStops[i].y) / (kSkyStops[i + 1].y - kSkyStops[i].y);
            return MixColour(ToColour(kSkyStops[i].colour), ToColour(kSkyStops[i + 1].colour),
                             0.5 * (t + linear));
        }
    }
    return ToColour(kSkyStops[n - 1].colour);
}

// Smooth value noise along one axis: fixed random heights every `spacing`
// pixels, eased between.
class Ridge {
public:
    Ridge(uint64_t seed, double spacing) : spacing_(spacing) {
        Prng prng(seed);
        for (double& h : heights_) {
            h = prng.Signed();
        }
    }

    double At(double x) const {
        const double u = x / spacing_ + 8.0;
        const int i = static_cast<int>(std::floor(u));
        const double t = det::SmoothStep(0.0, 1.0, u - i);
        const double a = heights_[static_cast<size_t>(i) % kCount];
        const double b = heights_[static_cast<size_t>(i + 1) % kCount];
        return det::Lerp(a, b, t);
    }

private:
    static constexpr size_t kCount = 64;
    double spacing_;
    double heights_[kCount];
};

// The cone's silhouette: a flat top and long concave slopes.
double ConeTop(double x) {
    const double d = std::max(0.0, std::fabs(x - kConeX) - kConeFlatHalf);
    return kConeTopY + 0.62 * d + 26.0 * (1.0 - det::Exp(-d / 52.0)) * 1.2 - 0.0004 * d * d;
}

void PaintSky(Picture* bg) {
    Prng stars(0x5717a25);
    for (int y = 0; y < kH; ++y) {
        const Colour base = SkyAt(y);
        for (int x = 0; x < kW; ++x) {
            Colour c = base;
            const double dx = x + 0.5 - kMoonX;
            const double dy = y + 0.5 - kMoonY;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double glow = 0.42 * det::Exp(-std::max(0.0, d - kMoonRadius) / kMoonGlowRadius);
            c = MixColour(c, ToColour(kMoonGlow), glow * (1.0 - y / kHorizonY));
            bg->At(x, y) = Quantise(c, x, y);
        }
    }
    // Early stars in the dark upper sky, fainter lower down.
    constexpr int kStarCount = 70;
    for (int i = 0; i < kStarCount; ++i) {
        const int x = static_cast<int>(stars.Range(0.0, kW));
        const double v = stars.Unit();
        const int y = static_cast<int>(v * v * 150.0);
        const double dx = x - kMoonX, dy = y - kMoonY;
        if (dx * dx + dy * dy < 60.0 * 60.0) {
            continue;  // washed out by the moon
        }
        const double brightness = stars.Range(0.25, 0.75) * (1.0 - y / 180.0);
        bg->At(x, y) = Mix(bg->At(x, y), Rgb{236, 230, 246}, brightness);
    }
}

void PaintMoon(Picture* bg) {
    Layer layer(kW, kH);
    cairo_t* cr = layer.Context();
    AddCircle(cr, kMoonX, kMoonY, kMoonRadius);
    layer.Fill(kMoonLight);
    // Faint maria, the shadows on the face.
    AddEllipse(cr, kMoonX - 7.0, kMoonY - 6.0, 6.0, 4.0, 0.5);
    AddEllipse(cr, kMoonX - 1.0, kMoonY - 8.0, 4.0, 2.6, 0.2);
    AddEllipse(cr, kMoonX + 6.0, kMoonY + 3.0, 5.0, 3.4, -0.3);
    AddEllipse(cr, kMoonX - 3.0, kMoonY + 8.0, 3.4, 2.4, 0.0);
    AddEllipse(cr, kMoonX + 9.0, kMoonY - 5.0, 2.6, 2.0, 0.0);
    layer.Fill(Rgb{232, 222, 212}, 0.55);
    CompositeOnto(bg, layer);
}

// Long thin clouds: lit from below near the horizon, darker higher up.
void PaintClouds(Picture* bg) {
    Layer layer(kW, kH);
    cairo_t* cr = layer.Context();
    Prng prng(0xc10d5);
    struct Band {
        double y, x0, x1, thickness;
        Rgb colour;
        double opacity;
    };
    const Band bands[] = {
        {118, 150, 640, 3.0, kCloudDark, 0.35},        {132, 380, 640, 2.5, kCloudDark, 0.30},
        {196, -20, 330, 3.0, kCloudLit, 0.30},         {214, 260, 640, 4.0, kCloudLit, 0.35},
        {248, -20, 200, 2.5, kCloudLit, 0.40},         {262, 330, 640, 3.0, kCloudLit, 0.40},
        {296, 40, 420, 2.0, Rgb{246, 196, 160}, 0.45},
    };
    for (const Band& band : bands) {
        // Each band is a row of overlapping long ellipses.
        double x = band.x0;
        while (x < band.x1) {
            const double length = prng.Range(50.0, 120.0);
            const double thick = band.thickness * prng.Range(0.6, 1.2);
            AddEllipse(cr, x + length * 0.5, band.y + prng.Range(-2.0, 2.0), length * 0.5, thick,
                       0.0);
            x += length * prng.Range(0.55, 0.9);
        }
        layer.Fill(band.colour, band.opacity);
    }
    CompositeOnto(bg, layer);
}

void PaintMountains(Picture* bg) {
    // The cone, with its snow reaching down in ragged tongues.
    {
        Layer layer(kW, kH);
        cairo_t* cr = layer.Context();
        std::vector<Point> outline;
        for (double x = 40.0; x <= 440.0; x += 2.0) {
            outline.push_back(Point{x, ConeTop(x)});
        }
        outline.push_back(Point{440.0, kHorizonY + 2.0});
        outline.push_back(Point{40.0, kHorizonY + 2.0});
        AddPolygon(cr, outline);
        layer.Fill(kConeColour);
        Ridge tongues(0x5a0e, 5.0);
        std::vector<Point> snow;
        for (double x = kConeX - 60.0; x <= kConeX + 60.0; x += 1.0) {
            snow.push_back(Point{x, ConeTop(x) - 0.5});
        }
        for (double x = kConeX + 60.0; x >= kConeX - 60.0; x -= 1.0) {
            const double d = std::fabs(x - kConeX) / 60.0;
            const double reach = 26.0 * (1.0 - d * d) + 9.0 * std::fabs(tongues.At(x * 1.7)) + 2.0;
            snow.push_back(Point{x, std::min(ConeTop(x) + reach, ConeTop(x) + 40.0)});
        }
        AddPolygon(cr, snow);
        layer.Fill(kConeSnow);
        CompositeOnto(bg, layer);
    }
    // Two low ranges, the nearer darker.
    struct Range {
        uint64_t seed;
        double base, amplitude, spacing;
        Rgb colour;
    };
    const Range ranges[] = {
        {0xfa11, 326.0, 16.0, 38.0, kFarRange},
        {0x0ea2, 342.0, 9.0, 24.0, kNearRange},
    };
    for (const Range& range : ranges) {
        Layer layer(kW, kH);
        cairo_t* cr = layer.Context();
        Ridge coarse(range.seed, range.spacing);
        Ridge fine(range.seed + 1, range.spacing / 4.0);
        std::vector<Point> outline;
        for (double x = -4.0; x <= kW + 4.0; x += 2.0) {
            // Lower in the middle, where the cone stands.
            const double dip =
                10.0 * det::Exp(-((x - kConeX) * (x - kConeX)) / (2.0 * 90.0 * 90.0));
            outline.push_back(Point{x, range.base + dip + range.amplitude * coarse.At(x) +
                                           0.25 * range.amplitude * fine.At(x)});
        }
        outline.push_back(Point{kW + 4.0, kHorizonY + 2.0});
        outline.push_back(Point{-4.0, kHorizonY + 2.0});
        AddPolygon(cr, outline);
        layer.Fill(range.colour);
        CompositeOnto(bg, layer);
    }
    // Haze lying over the water's far edge.
    for (int y = 300; y < static_cast<int>(kHorizonY); ++y) {
        const double t = 0.55 * det::SmoothStep(300.0, kHorizonY, y);
        for (int x = 0; x < kW; ++x) {
            const Colour c = MixColour(ToColour(bg->At(x, y)), ToColour(kHaze), t * 0.6);
            bg->At(x, y) = Quantise(c, x, y);
        }
    }
}

// The lake: the scene above mirrored, darkened and broken by slow ripples.
void PaintLake(Picture* bg) {
    Prng prng(0x1a4e);
    const int top = static_cast<int>(kHorizonY);
    for (int y = top; y < kH; ++y) {
        const double depth = (y - kHorizonY) / (kH - kHorizonY);
        const double wave = 1.6 * det::Sin(y * 0.83) + 1.1 * det::Sin(y * 2.1 + 1.3);
        for (int x = 0; x < kW; ++x) {
            const double shift = wave * (0.5 + depth) + 0.8 * det::Sin(x * 0.045 + y * 0.6);
            const int sx = std::clamp(static_cast<int>(std::floor(x + shift)), 0, kW - 1);
            const int sy = std::clamp(static_cast<int>(2.0 * kHorizonY - y - 1), 0, top - 1);
            Colour c = ToColour(bg->At(sx, sy));
            const double dim = 0.72 - 0.22 * depth;
            c = Colour{c.r * dim, c.g * dim * 0.97, c.b * dim * 1.05 + 6.0};
            bg->At(x, y) = Quantise(c, x, y);
        }
    }
    // Glints: short bright dashes where the glow catches the ripples.
    constexpr int kGlintCount = 150;
    for (int i = 0; i < kGlintCount; ++i) {
        const double v = prng.Unit();
        const int y = top + 2 + static_cast<int>(v * v * 56.0);
        const int x0 = static_cast<int>(prng.Range(-10.0, kW));
        const int length = static_cast<int>(prng.Range(4.0, 22.0) * (1.0 - v * 0.6));
        const double strength = prng.Range(0.15, 0.4) * (1.0 - v);
        for (int x = std::max(0, x0); x < std::min(kW, x0 + length); ++x) {
            bg->At(x, y) = Mix(bg->At(x, y), Rgb{250, 206, 170}, strength);
        }
    }
}

double ShoreEdge(double x) {
    // Rising a little toward the tree on the left.
    return kShoreTopY + 4.0 * det::Sin(x * 0.011 + 0.8) + 2.0 * det::Sin(x * 0.037) -
           10.0 * det::Exp(-(x - 60.0) * (x - 60.0) / (2.0 * 110.0 * 110.0));
}

void PaintShore(Picture* bg) {
    Layer layer(kW, kH);
    cairo_t* cr = layer.Context();
    std::vector<Point> outline;
    for (double x = -4.0; x <= kW + 4.0; x += 2.0) {
        outline.push_back(Point{x, ShoreEdge(x)});
    }
    outline.push_back(Point{kW + 4.0, kH + 4.0});
    outline.push_back(Point{-4.0, kH + 4.0});
    AddPolygon(cr, outline);
    layer.Fill(kShoreTop);
    AddRimLight(&layer, 0.0, -1.0, 2, kShoreRim, 0.9);
    CompositeOnto(bg, layer);
    // Darker toward the bottom of the screen.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double edge = ShoreEdge(x + 0.5);
            if (y + 0.5 < edge + 2.5) {
                continue;
            }
            const double t = det::SmoothStep(edge + 2.5, kH, y);
            const Colour c = MixColour(ToColour(bg->At(x, y)), ToColour(kShoreBottom), t * 0.85);
            bg->At(x, y) = Quantise(c, x, y);
        }
    }
    // Grass tufts along the edge and fallen petals on the ground.
    Layer details(kW, kH);
    cairo_t* dc = details.Context();
    Prng prng(0x9a55);
    for (double x = 2.0; x < kW; x += prng.Range(7.0, 19.0)) {
        const double base = ShoreEdge(x) + 2.0;
        const int blades = 2 + static_cast<int>(prng.Range(0.0, 3.0));
        for (int b = 0; b < blades; ++b) {
            const double lean = prng.Range(-0.6, 0.6);
            const double tall = prng.Range(3.0, 8.0);
            const double bx = x + b * 1.6;
            AddPolygon(dc, {{bx - 0.9, base}, {bx + lean * tall, base - tall}, {bx + 0.9, base}});
        }
    }
    details.Fill(kGrass);
    for (int i = 0; i < 120; ++i) {
        // Thickest under the tree, thinning to the right.
        const double u = prng.Unit();
        const double x = u * u * 330.0;
        const double y = prng.Range(ShoreEdge(x) + 6.0, kH - 6.0);
        const double size = 0.8 + 1.4 * (y - kShoreTopY) / (kH - kShoreTopY);
        AddEllipse(dc, x, y, size * 1.3, size * 0.7, prng.Range(-0.5, 0.5));
        details.Fill(prng.Unit() < 0.5 ? kFallenPetal : kFallenPetalShade,
                     0.35 + 0.4 * (y - kShoreTopY) / (kH - kShoreTopY));
    }
    CompositeOnto(bg, details);
    // Soft shadows where the tree and the swordsman stand.
    Layer shadows(kW, kH);
    cairo_t* sc = shadows.Context();
    struct Shadow {
        double x, halfWidth, halfHeight;
    };
    const Shadow spots[] = {{66.0, 46.0, 5.0}, {462.0, 112.0, 6.0}};
    for (const Shadow& spot : spots) {
        for (int ring = 0; ring < 4; ++ring) {
            const double grow = 1.0 + 0.25 * ring;
            AddEllipse(sc, spot.x, kGroundY + 2.0, spot.halfWidth * grow, spot.halfHeight * grow,
                       0.0);
            shadows.Fill(kShoreBottom, 0.22);
        }
    }
    CompositeOnto(bg, shadows);
}

}  // namespace

Picture MakeBackground() {
    Picture bg(kW, kH, Rgb{128, 128, 128});
    PaintSky(&bg);
    PaintMoon(&bg);
    PaintClouds(&bg);
    PaintMountains(&bg);
    PaintLake(&bg);
    PaintShore(&bg);
    for (Rgb& c : bg.pixels) {
        c = KeepOffKey(c);
    }
    return bg;
}

}  // namespace art
