// The slash trail, shown on the first four frames of a swing: the path of the
// blade from over the swordsman's head down to where it lies across the band
// of falling petals, as a flick of dry-brush streaks about the hands. The
// streaks are opaque and thin, with gaps between them, so a petal behind
// still shows; each tapers and cools in colour toward the start of the
// sweep, brightest where the blade now is.
#include <cmath>

#include "tools/art.h"
#include "tools/det_math.h"
#include "tools/paint.h"
#include "tools/prng.h"

namespace art {
namespace {

constexpr int kLeft = LeftOf(kTrailCentreX, kTrailWidthPixels);
constexpr int kTop = TopOf(kTrailCentreY, kTrailHeightPixels);
constexpr int kEdgeThreshold = 40;  // of 255: less covered pixels are left out

// The sweep turns about the hands; the blade's tip ends at the angle of the
// swinging frame (screen angles: y grows downward, so up is -pi / 2).
constexpr double kPivotX = 352.0;
constexpr double kPivotY = 250.0;
constexpr double kEndAngle = det::kPi + 0.144;  // where the blade lies in the swing
constexpr double kTipRadius = 165.0;            // pixels from the hands to the tip

constexpr Rgb kLeading{244, 248, 255};  // white steel light at the blade
constexpr Rgb kTail{150, 150, 206};     // cooled toward the start of the sweep

struct Streak {
    double radius;     // pixels from the pivot
    double halfWidth;  // at its leading end, pixels
    double sweep;      // radians it reaches back from its leading end
    double lag;        // radians its leading end trails the blade
};

const Streak kStreaks[] = {
    {kTipRadius + 2.0, 3.4, 1.50, 0.00},  {kTipRadius - 5.0, 2.4, 1.36, 0.01},
    {kTipRadius - 12.0, 1.9, 1.20, 0.03}, {kTipRadius - 20.0, 1.5, 1.05, 0.05},
    {kTipRadius - 29.0, 1.2, 0.86, 0.07}, {kTipRadius - 39.0, 1.0, 0.66, 0.09},
    {kTipRadius - 50.0, 0.8, 0.46, 0.12},
};

Point OnArc(double radius, double angle) {
    return Point{kPivotX + radius * det::Cos(angle), kPivotY + radius * det::Sin(angle)};
}

}  // namespace

Picture MakeTrail(const Picture& background, const Picture& swordsman) {
    Layer layer(kTrailWidthPixels, kTrailHeightPixels);
    cairo_t* cr = layer.Context();
    cairo_translate(cr, -kLeft, -kTop);
    Prng prng(0x51a54);
    for (const Streak& s : kStreaks) {
        std::vector<Node> nodes;
        constexpr int kNodes = 24;
        for (int i = 0; i <= kNodes; ++i) {
            const double t = static_cast<double>(i) / kNodes;  // 0 at the leading end
            const double angle = kEndAngle + s.lag + t * s.sweep;
            // Full width for the first part, then a long taper; a slight wobble
            // of the brush.
            const double taper = t < 0.15 ? 1.0 : 1.0 - det::SmoothStep(0.15, 1.0, t);
            const double wobble = 1.0 + 0.15 * prng.Signed();
            const Point p = OnArc(s.radius + 1.5 * t * prng.Signed(), angle);
            nodes.push_back(Node{p.x, p.y, s.halfWidth * taper * wobble});
        }
        AddRoundStroke(cr, nodes);
    }
    layer.Fill(kLeading);

    // Cool the streaks along the sweep: white at the blade, lavender behind.
    constexpr double kLongestSweep = 1.5;
    for (int y = 0; y < kTrailHeightPixels; ++y) {
        for (int x = 0; x < kTrailWidthPixels; ++x) {
            const uint32_t p = layer.Pixel(x, y);
            const uint32_t a = p >> 24;
            if (a == 0) {
                continue;
            }
            double angle = det::Atan2(y + kTop + 0.5 - kPivotY, x + kLeft + 0.5 - kPivotX);
            if (angle < 0.0) {
                angle += det::kTwoPi;
            }
            const double t = det::Clamp((angle - kEndAngle) / kLongestSweep, 0.0, 1.0);
            const Rgb c = Mix(kLeading, kTail, det::SmoothStep(0.05, 0.9, t));
            auto premultiplied = [&](uint8_t channel) {
                return static_cast<uint32_t>((channel * a + 127) / 255);
            };
            layer.SetPixel(x, y,
                           (a << 24) | (premultiplied(c.r) << 16) | (premultiplied(c.g) << 8) |
                               premultiplied(c.b));
        }
    }

    // What lies under the trail: the background and the swordsman swinging.
    Picture under = Crop(background, kLeft, kTop, kTrailWidthPixels, kTrailHeightPixels);
    const int bodyX = kSwordsmanCentreX - kLeft;
    const int bodyY = kSwordsmanCentreY - kTop;
    for (int frame : {kBodyFrame, kSwordSwingingFrame}) {
        DrawKeyed(&under,
                  Crop(swordsman, 0, frame * kSwordsmanFrameHeightPixels,
                       kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels),
                  bodyX, bodyY);
    }
    return FlattenOver(layer, under, kEdgeThreshold);
}

}  // namespace art
