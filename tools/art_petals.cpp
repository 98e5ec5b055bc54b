// The falling things, five 24 x 24 frames side by side:
//   0  a cherry petal: pale pink, deeper at its foot, notched at its tip;
//   1  half a petal, split along its length, the cut edge catching the light;
//   2  a petal seen edge on (the game never draws this frame);
//   3  the decoy: a crimson maple leaf, star-shaped and dark-veined, which
//      nothing about a petal resembles at a glance, in colour or outline;
//   4  the decoy cut through, its halves parted along a white slash.
// These fly over every part of the scene, so their edges are blended toward
// a dark ink of their own colour: a thin outline that reads on sky and
// ground alike.
#include <cmath>

#include "tools/art.h"
#include "tools/det_math.h"
#include "tools/paint.h"

namespace art {
namespace {

constexpr int kSide = kPetalFrameSidePixels;
constexpr int kPetalEdgeThreshold = 80;  // of 255: less covered pixels are left out
constexpr int kLeafEdgeThreshold = 64;

constexpr Rgb kPetalOutline{136, 52, 90};
constexpr double kOutlineWidth = 1.1;  // pixels
constexpr Rgb kPetal{250, 214, 226};
constexpr Rgb kPetalFoot{226, 132, 166};
constexpr Rgb kPetalVein{255, 240, 246};
constexpr Rgb kCutEdge{255, 250, 252};

constexpr Rgb kLeafOutline{58, 12, 20};
constexpr Rgb kLeaf{198, 40, 38};
constexpr Rgb kLeafLight{236, 104, 54};
constexpr Rgb kLeafVein{112, 18, 28};
constexpr Rgb kSlash{250, 250, 255};

constexpr double kPetalTilt = -0.75;  // radians: the tip points up and to the left
constexpr double kLeafTilt = 0.35;    // radians: the middle lobe leans right

// A point of the petal's outline in petal units (u along it from its foot,
// v across it), placed in the frame.
Point PetalPoint(double u, double v, double cx, double cy, double tilt) {
    const double c = det::Cos(tilt);
    const double s = det::Sin(tilt);
    return Point{cx + u * c - v * s, cy + u * s + v * c};
}

// The outline of a petal 18 pixels long and 12 wide, foot first; with
// `half` only the side v >= 0 and the straight cut along the middle.
std::vector<Point> PetalOutline(double cx, double cy, double tilt, bool half) {
    const double side[][2] = {{0.0, 0.0},  {2.5, 1.8},  {6.0, 4.0},  {10.5, 5.8},
                              {14.6, 5.6}, {17.0, 4.0}, {17.8, 2.0}, {14.6, 0.0}};
    std::vector<Point> out;
    const double footU = 8.5;  // the petal's middle goes on (cx, cy)
    const size_t n = sizeof side / sizeof side[0];
    for (size_t i = 0; i < n; ++i) {
        out.push_back(PetalPoint(side[i][0] - footU, side[i][1], cx, cy, tilt));
    }
    if (half) {
        out.push_back(PetalPoint(8.0 - footU, 0.0, cx, cy, tilt));
        return out;
    }
    for (size_t i = n - 2; i >= 1; --i) {
        out.push_back(PetalPoint(side[i][0] - footU, -side[i][1], cx, cy, tilt));
    }
    return out;
}

// A thin line of the outline colour round the petal's shape, so that it
// reads on the pale sky and on the snow as well as on the dark ground.
void OutlinePetal(Layer* layer, const std::vector<Point>& outline) {
    cairo_t* cr = layer->Context();
    AddSmoothOutline(cr, outline);
    cairo_set_source_rgb(cr, kPetalOutline.r / 255.0, kPetalOutline.g / 255.0,
                         kPetalOutline.b / 255.0);
    cairo_set_line_width(cr, kOutlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

Picture WholePetal() {
    Layer layer(kSide, kSide);
    cairo_t* cr = layer.Context();
    const double cx = 12.0, cy = 12.0;
    AddSmoothOutline(cr, PetalOutline(cx, cy, kPetalTilt, false));
    layer.Fill(kPetal);
    // Deeper pink at the foot, fading up the petal.
    cairo_save(cr);
    AddSmoothOutline(cr, PetalOutline(cx, cy, kPetalTilt, false));
    cairo_clip(cr);
    const Point foot = PetalPoint(-8.5, 0.0, cx, cy, kPetalTilt);
    AddCircle(cr, foot.x, foot.y, 6.5);
    layer.Fill(kPetalFoot, 0.75);
    AddCircle(cr, foot.x, foot.y, 10.0);
    layer.Fill(kPetalFoot, 0.3);
    cairo_restore(cr);
    // A pale vein up the middle.
    const Point v0 = PetalPoint(-5.0, 0.0, cx, cy, kPetalTilt);
    const Point v1 = PetalPoint(4.5, 0.0, cx, cy, kPetalTilt);
    AddRoundStroke(cr, {{v0.x, v0.y, 0.45}, {v1.x, v1.y, 0.6}});
    layer.Fill(kPetalVein, 0.8);
    OutlinePetal(&layer, PetalOutline(cx, cy, kPetalTilt, false));
    return FlattenOnInk(layer, kPetalOutline, kPetalEdgeThreshold);
}

Picture HalfPetal() {
    Layer layer(kSide, kSide);
    cairo_t* cr = layer.Context();
    // Centred on its own middle so that it turns about itself.
    const double cx = 12.5, cy = 10.0;
    const double tilt = 0.0;
    AddSmoothOutline(cr, PetalOutline(cx, cy, tilt, true));
    layer.Fill(kPetal);
    cairo_save(cr);
    AddSmoothOutline(cr, PetalOutline(cx, cy, tilt, true));
    cairo_clip(cr);
    const Point foot = PetalPoint(-8.5, 0.0, cx, cy, tilt);
    AddCircle(cr, foot.x, foot.y, 6.5);
    layer.Fill(kPetalFoot, 0.75);
    // The fresh cut along the straight side.
    const Point c0 = PetalPoint(-8.0, 0.3, cx, cy, tilt);
    const Point c1 = PetalPoint(8.0, 0.3, cx, cy, tilt);
    AddRoundStroke(cr, {{c0.x, c0.y, 0.9}, {c1.x, c1.y, 0.9}});
    layer.Fill(kCutEdge);
    cairo_restore(cr);
    OutlinePetal(&layer, PetalOutline(cx, cy, tilt, true));
    return FlattenOnInk(layer, kPetalOutline, kPetalEdgeThreshold);
}

Picture EdgeOnPetal() {
    Layer layer(kSide, kSide);
    AddEllipse(layer.Context(), 12.0, 12.0, 8.0, 1.6, -0.4);
    layer.Fill(kPetal);
    return FlattenOnInk(layer, kPetalOutline, kPetalEdgeThreshold);
}

// A maple leaf of seven pointed lobes about (cx, cy), its stem at the bottom.
void AddMapleLeaf(cairo_t* cr, double cx, double cy, double tilt) {
    struct Lobe {
        double angle;  // from straight up, radians, clockwise
        double reach;  // pixels
    };
    const Lobe lobes[] = {{-2.25, 5.6}, {-1.45, 9.0}, {-0.72, 10.2}, {0.0, 11.4},
                          {0.72, 10.2}, {1.45, 9.0},  {2.25, 5.6}};
    constexpr double kSinus = 3.9;  // pixels: how far in the cuts between lobes reach
    std::vector<Point> outline;
    auto at = [&](double angle, double r) {
        const double a = angle + tilt - det::kPi / 2.0;
        return Point{cx + r * det::Cos(a), cy + r * det::Sin(a)};
    };
    outline.push_back(at(det::kPi, 2.0));  // where the stem joins
    const size_t n = sizeof lobes / sizeof lobes[0];
    for (size_t i = 0; i < n; ++i) {
        const double half = 0.24;  // radians either side of a lobe's tip, at its shoulders
        outline.push_back(at(lobes[i].angle - half, lobes[i].reach * 0.64));
        outline.push_back(at(lobes[i].angle, lobes[i].reach));
        outline.push_back(at(lobes[i].angle + half, lobes[i].reach * 0.64));
        if (i + 1 < n) {
            outline.push_back(at(0.5 * (lobes[i].angle + lobes[i + 1].angle), kSinus));
        }
    }
    AddPolygon(cr, outline);
}

void PaintLeaf(Layer* layer, double cx, double cy, double tilt) {
    cairo_t* cr = layer->Context();
    AddMapleLeaf(cr, cx, cy, tilt);
    layer->Fill(kLeaf);
    // Light on the upper lobes.
    cairo_save(cr);
    AddMapleLeaf(cr, cx, cy, tilt);
    cairo_clip(cr);
    AddCircle(cr, cx - 3.0, cy - 5.0, 5.0);
    layer->Fill(kLeafLight, 0.55);
    cairo_restore(cr);
    // Veins out to the five main lobes, and the stem.
    for (double angle : {-1.45, -0.72, 0.0, 0.72, 1.45}) {
        const double a = angle + tilt - det::kPi / 2.0;
        AddRoundStroke(cr, {{cx, cy, 0.55}, {cx + 7.0 * det::Cos(a), cy + 7.0 * det::Sin(a), 0.3}});
    }
    const double stem = det::kPi / 2.0 + tilt;
    AddRoundStroke(cr, {{cx, cy, 0.7},
                        {cx + 7.0 * det::Cos(stem + 0.25), cy + 7.0 * det::Sin(stem + 0.25), 0.6}});
    layer->Fill(kLeafVein);
    AddMapleLeaf(cr, cx, cy, tilt);
    cairo_set_source_rgb(cr, kLeafOutline.r / 255.0, kLeafOutline.g / 255.0,
                         kLeafOutline.b / 255.0);
    cairo_set_line_width(cr, kOutlineWidth * 0.8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

Picture Decoy() {
    Layer layer(kSide, kSide);
    PaintLeaf(&layer, 12.0, 12.0, kLeafTilt);
    return FlattenOnInk(layer, kLeafOutline, kLeafEdgeThreshold);
}

// The leaf cut along a line from upper right to lower left: each half drawn
// through a clip of its side, the two pushed apart across the cut.
Picture CutDecoy() {
    Layer layer(kSide, kSide);
    cairo_t* cr = layer.Context();
    constexpr double kCutAngle = -0.75;  // radians, the slash's direction
    constexpr double kParting = 1.8;     // pixels each half moves off the cut
    const double dx = det::Cos(kCutAngle), dy = det::Sin(kCutAngle);
    const double nx = -dy, ny = dx;  // across the cut, toward the lower right
    const double cx = 12.0, cy = 11.5;
    for (int side : {-1, 1}) {
        cairo_save(cr);
        const double far = 40.0;
        AddPolygon(cr, {{cx - far * dx, cy - far * dy},
                        {cx + far * dx, cy + far * dy},
                        {cx + far * dx + side * far * nx, cy + far * dy + side * far * ny},
                        {cx - far * dx + side * far * nx, cy - far * dy + side * far * ny}});
        cairo_clip(cr);
        cairo_translate(cr, side * kParting * nx, side * kParting * ny);
        PaintLeaf(&layer, cx, cy, kLeafTilt + side * 0.12);
        cairo_restore(cr);
    }
    AddRoundStroke(cr, {{cx - 11.0 * dx, cy - 11.0 * dy, 0.2},
                        {cx, cy, 0.9},
                        {cx + 11.0 * dx, cy + 11.0 * dy, 0.2}});
    layer.Fill(kSlash);
    return FlattenOnInk(layer, kLeafOutline, kLeafEdgeThreshold);
}

}  // namespace

Picture MakePetals() {
    return StackAcross({WholePetal(), HalfPetal(), EdgeOnPetal(), Decoy(), CutDecoy()});
}

}  // namespace art
