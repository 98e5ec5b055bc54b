// Cairo layers, path shapes, per-pixel touches and flattening into keyed
// pictures (see paint.h).
#include "tools/paint.h"

#include <algorithm>
#include <cmath>

#include "tools/det_math.h"

namespace {

// Distance of a cubic Bezier's control point from its end, per unit radius,
// for a quarter circle.
constexpr double kQuarterCircleKappa = 0.5522847498307936;
constexpr double kSmallestStampRadius = 0.05;  // pixels; thinner stamps are left out
constexpr double kStampSpacing = 0.35;         // of the radius, between stamp centres
constexpr double kFinestStamp = 0.25;          // pixels, the closest stamps ever lie

// The curve runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only set the slopes there, (p2 - p0) /
// 2 and (p3 - p1) / 2. Adjoining pieces share a slope, so they join without a corner.
Point CatmullRom(Point p0, Point p1, Point p2, Point p3, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    auto blend = [&](double a, double b, double c, double d) {
        return 0.5 * ((2.0 * b) + (-a + c) * t + (2.0 * a - 5.0 * b + 4.0 * c - d) * t2 +
                      (-a + 3.0 * b - 3.0 * c + d) * t3);
    };
    return Point{blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y)};
}

// The same blend for a single number, used for the brush radius.
double CatmullRom1(double a, double b, double c, double d, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    return 0.5 * ((2.0 * b) + (-a + c) * t + (2.0 * a - 5.0 * b + 4.0 * c - d) * t2 +
                  (-a + 3.0 * b - 3.0 * c + d) * t3);
}

// Rounds to the nearest level, halves upward, and clamps before the cast, because converting a
// double outside the byte's range is undefined.
uint8_t ToByte(double value) {
    return static_cast<uint8_t>(det::Clamp(std::floor(value + 0.5), 0.0, 255.0));
}

}  // namespace

Layer::Layer(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
}

// The context holds its own reference to the surface, so both must be released for the pixels to
// be freed.
Layer::~Layer() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Layer::Fill(Rgb colour, double opacity) {
    cairo_set_source_rgba(cr_, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, opacity);
    cairo_fill(cr_);
}

uint32_t Layer::Pixel(int x, int y) const {
    // Cairo may still hold back drawing; the flush brings it into memory before the pixel is read.
    // Rows are stepped by the stride, which may be more than four bytes times the width.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    return *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride + 4 * x);
}

// The value is stored as given, so the caller must supply colour bytes already multiplied by
// alpha, none above the alpha byte.
void Layer::SetPixel(int x, int y, uint32_t argb) {
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    *reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride + 4 * x) = argb;
    // Tells Cairo that the memory was changed behind its back, so that later drawing does not use
    // stale contents.
    cairo_surface_mark_dirty(surface_);
}

uint8_t Layer::Alpha(int x, int y) const { return static_cast<uint8_t>(Pixel(x, y) >> 24); }

void Layer::Composite(const Layer& above) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);  // pixel for pixel, whatever this layer draws in
    cairo_set_source_surface(cr_, above.surface_, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void AddCircle(cairo_t* cr, double cx, double cy, double radius) {
    AddEllipse(cr, cx, cy, radius, radius, 0.0);
}

// Draws a unit circle as four Bezier quarters; `at` scales each point by the radii, turns it by
// the angle and moves it to the centre.
void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle) {
    const double c = det::Cos(angle);
    const double s = det::Sin(angle);
    auto at = [&](double u, double v) {
        return Point{cx + u * rx * c - v * ry * s, cy + u * rx * s + v * ry * c};
    };
    const double k = kQuarterCircleKappa;
    // Four quarters, turning clockwise on the screen (y grows downward).
    const double ends[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    // Starting with a move keeps this ellipse a separate subpath, so no line joins it to the stamp
    // before.
    const Point start = at(1, 0);
    cairo_move_to(cr, start.x, start.y);
    for (int q = 0; q < 4; ++q) {
        const double u0 = ends[q][0], v0 = ends[q][1];
        const double u1 = ends[q + 1][0], v1 = ends[q + 1][1];
        // Tangent at (u, v) turning clockwise is (-v, u).
        const Point c1 = at(u0 - k * v0, v0 + k * u0);
        // The second control point steps back from the end against the tangent. In the first
        // quarter, from (1, 0) to (0, 1), the two control points are (1, k) and (k, 1).
        const Point c2 = at(u1 + k * v1, v1 - k * u1);
        const Point end = at(u1, v1);
        cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    }
    cairo_close_path(cr);
}

void AddPolygon(cairo_t* cr, const std::vector<Point>& points) {
    if (points.empty()) {
        return;
    }
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        cairo_line_to(cr, points[i].x, points[i].y);
    }
    cairo_close_path(cr);
}

void AddSmoothOutline(cairo_t* cr, const std::vector<Point>& points) {
    const size_t n = points.size();
    // Fewer than three points enclose no area to round, so they go to AddPolygon, which also takes
    // the empty list.
    if (n < 3) {
        AddPolygon(cr, points);
        return;
    }
    // Indices wrap round to close the outline. Callers add n before subtracting 1, since i is
    // unsigned and 0 - 1 would not give the last point.
    auto p = [&](size_t i) { return points[(i + n) % n]; };
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 0; i < n; ++i) {
        const Point p0 = p(i + n - 1), p1 = p(i), p2 = p(i + 1), p3 = p(i + 2);
        // The slope at p1 is (p2 - p0) / 2, and a Bezier handle is a third of the slope, hence the
        // sixth. With p0.x = 0, p1.x = 6 and p2.x = 12 the first handle lies at x = 8.
        cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6.0, p1.y + (p2.y - p0.y) / 6.0,
                       p2.x - (p3.x - p1.x) / 6.0, p2.y - (p3.y - p1.y) / 6.0, p2.x, p2.y);
    }
    cairo_close_path(cr);
}

std::vector<Node> SampleCurve(const std::vector<Node>& nodes, double step) {
    std::vector<Node> out;
    if (nodes.empty()) {
        return out;
    }
    if (nodes.size() == 1) {
        out.push_back(nodes[0]);
        return out;
    }
    const size_t n = nodes.size();
    // Past either end the end node stands in for its missing neighbour. The index is signed so
    // that -1 clamps to 0.
    auto node = [&](long i) {
        return nodes[static_cast<size_t>(std::clamp<long>(i, 0, static_cast<long>(n) - 1))];
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        const Node a = node(static_cast<long>(i) - 1), b = node(static_cast<long>(i));
        const Node c = node(static_cast<long>(i) + 1), d = node(static_cast<long>(i) + 2);
        const double chord = std::sqrt((c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y));
        // The factor 1.2 allows for the curve being longer than its chord: a chord of 10 with step
        // 2 gives 6 pieces. Two nodes in one place still give one piece, which keeps the division
        // for t valid. The step must be above zero.
        const int pieces = std::max(1, static_cast<int>(std::ceil(chord * 1.2 / step)));
        for (int k = 0; k < pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            const Point at = CatmullRom({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}, t);
            // The curve can swing below zero between a thick and a thin node, so the radius is cut
            // off at 0.
            const double radius =
                std::max(0.0, CatmullRom1(a.radius, b.radius, c.radius, d.radius, t));
            out.push_back(Node{at.x, at.y, radius});
        }
    }
    // Each piece adds its start but not its end, which the next piece adds; only the very last
    // node is left to add here.
    out.push_back(nodes.back());
    return out;
}

namespace {

// Stamp centres along the curve, closer where the brush is thinner.
std::vector<Node> StampCentres(const std::vector<Node>& nodes) {
    // One spacing serves the whole stroke, set by its thinnest node: radius 2 gives 0.7 pixels,
    // radius 0.1 gives the floor of 0.25. With no nodes the huge start value does not matter, as
    // SampleCurve returns an empty list.
    double thinnest = 1e9;
    for (const Node& n : nodes) {
        thinnest = std::min(thinnest, std::max(n.radius, kSmallestStampRadius));
    }
    const double step = std::max(kFinestStamp, thinnest * kStampSpacing);
    return SampleCurve(nodes, step);
}

}  // namespace

// Only extends the path; the caller fills once after all stamps are added. Filling stamp by stamp
// would blend their soft edges repeatedly.
void AddRoundStroke(cairo_t* cr, const std::vector<Node>& nodes) {
    for (const Node& n : StampCentres(nodes)) {
        if (n.radius >= kSmallestStampRadius) {
            AddCircle(cr, n.x, n.y, n.radius);
        }
    }
}

void AddNibStroke(cairo_t* cr, const std::vector<Node>& nodes, double aspect, double nibAngle) {
    for (const Node& n : StampCentres(nodes)) {
        if (n.radius >= kSmallestStampRadius) {
            AddEllipse(cr, n.x, n.y, n.radius, n.radius * aspect, nibAngle);
        }
    }
}

void AddRimLight(Layer* layer, double dx, double dy, int reach, Rgb rim, double strength) {
    const int w = layer->Width();
    const int h = layer->Height();
    // Alpha is copied once, sparing a surface read for every sample. The copy stays true
    // throughout, because the loop below changes colours but keeps each pixel's alpha.
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            alpha[static_cast<size_t>(y) * w + x] = layer->Alpha(x, y);
        }
    }
    // Beyond the layer counts as uncovered, so a shape cut off by the border is lit along it when
    // the light comes from that side.
    auto alphaAt = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return 0.0;
        }
        return alpha[static_cast<size_t>(y) * w + x] / 255.0;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double a = alphaAt(x, y);
            if (a <= 0.0) {
                continue;
            }
            double outside = 0.0;
            for (int k = 1; k <= reach; ++k) {
                // Adding 0.5 and flooring rounds negative offsets properly too: -0.7 becomes -1,
                // where a bare cast would give 0.
                const int sx = x + static_cast<int>(std::floor(dx * k + 0.5));
                const int sy = y + static_cast<int>(std::floor(dy * k + 0.5));
                // With reach 4 the weights are 1, 0.75, 0.5 and 0.25. The strongest sample counts,
                // not the sum, so a pixel's light never exceeds `strength`. A reach of 0 lights
                // nothing.
                const double falloff = static_cast<double>(reach - k + 1) / reach;
                outside = std::max(outside, (1.0 - alphaAt(sx, sy)) * falloff);
            }
            const double amount = strength * outside;
            if (amount <= 0.0) {
                continue;
            }
            const uint32_t p = layer->Pixel(x, y);
            const double pa = static_cast<double>(p >> 24);
            auto channel = [&](int shift, uint8_t target) {
                const double c = static_cast<double>((p >> shift) & 0xff);
                // The rim colour is scaled by the pixel's alpha first, since stored channels are
                // premultiplied. At alpha 128 a target of 255 becomes 128, and an amount of 0.5
                // lifts a channel from 0 to 64.
                return static_cast<uint32_t>(ToByte(c + (target * pa / 255.0 - c) * amount));
            };
            layer->SetPixel(x, y,
                            (p & 0xff000000u) | (channel(16, rim.r) << 16) |
                                (channel(8, rim.g) << 8) | channel(0, rim.b));
        }
    }
}

Rgb KeepOffKey(Rgb c) {
    // One channel at or above the level is enough to leave the colour as it is.
    if (c.r < kDarkestInkLevel && c.g < kDarkestInkLevel && c.b < kDarkestInkLevel) {
        return kDarkestInk;
    }
    return c;
}

Rgb Mix(Rgb a, Rgb b, double t) {
    return Rgb{ToByte(det::Lerp(a.r, b.r, t)), ToByte(det::Lerp(a.g, b.g, t)),
               ToByte(det::Lerp(a.b, b.b, t))};
}

namespace {

// The premultiplied pixel p over the colour u.
Rgb Over(uint32_t p, Rgb u) {
    const uint32_t a = p >> 24;
    auto channel = [&](int shift, uint8_t under) {
        const uint32_t c = (p >> shift) & 0xff;
        // The layer's channel is already premultiplied, so only the colour beneath is weighted;
        // 127 makes the division round to nearest. Channel 64 at alpha 128 over 100 gives 64 + 50
        // = 114. The cap below stops a sum above 255 from wrapping in the byte.
        const uint32_t out = c + (under * (255 - a) + 127) / 255;
        return static_cast<uint8_t>(std::min<uint32_t>(out, 255));
    };
    return Rgb{channel(16, u.r), channel(8, u.g), channel(0, u.b)};
}

}  // namespace

Picture FlattenOver(const Layer& layer, const Picture& under, int alphaThreshold) {
    Picture out(layer.Width(), layer.Height(), kKey);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const uint32_t p = layer.Pixel(x, y);
            if (static_cast<int>(p >> 24) >= alphaThreshold) {
                out.At(x, y) = KeepOffKey(Over(p, under.At(x, y)));
            }
        }
    }
    // Holes are sought only after every pixel is set, since whether key is enclosed depends on the
    // finished surroundings. They take the picture beneath alone, without the layer's faint cover.
    // The same index serves both pictures, so their sizes must match.
    for (const std::vector<size_t>& hole : SmallHoles(out, 0, 0, out.width, out.height)) {
        for (const size_t i : hole) {
            out.pixels[i] = KeepOffKey(under.pixels[i]);
        }
    }
    return out;
}

Picture FlattenOnInk(const Layer& layer, Rgb ink, int alphaThreshold) {
    Picture out(layer.Width(), layer.Height(), kKey);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const uint32_t p = layer.Pixel(x, y);
            if (static_cast<int>(p >> 24) >= alphaThreshold) {
                out.At(x, y) = KeepOffKey(Over(p, ink));
            }
        }
    }
    for (const std::vector<size_t>& hole : SmallHoles(out, 0, 0, out.width, out.height)) {
        for (const size_t i : hole) {
            // No picture lies beneath here, so a hole's pixel is computed again from the layer
            // over the ink, this time without the threshold. The index runs row by row: the
            // remainder by the width is x, the quotient y.
            out.pixels[i] = KeepOffKey(
                Over(layer.Pixel(static_cast<int>(i % out.width), static_cast<int>(i / out.width)),
                     ink));
        }
    }
    return out;
}

Picture FlattenOpaque(const Layer& layer, Rgb base) {
    Picture out(layer.Width(), layer.Height(), kKey);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // No threshold applies: where the layer is empty, Over returns the base itself.
            out.At(x, y) = KeepOffKey(Over(layer.Pixel(x, y), base));
        }
    }
    return out;
}

void CompositeOnto(Picture* picture, const Layer& layer) {
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            const uint32_t p = layer.Pixel(x, y);
            // Uncovered pixels are skipped and stay exactly as they were. The mixed colours do not
            // pass through KeepOffKey, so a very dark result stays that dark.
            if ((p >> 24) != 0) {
                picture->At(x, y) = Over(p, picture->At(x, y));
            }
        }
    }
}
