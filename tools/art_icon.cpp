// The icon: the petal of hana.bmp drawn large and cut in two by a crescent
// of the blade's stroke, cool at its tail and white where the blade now is,
// on a rounded tile of the dusk sky of BG.bmp. Everything is drawn in a
// design square of 256 units scaled to the size asked for; only the tile's
// margin and the dark edges round the petal and the blade are set in whole
// pixels, so that at 16 pixels the two shapes stay apart and the tile stays
// crisp. The PNGs come from Cairo's image surface, the SVG from its SVG
// surface, both from the same drawing.
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/det_math.h"
#include "tools/icon.h"
#include "tools/paint.h"
#include "tools/picture.h"

namespace art {
namespace {

constexpr double kDesignSide = 256.0;  // design units across the icon

// The tile: the sky from its zenith toward the glow, with a lighter rim.
constexpr Rgb kSkyTop{20, 19, 50};
constexpr Rgb kSkyBottom{96, 58, 112};
constexpr Rgb kSkyRim{150, 92, 130};
constexpr double kCornerRadius = 46.0;   // design units
constexpr int kTileMarginDivisor = 32;   // the margin is side / 32, in whole pixels
constexpr double kRimWidthUnits = 5.0;   // at the larger sizes
constexpr double kThinnestLinePx = 1.0;  // no edge is thinner than this at any size

// The petal: the outline of hana.bmp's whole petal (its units are that
// frame's pixels, foot at u = 0, notch at the tip), scaled up, its tip
// toward the upper left, and cut across its middle: the two halves part
// along the cut.
constexpr Rgb kPetal{252, 218, 230};
constexpr Rgb kPetalFoot{232, 120, 162};
constexpr Rgb kPetalOutline{120, 40, 84};
constexpr double kPetalUnits = 11.0;     // design units per unit of the petal's outline
constexpr double kPetalMiddleU = 9.0;    // the petal's middle goes on the icon's centre
constexpr double kPetalCentreX = 128.0;  // design units
constexpr double kPetalCentreY = 128.0;
constexpr double kPetalTilt = -2.36;  // radians, screen angles: the tip points up and left
constexpr double kPetalEdgeUnits = 5.0;
constexpr double kThinnestPetalEdgePx = 0.5;  // the tile round it keeps it apart at 16 pixels
constexpr double kPartingUnits = 9.0;         // how far each half moves off the cut

// The blade's stroke: a thin crescent from near the upper right corner to
// near the lower left one, through the petal's middle, bowed toward the
// lower right, cool at its tail and white toward its leading end.
constexpr Rgb kBladeLeading{250, 252, 255};
constexpr Rgb kBladeTail{160, 160, 220};
constexpr Rgb kBladeEdge{28, 22, 60};
constexpr Point kBladeTail0{218.0, 38.0};  // design units
constexpr Point kBladeLead1{38.0, 218.0};
constexpr double kBladeBow = 16.0;        // design units the middle lies off the chord
constexpr double kBladeHalfWidth = 13.0;  // design units, at its widest
constexpr double kBladeEdgeUnits = 6.0;
constexpr int kBladeSamples = 24;  // points along each side of the crescent

double ToUnits(double px, int sidePx) { return px * kDesignSide / sidePx; }

void SetSource(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void AddColourStop(cairo_pattern_t* pattern, double at, Rgb c) {
    cairo_pattern_add_color_stop_rgb(pattern, at, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Fills the current path with a blend along from..to: `first` at from,
// turning into `rest` by the fraction restAt and staying `rest` beyond it.
void FillWithBlend(cairo_t* cr, Point from, Point to, Rgb first, double restAt, Rgb rest) {
    cairo_pattern_t* blend = cairo_pattern_create_linear(from.x, from.y, to.x, to.y);
    AddColourStop(blend, 0.0, first);
    AddColourStop(blend, restAt, rest);
    AddColourStop(blend, 1.0, rest);
    cairo_set_source(cr, blend);
    cairo_fill(cr);
    cairo_pattern_destroy(blend);
}

void AddRoundedSquare(cairo_t* cr, double left, double top, double side, double radius) {
    const double right = left + side, bottom = top + side;
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, top + radius, radius, -det::kPi / 2.0, 0.0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0.0, det::kPi / 2.0);
    cairo_arc(cr, left + radius, bottom - radius, radius, det::kPi / 2.0, det::kPi);
    cairo_arc(cr, left + radius, top + radius, radius, det::kPi, 1.5 * det::kPi);
    cairo_close_path(cr);
}

void PaintTile(cairo_t* cr, int sidePx) {
    const double margin = ToUnits(sidePx / kTileMarginDivisor, sidePx);
    const double side = kDesignSide - 2.0 * margin;
    AddRoundedSquare(cr, margin, margin, side, kCornerRadius - margin * 0.5);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0.0, margin, 0.0, margin + side);
    AddColourStop(sky, 0.0, kSkyTop);
    AddColourStop(sky, 1.0, kSkyBottom);
    cairo_set_source(cr, sky);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(sky);
    // The rim lies just inside the tile's edge.
    const double rim = std::max(kRimWidthUnits, ToUnits(kThinnestLinePx, sidePx));
    cairo_save(cr);
    cairo_clip(cr);
    AddRoundedSquare(cr, margin, margin, side, kCornerRadius - margin * 0.5);
    SetSource(cr, kSkyRim);
    cairo_set_line_width(cr, 2.0 * rim);
    cairo_stroke(cr);
    cairo_restore(cr);
}

Point PetalPoint(double u, double v) {
    const double c = det::Cos(kPetalTilt), s = det::Sin(kPetalTilt);
    const double x = (u - kPetalMiddleU) * kPetalUnits, y = v * kPetalUnits;
    return Point{kPetalCentreX + x * c - y * s, kPetalCentreY + x * s + y * c};
}

std::vector<Point> PetalOutline() {
    const double side[][2] = {{0.0, 0.0},  {2.5, 1.8},  {6.0, 4.0},  {10.5, 5.8},
                              {14.6, 5.6}, {17.0, 4.0}, {17.8, 2.0}, {14.6, 0.0}};
    const size_t n = sizeof side / sizeof side[0];
    std::vector<Point> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(PetalPoint(side[i][0], side[i][1]));
    }
    for (size_t i = n - 2; i >= 1; --i) {
        out.push_back(PetalPoint(side[i][0], -side[i][1]));
    }
    return out;
}

// One half of the petal: what lies on one side of the blade's chord, moved
// off it by the parting.
void PaintPetalHalf(cairo_t* cr, int sidePx, int side) {
    const double dx = kBladeLead1.x - kBladeTail0.x, dy = kBladeLead1.y - kBladeTail0.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / length, uy = dy / length;  // along the cut
    const double nx = -uy, ny = ux;                   // across it
    const double far = 2.0 * kDesignSide;
    cairo_save(cr);
    cairo_translate(cr, side * kPartingUnits * nx, side * kPartingUnits * ny);
    AddPolygon(
        cr,
        {{kPetalCentreX - far * ux, kPetalCentreY - far * uy},
         {kPetalCentreX + far * ux, kPetalCentreY + far * uy},
         {kPetalCentreX + far * ux + side * far * nx, kPetalCentreY + far * uy + side * far * ny},
         {kPetalCentreX - far * ux + side * far * nx, kPetalCentreY - far * uy + side * far * ny}});
    cairo_clip(cr);
    const std::vector<Point> outline = PetalOutline();
    // Deeper pink at the foot, fading up toward the notch.
    const Point foot = PetalPoint(0.0, 0.0);
    const Point tip = PetalPoint(17.0, 0.0);
    AddSmoothOutline(cr, outline);
    FillWithBlend(cr, foot, tip, kPetalFoot, 0.5, kPetal);
    // The dark edge inside the outline: a stroke clipped to the shape.
    const double edge = std::max(kPetalEdgeUnits, ToUnits(kThinnestPetalEdgePx, sidePx));
    AddSmoothOutline(cr, outline);
    cairo_clip_preserve(cr);
    SetSource(cr, kPetalOutline);
    cairo_set_line_width(cr, 2.0 * edge);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void PaintPetal(cairo_t* cr, int sidePx) {
    PaintPetalHalf(cr, sidePx, -1);
    PaintPetalHalf(cr, sidePx, 1);
}

// A point of the blade's centre line (t from 0 at its tail to 1 at its
// leading end) moved `offset` across it, toward the lower right.
Point OnBlade(double t, double offset) {
    const double dx = kBladeLead1.x - kBladeTail0.x, dy = kBladeLead1.y - kBladeTail0.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // The chord runs down and to the left, so (dy, -dx) points down and right.
    const double nx = dy / length, ny = -dx / length;
    const double across = 4.0 * kBladeBow * t * (1.0 - t) + offset;
    return Point{kBladeTail0.x + t * dx + across * nx, kBladeTail0.y + t * dy + across * ny};
}

// Half the crescent's width at t: swelling from its tail, widest past the
// middle, tapering to a point at its leading end.
double BladeHalfWidth(double t) {
    const double swell = det::Sin(det::kPi * std::pow(t, 0.8));
    return kBladeHalfWidth * swell;
}

std::vector<Point> BladeOutline() {
    std::vector<Point> out;
    for (int i = 0; i <= kBladeSamples; ++i) {
        const double t = static_cast<double>(i) / kBladeSamples;
        out.push_back(OnBlade(t, BladeHalfWidth(t)));
    }
    for (int i = kBladeSamples - 1; i >= 1; --i) {
        const double t = static_cast<double>(i) / kBladeSamples;
        out.push_back(OnBlade(t, -BladeHalfWidth(t)));
    }
    return out;
}

void PaintBlade(cairo_t* cr, int sidePx) {
    const std::vector<Point> outline = BladeOutline();
    const double edge = std::max(kBladeEdgeUnits, ToUnits(kThinnestLinePx, sidePx));
    AddPolygon(cr, outline);
    SetSource(cr, kBladeEdge);
    cairo_set_line_width(cr, 2.0 * edge);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    AddPolygon(cr, outline);
    FillWithBlend(cr, kBladeTail0, kBladeLead1, kBladeTail, 0.55, kBladeLeading);
}

// The whole icon into the square (0, 0)-(sidePx, sidePx) of cr.
void PaintIcon(cairo_t* cr, int sidePx) {
    cairo_save(cr);
    cairo_scale(cr, sidePx / kDesignSide, sidePx / kDesignSide);
    PaintTile(cr, sidePx);
    PaintPetal(cr, sidePx);
    PaintBlade(cr, sidePx);
    cairo_restore(cr);
}

bool WritePng(const std::string& path, int sidePx) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sidePx, sidePx);
    cairo_t* cr = cairo_create(surface);
    PaintIcon(cr, sidePx);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool WriteSvg(const std::string& path) {
    cairo_surface_t* surface =
        cairo_svg_surface_create(path.c_str(), kIconSvgSidePx, kIconSvgSidePx);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(surface);
    PaintIcon(cr, kIconSvgSidePx);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

bool WriteIcons(const std::string& folder) {
    bool ok = WriteSvg(folder + "/" + kIconSvgName);
    for (const int side : kIconSizesPx) {
        ok = WritePng(folder + "/" + IconPngName(side), side) && ok;
    }
    return ok;
}

}  // namespace art
