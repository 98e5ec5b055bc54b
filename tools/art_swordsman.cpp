// The swordsman on the right, facing the tree: an ink silhouette in kimono,
// stiff shoulder wings and wide hakama, topknot, the scabbards at his left
// hip, with a warm rim where the horizon's glow catches his front edges.
//
// Three frames of one 556 x 360 picture each, all drawn at the same place:
//   0  the body, without the sword arms;
//   1  arms and sword at rest, raised by the shoulder with the blade slanting
//      back (hasso);
//   2  arms and sword at the end of the cut, thrust out toward the tree, the
//      blade rising a little toward the upper left across the band where
//      petals are cut.
// Everything is placed in screen pixels; the frame's top-left is at
// (84, 120) on the screen.
#include <cmath>

#include "tools/art.h"
#include "tools/det_math.h"
#include "tools/paint.h"

namespace art {
namespace {

constexpr int kLeft = LeftOf(kSwordsmanCentreX, kSwordsmanFrameWidthPixels);
constexpr int kTop = TopOf(kSwordsmanCentreY, kSwordsmanFrameHeightPixels);
constexpr int kEdgeThreshold = 40;  // of 255: less covered pixels are left out

constexpr Rgb kCloth = kInk;
constexpr Rgb kClothFold{34, 26, 42};  // pleats and seams, just lighter than the ink
constexpr Rgb kSash{40, 28, 44};
constexpr Rgb kRimWarm{178, 104, 100};  // the glow of the horizon on his front
constexpr Rgb kRimCool{88, 82, 128};    // the moon on his top edges
constexpr Rgb kScabbard{44, 26, 30};
constexpr Rgb kScabbardRim{120, 70, 70};
constexpr Rgb kSteel{172, 180, 200};
constexpr Rgb kSteelEdge{240, 244, 252};
constexpr Rgb kSteelBack{92, 96, 118};
constexpr Rgb kGuard{70, 54, 42};
constexpr Rgb kCollar{196, 156, 80};  // the brass collar at the foot of the blade
constexpr Rgb kHiltWrap{44, 36, 48};
constexpr Rgb kHiltDiamond{112, 100, 118};

// The sword: its length in pixels from guard to tip, and its hilt's.
constexpr double kBladeLength = 150.0;
constexpr double kHiltLength = 30.0;
constexpr double kBladeHalfWidth = 2.3;  // pixels at the guard, narrowing to the tip
constexpr double kBladeCurve = 5.0;      // pixels the blade's middle bows toward its back

struct Pose {
    Point guard;   // where blade meets hilt
    double angle;  // direction from guard to tip, radians (screen: y down)
};

constexpr double kRestAngle = -0.70;  // rising back over the shoulder, about 40 degrees
const Pose kRest{{452.0, 222.0}, kRestAngle};
const Pose kSwing{{338.0, 247.0}, det::kPi + 0.137};  // toward the upper left

void Translate(cairo_t* cr) { cairo_translate(cr, -kLeft, -kTop); }

// Head in profile, facing left: skull, brow, nose, lips, chin; the topknot,
// the queue folded forward over the shaved crown and tied at the back.
void AddHead(cairo_t* cr) {
    AddSmoothOutline(cr, {{462, 190},
                          {459, 179},
                          {449, 174},
                          {438, 177},
                          {433, 182},
                          {431, 188},
                          {428, 192},
                          {425, 197},
                          {429, 199},
                          {428, 202},
                          {431, 204},
                          {430, 207},
                          {433, 211},
                          {440, 214},
                          {444, 219},
                          {456, 219},
                          {458, 210},
                          {464, 201}});
    AddRoundStroke(cr, {{462, 183, 3.8}, {456, 175, 3.2}, {448, 171, 2.6}, {440, 170, 2.0}});
}

// Stiff shoulder wings, front and back: standing out past the shoulders,
// tapering to tips that turn up a little.
void AddShoulderWings(cairo_t* cr) {
    AddPolygon(cr, {{416, 206},
                    {428, 211},
                    {444, 212},
                    {462, 212},
                    {480, 211},
                    {494, 205},
                    {490, 213},
                    {476, 220},
                    {458, 223},
                    {440, 223},
                    {424, 217}});
}

// A thin line of lighter ink all round what the layer holds, so that an arm
// reads where it crosses the body.
void AddContour(Layer* layer) {
    const double directions[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& d : directions) {
        AddRimLight(layer, d[0], d[1], 1, kClothFold, 1.0);
    }
}

void AddRims(Layer* layer) {
    AddRimLight(layer, -1.0, -0.15, 2, kRimWarm, 0.75);
    AddRimLight(layer, 0.1, -1.0, 2, kRimCool, 0.55);
}

void PaintBody(Layer* layer) {
    cairo_t* cr = layer->Context();
    // Hakama: the front knee bent forward, the back leg long behind, a gap
    // between them from the knees down.
    AddSmoothOutline(
        cr, {{437, 298}, {424, 322}, {406, 348}, {393, 372}, {386, 400}, {378, 424}, {368, 440},
             {392, 444}, {418, 442}, {424, 418}, {432, 392}, {444, 372}, {458, 362}, {472, 378},
             {488, 402}, {500, 424}, {510, 442}, {532, 444}, {556, 442}, {561, 436}, {546, 410},
             {528, 378}, {508, 346}, {492, 320}, {480, 300}});
    layer->Fill(kCloth);
    // Feet in straw sandals.
    AddSmoothOutline(cr, {{358, 441}, {362, 434}, {376, 432}, {388, 436}, {390, 442}});
    AddSmoothOutline(cr, {{538, 442}, {540, 434}, {556, 433}, {568, 437}, {568, 442}});
    layer->Fill(kCloth);
    // The kimono's body, a little forward of upright.
    AddSmoothOutline(cr, {{441, 210},
                          {431, 224},
                          {430, 246},
                          {433, 272},
                          {437, 300},
                          {458, 302},
                          {478, 300},
                          {476, 272},
                          {476, 244},
                          {473, 222},
                          {462, 210}});
    AddShoulderWings(cr);
    // The back plate of the hakama at the waist.
    AddPolygon(cr, {{470, 292}, {486, 296}, {488, 312}, {474, 312}});
    AddHead(cr);
    layer->Fill(kCloth);

    // Folds and seams in a lighter ink: the collar, the sash, hakama pleats.
    AddRoundStroke(cr, {{452, 213, 1.0}, {444, 230, 1.0}, {437, 252, 0.9}});
    layer->Fill(kClothFold);
    AddPolygon(cr, {{434, 288}, {478, 290}, {478, 299}, {436, 298}});
    layer->Fill(kSash);
    const Node pleats[][3] = {
        {{446, 304, 0.7}, {418, 368, 0.8}, {394, 432, 0.8}},
        {{456, 304, 0.7}, {446, 340, 0.7}, {440, 366, 0.6}},
        {{466, 304, 0.7}, {488, 356, 0.8}, {520, 432, 0.8}},
        {{476, 312, 0.6}, {504, 358, 0.7}, {540, 432, 0.8}},
    };
    for (const auto& pleat : pleats) {
        AddRoundStroke(cr, {pleat[0], pleat[1], pleat[2]});
    }
    layer->Fill(kClothFold);
    AddRims(layer);
}

// The two scabbards at the hip, over the body: the long one empty, its
// mouth forward; the short sword's hilt still in its own.
void PaintScabbards(Layer* layer) {
    cairo_t* cr = layer->Context();
    AddRoundStroke(cr, {{430, 295, 2.8}, {478, 311, 2.6}, {526, 328, 2.3}});
    AddRoundStroke(cr, {{436, 292, 2.4}, {468, 301, 2.2}, {500, 310, 2.0}});
    layer->Fill(kScabbard);
    AddRoundStroke(cr, {{432, 290, 2.4}, {420, 287, 2.3}, {409, 284, 2.2}});
    layer->Fill(kHiltWrap);
    AddEllipse(cr, 434.0, 290.5, 1.6, 5.0, 0.25);
    layer->Fill(kGuard);
    AddRimLight(layer, 0.0, -1.0, 1, kScabbardRim, 0.7);
}

Point Along(const Pose& pose, double distance, double side) {
    const double c = det::Cos(pose.angle);
    const double s = det::Sin(pose.angle);
    // side > 0 is toward the blade's back (its left when looking along it).
    return Point{pose.guard.x + distance * c + side * s, pose.guard.y + distance * s - side * c};
}

void PaintSword(Layer* layer, const Pose& pose) {
    cairo_t* cr = layer->Context();
    // The blade: a gentle curve, its back toward `side` > 0, the point cut
    // at an angle.
    constexpr int kSteps = 24;
    auto bow = [&](double t) { return kBladeCurve * 4.0 * t * (1.0 - t) * 0.5; };
    std::vector<Point> outline;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double half = kBladeHalfWidth * (1.0 - 0.3 * t);
        outline.push_back(Along(pose, 2.0 + t * (kBladeLength - 10.0), bow(t) + half));
    }
    outline.push_back(Along(pose, kBladeLength, 0.8));
    for (int i = kSteps; i >= 0; --i) {
        const double t = static_cast<double>(i) / kSteps;
        const double half = kBladeHalfWidth * (1.0 - 0.3 * t);
        outline.push_back(Along(pose, 2.0 + t * (kBladeLength - 4.0), bow(t) - half));
    }
    AddPolygon(cr, outline);
    layer->Fill(kSteel);
    // The cutting edge, bright, and the darker back.
    std::vector<Node> edge, back;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double half = kBladeHalfWidth * (1.0 - 0.3 * t);
        const Point e = Along(pose, 2.0 + t * (kBladeLength - 4.5), bow(t) - half + 0.7);
        const Point b = Along(pose, 2.0 + t * (kBladeLength - 12.0), bow(t) + half - 0.6);
        edge.push_back(Node{e.x, e.y, 0.75});
        back.push_back(Node{b.x, b.y, 0.6});
    }
    AddRoundStroke(cr, back);
    layer->Fill(kSteelBack);
    AddRoundStroke(cr, edge);
    layer->Fill(kSteelEdge);
    // Brass collar, guard, hilt with its diamond wrapping, pommel cap.
    const Point collar0 = Along(pose, 0.5, 0.0), collar1 = Along(pose, 4.5, 0.0);
    AddRoundStroke(cr, {{collar0.x, collar0.y, 2.8}, {collar1.x, collar1.y, 2.6}});
    layer->Fill(kCollar);
    const Point guard = Along(pose, -1.0, 0.0);
    AddEllipse(cr, guard.x, guard.y, 2.0, 7.0, pose.angle);
    layer->Fill(kGuard);
    const Point hilt0 = Along(pose, -3.0, 0.0), hilt1 = Along(pose, -kHiltLength, 0.0);
    AddRoundStroke(cr, {{hilt0.x, hilt0.y, 2.9}, {hilt1.x, hilt1.y, 2.7}});
    layer->Fill(kHiltWrap);
    for (double d = 6.0; d < kHiltLength - 2.0; d += 4.0) {
        const Point p = Along(pose, -d, 0.0);
        AddEllipse(cr, p.x, p.y, 1.3, 0.9, pose.angle + det::kPi / 4.0);
    }
    layer->Fill(kHiltDiamond);
    const Point cap = Along(pose, -kHiltLength - 1.0, 0.0);
    AddCircle(cr, cap.x, cap.y, 2.4);
    layer->Fill(kGuard);
}

// Arms raised by the right shoulder, the sword slanting back. The hilt is
// held by the far shoulder, so the head and the near wing hide the blade's
// foot; the near arm crosses the chest to the pommel.
void PaintRestArms(Layer* layer) {
    Layer arm(layer->Width(), layer->Height());
    cairo_t* cr = arm.Context();
    Translate(cr);
    // Near arm: shoulder, elbow low, forearm across the chest to the fist.
    AddRoundStroke(
        cr, {{452, 224, 8.0}, {446, 242, 7.4}, {434, 260, 6.6}, {428, 252, 5.8}, {427, 243, 5.6}});
    // Its wide sleeve hanging from the forearm.
    AddSmoothOutline(cr, {{428, 258},
                          {440, 252},
                          {452, 256},
                          {456, 276},
                          {452, 292},
                          {438, 296},
                          {428, 288},
                          {426, 270}});
    arm.Fill(kCloth);
    AddContour(&arm);
    AddRims(&arm);

    Layer head(layer->Width(), layer->Height());
    Translate(head.Context());
    AddHead(head.Context());
    AddShoulderWings(head.Context());
    head.Fill(kCloth);
    AddRims(&head);
    layer->Composite(head);
    layer->Composite(arm);
}

// Arms thrust out toward the tree, sleeves streaming back, coming out from
// under the shoulder wings.
void PaintSwingArms(Layer* layer) {
    Layer arms(layer->Width(), layer->Height());
    cairo_t* cr = arms.Context();
    Translate(cr);
    AddSmoothOutline(cr, {{446, 232},
                          {414, 242},
                          {398, 250},
                          {410, 262},
                          {436, 272},
                          {462, 282},
                          {474, 270},
                          {470, 246}});
    AddRoundStroke(cr, {{458, 222, 7.0}, {424, 232, 6.4}, {392, 240, 5.6}, {352, 248, 5.0}});
    AddRoundStroke(cr, {{452, 226, 8.0}, {418, 240, 7.0}, {390, 248, 6.0}, {368, 253, 5.4}});
    arms.Fill(kCloth);
    AddContour(&arms);
    AddRims(&arms);

    Layer wings(layer->Width(), layer->Height());
    Translate(wings.Context());
    AddShoulderWings(wings.Context());
    wings.Fill(kCloth);
    AddRims(&wings);
    layer->Composite(arms);
    layer->Composite(wings);
}

Picture Frame(const Layer& layer, const Picture& under) {
    return FlattenOver(layer, under, kEdgeThreshold);
}

}  // namespace

Picture MakeSwordsman(const Picture& background) {
    const Picture scene =
        Crop(background, kLeft, kTop, kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels);

    Layer body(kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels);
    Translate(body.Context());
    PaintBody(&body);
    Layer scabbards(kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels);
    Translate(scabbards.Context());
    PaintScabbards(&scabbards);
    body.Composite(scabbards);
    const Picture bodyFrame = Frame(body, scene);

    // The arm frames are drawn over the body, so they blend into it.
    Picture underArms = scene;
    DrawKeyed(&underArms, bodyFrame, kSwordsmanFrameWidthPixels / 2,
              kSwordsmanFrameHeightPixels / 2);

    // In both poses the fists close over the hilt: sword first, arms over it.
    Layer rest(kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels);
    Translate(rest.Context());
    PaintSword(&rest, kRest);
    PaintRestArms(&rest);

    Layer swing(kSwordsmanFrameWidthPixels, kSwordsmanFrameHeightPixels);
    Translate(swing.Context());
    PaintSword(&swing, kSwing);
    PaintSwingArms(&swing);

    return StackDown({bodyFrame, Frame(rest, underArms), Frame(swing, underArms)});
}

}  // namespace art
