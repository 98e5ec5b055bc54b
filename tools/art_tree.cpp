// The cherry tree on the left: an ink trunk with a warm rim where the glow of
// the horizon catches it, limbs reaching up and along the top of the screen,
// and clouds of blossom in a few pinks. The band where petals are cut, and
// the air in front of the blade, stay clear of it.
#include <algorithm>
#include <cmath>

#include "tools/art.h"
#include "tools/det_math.h"
#include "tools/paint.h"
#include "tools/prng.h"

namespace art {
namespace {

// Screen column and row of the picture's top-left corner.
constexpr int kLeft = LeftOf(kTreeCentreX, kTreeWidthPixels);
constexpr int kTop = TopOf(kTreeCentreY, kTreeHeightPixels);

constexpr Rgb kBark{30, 20, 32};
constexpr Rgb kBarkRim{118, 66, 82};
// Blossom in front of the limbs, and the duskier blossom behind them.
struct Palette {
    Rgb shadow, mid, light, bright, heart;
};
constexpr Palette kFront{
    {166, 96, 138}, {218, 146, 178}, {240, 190, 210}, {252, 224, 234}, {176, 78, 118}};
constexpr Palette kBack{
    {112, 64, 108}, {152, 92, 134}, {180, 118, 156}, {198, 140, 172}, {120, 58, 96}};
constexpr double kBackShare = 0.35;  // of the clouds, those behind the limbs

constexpr int kEdgeThreshold = 40;  // of 255: less covered pixels are left out

// Trunk and limbs in screen pixels: centre line and half thickness.
const std::vector<std::vector<Node>> kLimbs = {
    // The trunk, from its foot to the fork, leaning out of the way of the
    // petals that fall fastest and pass the band furthest left.
    {{56, 446, 17},
     {62, 420, 13.5},
     {70, 388, 11.5},
     {66, 346, 10.5},
     {54, 300, 10},
     {45, 256, 9.5},
     {50, 206, 8.5}},
    // Root flares.
    {{54, 443, 8}, {36, 446, 4}, {22, 448, 1.5}},
    {{60, 443, 8}, {80, 446, 3.5}, {94, 447, 1.2}},
    // Low to the left, under the crown.
    {{50, 300, 5.5}, {26, 282, 4.5}, {0, 272, 3.5}, {-30, 272, 2.5}, {-56, 280, 1.5}},
    // Up and to the left.
    {{48, 206, 7.5}, {30, 172, 6.5}, {8, 138, 5.5}, {-22, 108, 4.5}, {-50, 92, 3}},
    // Straight up.
    {{52, 204, 7}, {66, 160, 6}, {74, 120, 5.2}, {92, 82, 4.4}, {100, 40, 3.4}, {112, -6, 2.4}},
    // The long limb along the top, toward the swordsman.
    {{54, 206, 6.5},
     {80, 182, 5.6},
     {120, 162, 4.8},
     {170, 140, 4.0},
     {216, 114, 3.2},
     {256, 94, 2.4},
     {288, 80, 1.7},
     {308, 72, 1.0}},
    // Branches off them.
    {{30, 172, 3.0}, {6, 192, 2.2}, {-20, 206, 1.2}},
    {{74, 120, 3.2}, {44, 92, 2.6}, {18, 70, 1.8}, {-6, 56, 1.0}},
    {{92, 82, 2.8}, {124, 56, 2.0}, {150, 30, 1.2}},
    {{120, 162, 2.6}, {134, 134, 2.0}, {150, 108, 1.2}},
    {{170, 140, 2.0}, {190, 154, 1.5}, {204, 164, 0.9}},
    {{216, 114, 1.8}, {232, 96, 1.3}, {244, 80, 0.8}},
    {{8, 138, 2.6}, {-6, 110, 1.8}, {-14, 74, 1.2}},
    {{80, 182, 2.4}, {92, 152, 1.7}, {86, 124, 1.0}},
};

struct Cluster {
    double x, y;    // centre, screen pixels
    double radius;  // pixels
};

// Blossom keeps out of the air where petals come down to the blade, well
// above the band where they are cut in front of it and a little above it
// further left, and inside the picture's right edge.
bool KeptClear(double x, double y, double radius) {
    constexpr double kOpenAirLeft = 138.0;  // screen columns right of this ...
    constexpr double kOpenAirTop = 168.0;   // ... stay clear below this row
    constexpr double kBandMargin = 16.0;    // rows kept clear above the band elsewhere
    constexpr double kRightEdge = 312.0;    // the picture ends at column 319
    const double right = x + radius;
    const double bottom = y + radius * 0.7;
    return (right > kOpenAirLeft && bottom > kOpenAirTop) ||
           (right > kCutBandLeft && bottom > kCutBandTop - kBandMargin) || right > kRightEdge;
}

// Clouds of blossom along the outer part of every limb, smaller toward the
// tips, and a few more filling the crown at the top-left.
std::vector<Cluster> Clusters() {
    std::vector<Cluster> out = {
        {-40, 60, 30}, {0, 20, 28}, {52, -6, 28}, {112, 4, 24}, {-50, 150, 24},
    };
    Prng prng(0xb10550);
    constexpr size_t kFirstBranch = 3;  // the trunk and root flares carry none
    for (size_t i = kFirstBranch; i < kLimbs.size(); ++i) {
        const std::vector<Node> along = SampleCurve(kLimbs[i], 2.0);
        const bool main = kLimbs[i].front().radius > 5.0;
        double travelled = 0.0;
        double next = main ? 40.0 : 16.0;
        for (size_t k = 1; k < along.size(); ++k) {
            const double dx = along[k].x - along[k - 1].x;
            const double dy = along[k].y - along[k - 1].y;
            travelled += std::sqrt(dx * dx + dy * dy);
            if (travelled < next) {
                continue;
            }
            const double radius = 10.0 + 2.6 * along[k].radius + prng.Range(0.0, 6.0);
            const Cluster c{along[k].x + prng.Signed() * 6.0, along[k].y - radius * 0.25, radius};
            if (!KeptClear(c.x, c.y, c.radius * 0.9)) {
                out.push_back(c);
            }
            next = travelled + radius * prng.Range(0.85, 1.25);
        }
    }
    return out;
}

// Five round petals about a centre: one small cherry flower.
void AddFlower(cairo_t* cr, double x, double y, double radius, double turn) {
    for (int k = 0; k < 5; ++k) {
        const double a = turn + k * det::kTwoPi / 5.0;
        AddCircle(cr, x + radius * 0.55 * det::Cos(a), y + radius * 0.55 * det::Sin(a),
                  radius * 0.5);
    }
}

// Clouds of blossom in one palette: each is many small tufts of flowers,
// spread wider than tall and shaded one by one, dark beneath and lit on
// top, over a solid body in the shadow tone that holds the cloud together;
// single flowers break up its rim.
void PaintBlossom(Layer* layer, const std::vector<Cluster>& clusters, const Palette& palette,
                  uint64_t seed) {
    cairo_t* cr = layer->Context();
    Prng prng(seed);
    struct Tuft {
        double x, y, radius;
        bool lit;
    };
    std::vector<Tuft> tufts;
    for (const Cluster& c : clusters) {
        std::vector<Point> body;
        constexpr int kBodyPoints = 11;
        for (int k = 0; k < kBodyPoints; ++k) {
            const double a = k * det::kTwoPi / kBodyPoints;
            const double r = c.radius * prng.Range(0.45, 0.75);
            body.push_back(Point{c.x + r * det::Cos(a), c.y + 1.5 + 0.62 * r * det::Sin(a)});
        }
        AddSmoothOutline(cr, body);
        layer->Fill(palette.shadow);
    }
    for (const Cluster& c : clusters) {
        const int count = static_cast<int>(c.radius * c.radius / 8.0) + 3;
        for (int i = 0; i < count; ++i) {
            const double x = c.x + std::clamp(prng.Bell(), -2.0, 2.0) * 0.42 * c.radius;
            const double y = c.y + std::clamp(prng.Bell(), -2.0, 2.0) * 0.30 * c.radius;
            const double above = (c.y - y) / c.radius;  // > 0 on the upper side
            const double radius = prng.Range(2.6, 6.4);
            if (!KeptClear(x, y, radius)) {
                tufts.push_back(Tuft{x, y, radius, prng.Unit() < 0.45 + above});
            }
        }
    }
    for (const Tuft& t : tufts) {
        AddCircle(cr, t.x - 0.6, t.y + 1.6, t.radius);
    }
    layer->Fill(palette.shadow);
    for (const Tuft& t : tufts) {
        AddCircle(cr, t.x, t.y, t.radius * 0.86);
    }
    layer->Fill(palette.mid);
    for (const Tuft& t : tufts) {
        if (t.lit) {
            AddCircle(cr, t.x + 0.4 * t.radius, t.y - 0.4 * t.radius, t.radius * 0.5);
        }
    }
    layer->Fill(palette.light);
    for (const Tuft& t : tufts) {
        if (t.lit && t.radius > 4.5) {
            AddCircle(cr, t.x + 0.55 * t.radius, t.y - 0.55 * t.radius, t.radius * 0.2);
        }
    }
    layer->Fill(palette.bright);
    for (const Cluster& c : clusters) {
        const int count = static_cast<int>(c.radius * 0.45);
        for (int i = 0; i < count; ++i) {
            const double a = prng.Range(0.0, det::kTwoPi);
            const double d = c.radius * prng.Range(0.75, 1.1);
            const double x = c.x + d * det::Cos(a);
            const double y = c.y + 0.7 * d * det::Sin(a);
            const double r = prng.Range(2.4, 3.6);
            if (KeptClear(x, y, r)) {
                continue;
            }
            AddFlower(cr, x, y, r, prng.Range(0.0, det::kTwoPi));
            layer->Fill(y > c.y ? palette.mid : palette.light);
            AddCircle(cr, x, y, 0.8);
            layer->Fill(palette.heart);
        }
    }
    // A few hearts of flowers showing in the clouds.
    for (const Tuft& t : tufts) {
        if (prng.Unit() < 0.12) {
            AddCircle(cr, t.x + prng.Signed() * t.radius * 0.5,
                      t.y + prng.Signed() * t.radius * 0.5, 0.7);
        }
    }
    layer->Fill(palette.heart, 0.6);
}

}  // namespace

Picture MakeTree(const Picture& background) {
    Layer bark(kTreeWidthPixels, kTreeHeightPixels);
    cairo_t* cr = bark.Context();
    cairo_translate(cr, -kLeft, -kTop);  // draw in screen pixels
    for (const std::vector<Node>& limb : kLimbs) {
        AddRoundStroke(cr, limb);
    }
    bark.Fill(kBark);
    AddRimLight(&bark, 1.0, -0.3, 3, kBarkRim, 0.8);

    // Some clouds behind the limbs, duskier, and the rest in front.
    std::vector<Cluster> behind, before;
    Prng prng(0xf407);
    for (const Cluster& c : Clusters()) {
        (prng.Unit() < kBackShare ? behind : before).push_back(c);
    }
    Layer tree(kTreeWidthPixels, kTreeHeightPixels);
    cairo_translate(tree.Context(), -kLeft, -kTop);
    PaintBlossom(&tree, behind, kBack, 0x5a4a2a);
    tree.Composite(bark);
    Layer front(kTreeWidthPixels, kTreeHeightPixels);
    cairo_translate(front.Context(), -kLeft, -kTop);
    PaintBlossom(&front, before, kFront, 0xa2a4a5);
    tree.Composite(front);

    const Picture under = Crop(background, kLeft, kTop, kTreeWidthPixels, kTreeHeightPixels);
    return FlattenOver(tree, under, kEdgeThreshold);
}

}  // namespace art
