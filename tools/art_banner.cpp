// The game-over banner: a strip of cream paper in a dark mount, ruled in
// vermilion, with 無念 ("regret") brushed large in black ink and a red seal.
// The paper is cut in two along a slanting slash through the middle: frame 0
// holds what lies right of the slash (the part that slides right as the
// banner splits), frame 1 what lies left of it; each is pure black where the
// other part is, and drawn at the same centre the two make the whole banner.
//
// The characters are brush strokes written here stroke by stroke, in their
// usual order, as a flat brush held at a slant would make them.
#include <cmath>

#include "tools/art.h"
#include "tools/det_math.h"
#include "tools/paint.h"
#include "tools/prng.h"

namespace art {
namespace {

constexpr int kW = kBannerWidthPixels;
constexpr int kH = kBannerFrameHeightPixels;
constexpr int kEdgeThreshold = 100;  // of 255: less covered pixels are left out

constexpr Rgb kMount{30, 22, 40};
constexpr Rgb kPaper{238, 228, 206};
constexpr Rgb kPaperFibreLight{250, 244, 230};
constexpr Rgb kPaperFibreDark{206, 190, 164};
constexpr Rgb kVermilion{196, 62, 44};
constexpr Rgb kPrintedPetal{236, 178, 190};
constexpr Rgb kBrushInk{24, 18, 26};
constexpr Rgb kSeal{184, 38, 34};

// The paper strip inside the mount, pixels.
constexpr double kPaperLeft = 14.0;
constexpr double kPaperRight = 586.0;
constexpr double kPaperTop = 8.0;
constexpr double kPaperBottom = 72.0;
constexpr double kMountWidth = 4.0;

// The slash: its column at the top and at the bottom of the banner.
constexpr double kSlashTopX = 330.0;
constexpr double kSlashBottomX = 270.0;

// Brush: an ellipse this much narrower than long, held at this slant.
constexpr double kNibAspect = 0.55;
constexpr double kNibAngle = -0.55;  // radians

// Characters: each in a unit box, nodes (x, y, brush radius) in box units.
using Stroke = std::vector<Node>;

const std::vector<Stroke> kMu = {
    // 無
    {{0.34, 0.03, 0.070}, {0.27, 0.12, 0.060}, {0.15, 0.24, 0.022}},
    {{0.24, 0.17, 0.060}, {0.52, 0.16, 0.046}, {0.80, 0.15, 0.064}},
    {{0.10, 0.39, 0.058}, {0.50, 0.38, 0.046}, {0.90, 0.37, 0.064}},
    {{0.30, 0.17, 0.058}, {0.30, 0.40, 0.052}, {0.30, 0.62, 0.050}},
    {{0.44, 0.17, 0.056}, {0.44, 0.40, 0.050}, {0.44, 0.62, 0.048}},
    {{0.58, 0.17, 0.056}, {0.58, 0.40, 0.050}, {0.58, 0.62, 0.048}},
    {{0.72, 0.17, 0.058}, {0.72, 0.40, 0.052}, {0.72, 0.62, 0.050}},
    {{0.05, 0.64, 0.062}, {0.50, 0.63, 0.046}, {0.95, 0.61, 0.068}},
    {{0.18, 0.76, 0.030}, {0.14, 0.83, 0.050}, {0.10, 0.90, 0.064}},
    {{0.38, 0.77, 0.030}, {0.40, 0.83, 0.052}, {0.41, 0.89, 0.064}},
    {{0.59, 0.77, 0.030}, {0.61, 0.83, 0.052}, {0.63, 0.89, 0.064}},
    {{0.79, 0.75, 0.030}, {0.85, 0.82, 0.056}, {0.91, 0.90, 0.068}},
};

const std::vector<Stroke> kNen = {
    // 念
    {{0.50, 0.02, 0.066}, {0.36, 0.15, 0.052}, {0.20, 0.27, 0.034}, {0.04, 0.35, 0.012}},
    {{0.52, 0.07, 0.030}, {0.66, 0.18, 0.050}, {0.80, 0.27, 0.068}, {0.96, 0.33, 0.026}},
    {{0.37, 0.31, 0.044}, {0.50, 0.305, 0.040}, {0.62, 0.30, 0.050}},
    {{0.28, 0.42, 0.048},
     {0.48, 0.415, 0.042},
     {0.64, 0.41, 0.050},
     {0.67, 0.44, 0.056},
     {0.59, 0.50, 0.042},
     {0.49, 0.56, 0.020}},
    {{0.16, 0.69, 0.030}, {0.13, 0.76, 0.048}, {0.10, 0.83, 0.060}},
    {{0.30, 0.61, 0.056},
     {0.31, 0.78, 0.052},
     {0.35, 0.90, 0.052},
     {0.55, 0.93, 0.050},
     {0.74, 0.91, 0.050},
     {0.80, 0.85, 0.044},
     {0.83, 0.77, 0.016}},
    {{0.47, 0.62, 0.030}, {0.51, 0.69, 0.048}, {0.55, 0.75, 0.060}},
    {{0.75, 0.62, 0.030}, {0.82, 0.70, 0.052}, {0.89, 0.78, 0.064}},
};

// 了, for the seal: a bar turning down to the left, and a hooked stem.
const std::vector<Stroke> kRyo = {
    {{0.18, 0.20, 0.070},
     {0.50, 0.19, 0.065},
     {0.80, 0.18, 0.075},
     {0.66, 0.32, 0.065},
     {0.52, 0.42, 0.060}},
    {{0.52, 0.40, 0.075}, {0.53, 0.62, 0.070}, {0.52, 0.84, 0.070}, {0.40, 0.80, 0.040}},
};

void AddCharacter(cairo_t* cr, const std::vector<Stroke>& strokes, double left, double top,
                  double size, double weight) {
    for (const Stroke& stroke : strokes) {
        Stroke placed;
        for (const Node& n : stroke) {
            placed.push_back(Node{left + n.x * size, top + n.y * size, n.radius * size * weight});
        }
        AddNibStroke(cr, placed, kNibAspect, kNibAngle);
    }
}

// The column of the slash at row y: pixels whose centre lies left of it
// belong to the left part.
double SlashX(double y) { return kSlashTopX + (kSlashBottomX - kSlashTopX) * y / kH; }

void PaintPaper(Layer* layer) {
    cairo_t* cr = layer->Context();
    Prng prng(0xba77e2);
    // The mount, a little larger than the paper.
    cairo_rectangle(cr, kPaperLeft - kMountWidth, kPaperTop - kMountWidth,
                    kPaperRight - kPaperLeft + 2.0 * kMountWidth,
                    kPaperBottom - kPaperTop + 2.0 * kMountWidth);
    layer->Fill(kMount);
    // The paper, its short ends deckled: torn rather than cut.
    constexpr double kDeckle = 1.6;  // pixels the torn ends wander
    constexpr double kDeckleStep = 4.0;
    std::vector<Point> paper;
    for (double y = kPaperTop; y <= kPaperBottom; y += kDeckleStep) {
        paper.push_back(Point{kPaperRight - kDeckle * (1.0 + prng.Signed()), y});
    }
    for (double y = kPaperBottom; y >= kPaperTop; y -= kDeckleStep) {
        paper.push_back(Point{kPaperLeft + kDeckle * (1.0 + prng.Signed()), y});
    }
    AddPolygon(cr, paper);
    layer->Fill(kPaper);
    // Fibres in the paper.
    cairo_save(cr);
    AddPolygon(cr, paper);
    cairo_clip(cr);
    constexpr int kFibres = 420;
    for (int i = 0; i < kFibres; ++i) {
        const double x = prng.Range(kPaperLeft, kPaperRight);
        const double y = prng.Range(kPaperTop, kPaperBottom);
        const double a = prng.Range(0.0, det::kPi);
        const double length = prng.Range(2.0, 7.0);
        AddRoundStroke(cr,
                       {{x, y, 0.35}, {x + length * det::Cos(a), y + length * det::Sin(a), 0.3}});
        layer->Fill(i % 2 == 0 ? kPaperFibreLight : kPaperFibreDark, 0.5);
    }
    // A few petals printed faintly toward the ends.
    const Point printed[] = {{44, 26},  {62, 50},  {32, 56},  {84, 36},
                             {556, 24}, {536, 50}, {570, 56}, {514, 32}};
    for (const Point& p : printed) {
        const double turn = prng.Range(0.0, det::kTwoPi);
        AddEllipse(cr, p.x, p.y, 4.2, 2.6, turn);
        layer->Fill(kPrintedPetal, 0.7);
    }
    // Vermilion rules along the top and bottom.
    for (double y : {kPaperTop + 4.0, kPaperBottom - 5.0}) {
        cairo_rectangle(cr, kPaperLeft + 8.0, y, kPaperRight - kPaperLeft - 16.0, 1.2);
    }
    layer->Fill(kVermilion, 0.85);
    cairo_restore(cr);
}

void PaintWords(Layer* layer) {
    cairo_t* cr = layer->Context();
    constexpr double kSize = 54.0;  // pixels, each character's box
    constexpr double kTop = 13.0;
    constexpr double kWeight = 1.3;  // how heavily the brush is laid on
    AddCharacter(cr, kMu, 234.0, kTop, kSize, kWeight);
    AddCharacter(cr, kNen, 312.0, kTop, kSize, kWeight);
    layer->Fill(kBrushInk);
    // The seal, white strokes cut into red.
    constexpr double kSealSide = 24.0;
    constexpr double kSealLeft = 384.0;
    constexpr double kSealTop = 42.0;
    AddSmoothOutline(cr, {{kSealLeft, kSealTop + 1.0},
                          {kSealLeft + kSealSide * 0.5, kSealTop},
                          {kSealLeft + kSealSide, kSealTop + 0.5},
                          {kSealLeft + kSealSide + 0.5, kSealTop + kSealSide * 0.5},
                          {kSealLeft + kSealSide, kSealTop + kSealSide},
                          {kSealLeft + kSealSide * 0.5, kSealTop + kSealSide + 0.5},
                          {kSealLeft, kSealTop + kSealSide},
                          {kSealLeft - 0.5, kSealTop + kSealSide * 0.5}});
    layer->Fill(kSeal);
    AddCharacter(cr, kRyo, kSealLeft + 2.0, kSealTop + 2.0, kSealSide - 4.0, 1.0);
    layer->Fill(kPaper);
}

}  // namespace

Picture MakeBanner() {
    Layer layer(kW, kH);
    PaintPaper(&layer);
    PaintWords(&layer);
    const Picture whole = FlattenOnInk(layer, kMount, kEdgeThreshold);
    Picture right(kW, kH, kKey);
    Picture left(kW, kH, kKey);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            Picture& part = x + 0.5 < SlashX(y + 0.5) ? left : right;
            part.At(x, y) = whole.At(x, y);
        }
    }
    return StackDown({right, left});
}

}  // namespace art
